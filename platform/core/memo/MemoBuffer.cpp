#include "platform/core/memo/MemoBuffer.h"

#include <algorithm>
#include <cstring>

namespace {

// A gap of 1/64 of the text keeps the memory near one byte per byte and
// still makes a 64 MiB text grow only every megabyte typed.
constexpr qsizetype MinimumGap = 64 * 1024;

qsizetype gapFor(qsizetype size)
{
    return std::max(MinimumGap, size / 64);
}

} // namespace

MemoBuffer::MemoBuffer(QByteArray &&bytes)
    : storage_(std::move(bytes))
    , gapStart_(storage_.size())
    , gapEnd_(storage_.size())
{
}

qsizetype MemoBuffer::Size() const
{
    return storage_.size() - (gapEnd_ - gapStart_);
}

char MemoBuffer::At(qsizetype position) const
{
    Q_ASSERT(position >= 0 && position < Size());
    return storage_.constData()[position < gapStart_ ? position : position + (gapEnd_ - gapStart_)];
}

MemoBuffer::Pieces MemoBuffer::PiecesOf(qsizetype position, qsizetype length) const
{
    Q_ASSERT(position >= 0 && length >= 0 && position + length <= Size());
    // Kept inside the text in release builds too: a range past it must not read past the storage.
    position = std::clamp<qsizetype>(position, 0, Size());
    length = std::clamp<qsizetype>(length, 0, Size() - position);
    const char *const data = storage_.constData();
    const qsizetype end = position + length;
    if (end <= gapStart_)
        return {{QByteArrayView(data + position, length), QByteArrayView()}};
    if (position >= gapStart_)
        return {{QByteArrayView(data + position + (gapEnd_ - gapStart_), length), QByteArrayView()}};
    return {{QByteArrayView(data + position, gapStart_ - position), QByteArrayView(data + gapEnd_, end - gapStart_)}};
}

void MemoBuffer::Read(qsizetype position, qsizetype length, char *out) const
{
    for (const QByteArrayView piece : PiecesOf(position, length)) {
        if (!piece.isEmpty())
            std::memcpy(out, piece.data(), size_t(piece.size()));
        out += piece.size();
    }
}

QByteArray MemoBuffer::Mid(qsizetype position, qsizetype length) const
{
    position = std::clamp<qsizetype>(position, 0, Size());
    length = std::clamp<qsizetype>(length, 0, Size() - position);
    QByteArray result(length, Qt::Uninitialized);
    Read(position, length, result.data());
    return result;
}

QByteArray MemoBuffer::Bytes() const
{
    const qsizetype length = Size();
    if (length == 0)
        return QByteArray();
    MoveGap(length);
    if (gapEnd_ == gapStart_)
        return storage_;
    // The text's end is inside the gap: a terminating NUL there is free.
    // Written only when needed: writing to a storage shared with an earlier result copies it.
    if (storage_.constData()[gapStart_] != '\0')
        storage_.data()[gapStart_] = '\0';
    QByteArray::DataPointer shared = storage_.data_ptr();
    shared.size = length;
    return QByteArray(std::move(shared));
}

bool MemoBuffer::Equals(const QByteArray &bytes) const
{
    if (bytes.size() != Size())
        return false;
    const char *next = bytes.constData();
    for (const QByteArrayView piece : PiecesOf(0, Size())) {
        if (!piece.isEmpty() && std::memcmp(piece.data(), next, size_t(piece.size())) != 0)
            return false;
        next += piece.size();
    }
    return true;
}

void MemoBuffer::MoveGap(qsizetype position) const
{
    if (position == gapStart_)
        return;
    char *const data = storage_.data();
    if (position < gapStart_) {
        const qsizetype moved = gapStart_ - position;
        std::memmove(data + gapEnd_ - moved, data + position, size_t(moved));
        gapStart_ -= moved;
        gapEnd_ -= moved;
    } else {
        const qsizetype moved = position - gapStart_;
        std::memmove(data + gapStart_, data + gapEnd_, size_t(moved));
        gapStart_ += moved;
        gapEnd_ += moved;
    }
}

void MemoBuffer::ReserveGap(qsizetype length)
{
    if (gapEnd_ - gapStart_ >= length)
        return;
    const qsizetype oldTotal = storage_.size();
    const qsizetype tail = oldTotal - gapEnd_;
    const qsizetype newGap = length + gapFor(Size() + length);
    // Taken over from the loader, the storage has no gap yet: with the gap
    // at the end, growing it is a reallocation the allocator can often do in place.
    // reserve() first: resize() alone would round the allocation up to a power of two.
    storage_.reserve(gapStart_ + newGap + tail);
    storage_.resize(gapStart_ + newGap + tail);
    char *const data = storage_.data();
    std::memmove(data + gapStart_ + newGap, data + gapEnd_, size_t(tail));
    gapEnd_ = gapStart_ + newGap;
}

void MemoBuffer::Insert(qsizetype position, const char *data, qsizetype length)
{
    Q_ASSERT(position >= 0 && position <= Size() && length >= 0);
    if (length == 0)
        return;
    // data may point into a result of Bytes() that shares the storage: the
    // first write below copies the storage, so data stays valid. It must not
    // point into this buffer otherwise.
    MoveGap(position);
    ReserveGap(length);
    std::memcpy(storage_.data() + gapStart_, data, size_t(length));
    gapStart_ += length;
}

void MemoBuffer::Remove(qsizetype position, qsizetype length)
{
    Q_ASSERT(position >= 0 && length >= 0 && position + length <= Size());
    if (length == 0)
        return;
    MoveGap(position);
    gapEnd_ += length;
}

void MemoBuffer::Replace(qsizetype position, qsizetype length, const QByteArray &bytes)
{
    Q_ASSERT(position >= 0 && length >= 0 && position + length <= Size());
    // Moving the gap and growing it change no byte of the text; only then is anything removed.
    MoveGap(position);
    ReserveGap(bytes.size() - length);
    gapEnd_ += length;
    if (!bytes.isEmpty())
        std::memcpy(storage_.data() + gapStart_, bytes.constData(), size_t(bytes.size()));
    gapStart_ += bytes.size();
}

qsizetype MemoBuffer::IndexOf(char byte, qsizetype from, qsizetype to) const
{
    const qsizetype length = Size();
    if (to < 0 || to > length)
        to = length;
    from = std::max<qsizetype>(from, 0);
    if (from >= to)
        return -1;
    qsizetype offset = from;
    for (const QByteArrayView piece : PiecesOf(from, to - from)) {
        if (const void *hit = piece.isEmpty() ? nullptr : std::memchr(piece.data(), byte, size_t(piece.size())))
            return offset + (static_cast<const char *>(hit) - piece.data());
        offset += piece.size();
    }
    return -1;
}

qsizetype MemoBuffer::LastIndexOf(char byte, qsizetype before, qsizetype from) const
{
    before = std::min(before, Size());
    from = std::max<qsizetype>(from, 0);
    if (from >= before)
        return -1;
    const Pieces pieces = PiecesOf(from, before - from);
    qsizetype offset = before;
    for (auto piece = pieces.views.rbegin(); piece != pieces.views.rend(); ++piece) {
        offset -= piece->size();
        if (const void *hit = piece->isEmpty() ? nullptr : ::memrchr(piece->data(), byte, size_t(piece->size())))
            return offset + (static_cast<const char *>(hit) - piece->data());
    }
    return -1;
}

bool MemoBuffer::InsideBreak(qsizetype position) const
{
    return position > 0 && position < Size() && At(position) == '\n' && At(position - 1) == '\r';
}

qsizetype MemoBuffer::LineStart(qsizetype position, qsizetype notBefore) const
{
    position = std::clamp<qsizetype>(position, 0, Size());
    if (InsideBreak(position))
        --position;
    notBefore = std::clamp<qsizetype>(notBefore, 0, position);
    const qsizetype cr = LastIndexOf('\r', position, notBefore);
    if (cr >= 0)
        return PastBreak(cr);
    return InsideBreak(notBefore) ? notBefore + 1 : notBefore;
}

qsizetype MemoBuffer::LineEnd(qsizetype position, qsizetype notAfter) const
{
    position = std::clamp<qsizetype>(position, 0, Size());
    if (InsideBreak(position))
        --position;
    const qsizetype limit = notAfter < 0 ? Size() : std::clamp<qsizetype>(notAfter, position, Size());
    const qsizetype cr = IndexOf('\r', position, limit);
    return cr < 0 ? limit : cr;
}

qsizetype MemoBuffer::PastBreak(qsizetype lineEnd) const
{
    if (lineEnd >= Size())
        return Size();
    return InsideBreak(lineEnd + 1) ? lineEnd + 2 : lineEnd + 1;
}
