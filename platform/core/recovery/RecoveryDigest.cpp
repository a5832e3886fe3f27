#include "platform/core/recovery/RecoveryDigest.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace RecoveryDigest {

namespace {

constexpr quint64 prime1 = 0x9E3779B185EBCA87ull;
constexpr quint64 prime2 = 0xC2B2AE3D27D4EB4Full;
constexpr quint64 prime3 = 0x165667B19E3779F9ull;

inline quint64 rotl(quint64 x, int r)
{
    return (x << r) | (x >> (64 - r));
}

inline quint64 load(const char *p)
{
    quint64 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline quint64 round(quint64 acc, quint64 input)
{
    return rotl(acc + input * prime2, 31) * prime1;
}

inline quint64 avalanche(quint64 h)
{
    h ^= h >> 33;
    h *= prime2;
    h ^= h >> 29;
    h *= prime3;
    h ^= h >> 32;
    return h;
}

quint64 combine(quint64 combined, quint64 slice)
{
    return avalanche(round(combined, slice) ^ prime3);
}

} // namespace

quint64 ofBytes(const char *data, qsizetype size, quint64 seed)
{
    // Four lanes keep the multiplier busy: several bytes per cycle.
    const char *p = data;
    const char *const end = data + size;
    quint64 a = seed + prime1 + prime2, b = seed + prime2, c = seed, d = seed - prime1;
    for (; end - p >= 32; p += 32) {
        a = round(a, load(p));
        b = round(b, load(p + 8));
        c = round(c, load(p + 16));
        d = round(d, load(p + 24));
    }
    quint64 h = rotl(a, 1) + rotl(b, 7) + rotl(c, 12) + rotl(d, 18) + quint64(size);
    for (; end - p >= 8; p += 8)
        h = rotl(h ^ round(0, load(p)), 27) * prime1 + prime3;
    for (; p < end; ++p)
        h = rotl(h ^ (quint64(static_cast<unsigned char>(*p)) * prime3), 11) * prime1;
    return avalanche(h);
}

quint64 ofText(const QByteArray &text, qint64 *firstNul)
{
    const qsizetype slices = (text.size() + SliceSize - 1) / SliceSize;
    std::vector<quint64> digests(size_t(slices), 0);
    // Each slice's first NUL, while the slice is still in the cache.
    std::vector<qint64> nuls(firstNul ? size_t(slices) : 0, -1);
    const auto digestSlices = [&](qsizetype first, qsizetype step) {
        for (qsizetype i = first; i < slices; i += step) {
            const qsizetype start = i * SliceSize;
            const qsizetype length = std::min(SliceSize, text.size() - start);
            digests[size_t(i)] = ofBytes(text.constData() + start, length);
            if (firstNul) {
                if (const void *nul = std::memchr(text.constData() + start, '\0', size_t(length)))
                    nuls[size_t(i)] = static_cast<const char *>(nul) - text.constData();
            }
        }
    };
    // A large text is read at the speed of several cores, so that a load
    // or save hardly notices it.
    const qsizetype workers = std::min<qsizetype>(slices, std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
    // A helper that cannot start leaves its slices to the calling thread.
    std::vector<std::thread> threads;
    qsizetype started = 1;
    try {
        threads.reserve(size_t(workers));
        for (; started < workers; ++started)
            threads.emplace_back(digestSlices, started, workers);
    } catch (...) {
    }
    digestSlices(0, workers);
    for (qsizetype w = started; w < workers; ++w)
        digestSlices(w, workers);
    for (std::thread &thread : threads)
        thread.join();
    if (firstNul) {
        const auto found = std::find_if(nuls.begin(), nuls.end(), [](qint64 at) { return at >= 0; });
        *firstNul = found == nuls.end() ? -1 : *found;
    }
    quint64 combined = 0;
    for (quint64 digest : digests)
        combined = combine(combined, digest);
    return combine(combined, quint64(text.size()));
}

void TextStream::Add(const char *data, qsizetype size)
{
    total_ += size;
    while (size > 0) {
        if (slice_.isEmpty() && size >= SliceSize) {
            combined_ = combine(combined_, ofBytes(data, SliceSize));
            data += SliceSize;
            size -= SliceSize;
            continue;
        }
        const qsizetype take = std::min(size, SliceSize - slice_.size());
        slice_.append(data, take);
        data += take;
        size -= take;
        if (slice_.size() == SliceSize)
            Flush();
    }
}

void TextStream::Flush()
{
    combined_ = combine(combined_, ofBytes(slice_.constData(), slice_.size()));
    slice_.resize(0);
}

quint64 TextStream::Finish()
{
    if (!slice_.isEmpty())
        Flush();
    return combine(combined_, quint64(total_));
}

} // namespace RecoveryDigest
