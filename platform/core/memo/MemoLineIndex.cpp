#include "platform/core/memo/MemoLineIndex.h"

#include "platform/core/memo/MemoBuffer.h"

#include <algorithm>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

qsizetype MemoLineIndex::CountBreaks(const char *bytes, qsizetype length)
{
    qsizetype count = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= length) {
        // Each byte lane counts down by one per CR; summed before it can wrap.
        __m128i lanes = _mm_setzero_si128();
        const qsizetype rounds = std::min<qsizetype>(255, (length - i) / 16);
        for (qsizetype r = 0; r < rounds; ++r, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, cr));
        }
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        count += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
    }
#endif
    for (; i < length; ++i)
        count += bytes[i] == '\r';
    return count;
}

LineBreakCounts MemoLineIndex::CountsOf(const QByteArray &text) noexcept
{
    LineBreakCounts counts;
    try {
        counts.perBlock.resize(size_t(LineBreakCounts::BlocksOf(text.size())));
    } catch (const std::bad_alloc &) {
        return {};
    }
    for (size_t block = 0; block < counts.perBlock.size(); ++block) {
        const qsizetype start = qsizetype(block) * LineBreakCounts::BlockSize;
        const qsizetype length = std::min(LineBreakCounts::BlockSize, text.size() - start);
        counts.perBlock[block] = quint32(CountBreaks(text.constData() + start, length));
    }
    counts.textSize = text.size();
    return counts;
}

qsizetype MemoLineIndex::BreaksIn(const MemoBuffer &text, qsizetype from, qsizetype to)
{
    qsizetype count = 0;
    for (const QByteArrayView piece : text.PiecesOf(from, to - from))
        count += CountBreaks(piece.data(), piece.size());
    return count;
}

void MemoLineIndex::Reset()
{
    built_ = false;
    typingStart_ = -1;
    heldBytes_ = heldBreaks_ = 0;
    blocks_.clear();
    bytesTree_.clear();
    breaksTree_.clear();
    totalBreaks_ = 0;
}

void MemoLineIndex::Reset(const MemoBuffer &text, const LineBreakCounts &counts)
{
    Reset();
    if (!counts.Fit(text.Size()))
        return;
    try {
        blocks_.resize(counts.perBlock.size());
        for (size_t i = 0; i < blocks_.size(); ++i)
            blocks_[i] = Block{std::min(BlockSize, text.Size() - qsizetype(i) * BlockSize), qsizetype(counts.perBlock[i])};
        RebuildTree();
    } catch (const std::bad_alloc &) {
        // The text is replaced already; without room for the index now, it is made when asked, as without counts.
        Reset();
        return;
    }
    built_ = true;
    Q_ASSERT(std::all_of(blocks_.begin(), blocks_.end(), [&, at = qsizetype(0)](const Block &block) mutable {
        at += block.bytes;
        return block.breaks == BreaksIn(text, at - block.bytes, at);
    }));
}

void MemoLineIndex::Build(const MemoBuffer &text) const
{
    if (built_)
        return;
    blocks_.clear();
    Recount(text, 0, 0, 0, text.Size());
    built_ = true;
}

void MemoLineIndex::Recount(const MemoBuffer &text, size_t first, size_t last, qsizetype start,
                            qsizetype length) const
{
    std::vector<Block> fresh;
    fresh.reserve(size_t(length / BlockSize + 1));
    for (qsizetype at = start; at < start + length || fresh.empty(); at += BlockSize) {
        const qsizetype bytes = std::min(BlockSize, start + length - at);
        fresh.push_back(Block{bytes, BreaksIn(text, at, at + bytes)});
    }
    if (blocks_.empty())
        blocks_ = std::move(fresh);
    else {
        blocks_.erase(blocks_.begin() + qsizetype(first), blocks_.begin() + qsizetype(last) + 1);
        blocks_.insert(blocks_.begin() + qsizetype(first), fresh.begin(), fresh.end());
    }
    RebuildTree();
}

void MemoLineIndex::Settle() const
{
    if (heldBytes_ != 0 || heldBreaks_ != 0)
        AddToTree(typingBlock_, heldBytes_, heldBreaks_);
    heldBytes_ = heldBreaks_ = 0;
}

void MemoLineIndex::RebuildTree() const
{
    typingStart_ = -1;
    heldBytes_ = heldBreaks_ = 0;
    const size_t n = blocks_.size();
    bytesTree_.assign(n + 1, 0);
    breaksTree_.assign(n + 1, 0);
    totalBreaks_ = 0;
    for (size_t i = 1; i <= n; ++i) {
        bytesTree_[i] += blocks_[i - 1].bytes;
        breaksTree_[i] += blocks_[i - 1].breaks;
        totalBreaks_ += blocks_[i - 1].breaks;
        const size_t parent = i + (i & (~i + 1));
        if (parent <= n) {
            bytesTree_[parent] += bytesTree_[i];
            breaksTree_[parent] += breaksTree_[i];
        }
    }
}

void MemoLineIndex::AddToTree(size_t block, qsizetype bytes, qsizetype breaks) const
{
    for (size_t i = block + 1; i < bytesTree_.size(); i += i & (~i + 1)) {
        bytesTree_[i] += bytes;
        breaksTree_[i] += breaks;
    }
    totalBreaks_ += breaks;
}

qsizetype MemoLineIndex::BytesBefore(size_t count) const
{
    qsizetype sum = 0;
    for (size_t i = count; i > 0; i -= i & (~i + 1))
        sum += bytesTree_[i];
    return sum;
}

qsizetype MemoLineIndex::BreaksBefore(size_t count) const
{
    qsizetype sum = 0;
    for (size_t i = count; i > 0; i -= i & (~i + 1))
        sum += breaksTree_[i];
    return sum;
}

namespace {

size_t highestStep(size_t n)
{
    size_t step = 1;
    while (step * 2 <= n)
        step *= 2;
    return step;
}

} // namespace

size_t MemoLineIndex::BlockAt(qsizetype position) const
{
    // The blocks whose bytes all lie before position: the next one holds it.
    const size_t n = blocks_.size();
    size_t index = 0;
    qsizetype sum = 0;
    for (size_t step = highestStep(n); step > 0; step /= 2) {
        if (index + step <= n && sum + bytesTree_[index + step] <= position) {
            index += step;
            sum += bytesTree_[index];
        }
    }
    return std::min(index, n - 1);
}

size_t MemoLineIndex::BlockOfBreak(qsizetype breaks) const
{
    const size_t n = blocks_.size();
    size_t index = 0;
    qsizetype sum = 0;
    for (size_t step = highestStep(n); step > 0; step /= 2) {
        if (index + step <= n && sum + breaksTree_[index + step] < breaks) {
            index += step;
            sum += breaksTree_[index];
        }
    }
    return std::min(index, n - 1);
}

void MemoLineIndex::ChangedElsewhere(const MemoBuffer &text, qsizetype position, const QByteArray &removed,
                                     const QByteArray &inserted)
{
    const qsizetype change = inserted.size() - removed.size();
    Settle();
    const size_t index = BlockAt(position);
    const qsizetype blockStart = BytesBefore(index);
    if (position + removed.size() <= blockStart + blocks_[index].bytes
        && blocks_[index].bytes + change <= 2 * BlockSize) {
        const qsizetype breaks = KeyBreaks(inserted) - KeyBreaks(removed);
        blocks_[index].bytes += change;
        blocks_[index].breaks += breaks;
        AddToTree(index, change, breaks);
        typingBlock_ = index;
        typingStart_ = blockStart;
        return;
    }
    // The blocks the edit touched, counted anew from the text as it now is.
    size_t last = index;
    qsizetype end = blockStart + blocks_[index].bytes;
    while (end < position + removed.size() && last + 1 < blocks_.size())
        end += blocks_[++last].bytes;
    Recount(text, index, last, blockStart, end - blockStart + change);
}

qsizetype MemoLineIndex::LineCount(const MemoBuffer &text) const
{
    Build(text);
    Settle();
    return totalBreaks_ + 1;
}

qsizetype MemoLineIndex::LineOf(const MemoBuffer &text, qsizetype position) const
{
    Build(text);
    Settle();
    position = std::clamp<qsizetype>(position, 0, text.Size());
    // Between the CR and the LF is still the line before.
    if (text.InsideBreak(position))
        --position;
    const size_t block = BlockAt(position);
    return BreaksBefore(block) + BreaksIn(text, BytesBefore(block), position);
}

qsizetype MemoLineIndex::LineStart(const MemoBuffer &text, qsizetype line) const
{
    Build(text);
    Settle();
    line = std::clamp<qsizetype>(line, 0, totalBreaks_);
    if (line == 0)
        return 0;
    // The line starts after break number line: counted a KiB at a time through its block, then found.
    const size_t block = BlockOfBreak(line);
    qsizetype remaining = line - BreaksBefore(block);
    qsizetype at = BytesBefore(block);
    const qsizetype blockEnd = at + blocks_[block].bytes;
    constexpr qsizetype Step = 1024;
    while (at < blockEnd) {
        const qsizetype stepEnd = std::min(at + Step, blockEnd);
        const qsizetype breaks = BreaksIn(text, at, stepEnd);
        if (breaks < remaining) {
            remaining -= breaks;
            at = stepEnd;
            continue;
        }
        while (true) {
            const qsizetype cr = text.IndexOf('\r', at, stepEnd);
            if (--remaining == 0)
                return text.PastBreak(cr);
            at = cr + 1;
        }
    }
    Q_ASSERT(false);
    return text.LineStart(blockEnd);
}
