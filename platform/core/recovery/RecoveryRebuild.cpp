#include "platform/core/recovery/RecoveryRebuild.h"

#include "platform/core/recovery/RecoveryDigest.h"
#include "platform/core/recovery/RecoveryPieces.h"
#include "platform/core/memo/MemoReplacements.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace RecoveryRebuild {

namespace {

/** The base text of a generation, from its start to its end. */
class BaseSource
{
public:
    virtual ~BaseSource() = default;
    /** Up to max next bytes; 0 at the end, -1 when it cannot be read. */
    virtual qint64 Read(char *out, qint64 max) = 0;
};

constexpr qint64 blockSize = qint64(1) << 20;

class Snapshot : public BaseSource
{
public:
    Snapshot(int fd, const std::vector<RecoveryRecord::ChunkEntry> &chunks)
        : fd_(fd)
        , chunks_(chunks)
    {
    }

    qint64 Read(char *out, qint64 max) override
    {
        while (chunk_ < chunks_.size() && used_ == chunks_[chunk_].size) {
            ++chunk_;
            used_ = 0;
        }
        if (chunk_ == chunks_.size())
            return 0;
        const RecoveryRecord::ChunkEntry &entry = chunks_[chunk_];
        const qint64 take = std::min(max, entry.size - used_);
        if (!RecoveryRecord::ReadAt(fd_, entry.fileOffset + used_, out, take))
            return -1;
        used_ += take;
        return take;
    }

private:
    int fd_;
    const std::vector<RecoveryRecord::ChunkEntry> &chunks_;
    size_t chunk_ = 0;
    qint64 used_ = 0;
};

/** The loader's rules, applied as the bytes stream by: CR LF, lone CR and lone LF each become CR LF; a NUL ends it. */
class NormalizedFile : public BaseSource
{
public:
    explicit NormalizedFile(int fd)
        : fd_(fd)
        , raw_(blockSize, Qt::Uninitialized)
    {
    }
    ~NormalizedFile() override { ::close(fd_); }

    qint64 Read(char *out, qint64 max) override
    {
        qint64 written = 0;
        while (written < max) {
            if (pendingLf_) {
                out[written++] = '\n';
                pendingLf_ = false;
                continue;
            }
            if (rawUsed_ == rawSize_) {
                if (ended_)
                    break;
                const ssize_t got = ::read(fd_, raw_.data(), size_t(raw_.size()));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    return -1;
                if (got == 0) {
                    ended_ = true;
                    break;
                }
                rawSize_ = got;
                rawUsed_ = 0;
            }
            const char c = raw_[rawUsed_];
            if (c == '\0') {
                ended_ = true;
                rawUsed_ = rawSize_ = 0;
                break;
            }
            if (c == '\n' && afterCr_) {
                afterCr_ = false;
                ++rawUsed_;
                continue;
            }
            if (c == '\r' || c == '\n') {
                afterCr_ = c == '\r';
                ++rawUsed_;
                out[written++] = '\r';
                pendingLf_ = true;
                continue;
            }
            afterCr_ = false;
            // A run of ordinary bytes goes over in one copy.
            const char *from = raw_.constData() + rawUsed_;
            qint64 run = 0;
            const qint64 most = std::min(max - written, rawSize_ - rawUsed_);
            while (run < most && from[run] != '\r' && from[run] != '\n' && from[run] != '\0')
                ++run;
            std::memcpy(out + written, from, size_t(run));
            written += run;
            rawUsed_ += run;
        }
        return written;
    }

private:
    int fd_;
    QByteArray raw_;
    qint64 rawSize_ = 0;
    qint64 rawUsed_ = 0;
    bool afterCr_ = false;
    bool pendingLf_ = false;
    bool ended_ = false;
};

/** Reads a base forward once, handing on the parts asked for and digesting all of it. */
class BaseCursor
{
public:
    explicit BaseCursor(BaseSource &source)
        : source_(source)
        , buffer_(blockSize, Qt::Uninitialized)
    {
    }

    /** Hands [offset, offset + length) to sink; offsets only grow. */
    Outcome Copy(qint64 offset, qint64 length, Sink *sink)
    {
        while (length > 0) {
            if (bufferUsed_ == bufferSize_) {
                const qint64 got = source_.Read(buffer_.data(), buffer_.size());
                if (got < 0)
                    return Outcome::ReadFailed;
                if (got == 0)
                    return Outcome::BaseChanged;
                digest_.Add(buffer_.constData(), got);
                bufferStart_ += bufferSize_;
                bufferSize_ = got;
                bufferUsed_ = 0;
            }
            const qint64 here = bufferStart_ + bufferUsed_;
            if (offset > here) {
                bufferUsed_ += std::min(offset - here, bufferSize_ - bufferUsed_);
                continue;
            }
            const qint64 take = std::min(length, bufferSize_ - bufferUsed_);
            if (sink && !sink->Write(buffer_.constData() + bufferUsed_, take))
                return Outcome::WriteFailed;
            bufferUsed_ += take;
            offset += take;
            length -= take;
        }
        return Outcome::Done;
    }

    /** Reads the rest; Done when the whole base has the size and digest it was recorded with. */
    Outcome Finish(qint64 size, quint64 digest)
    {
        const qint64 consumed = bufferStart_ + bufferSize_;
        if (consumed < size) {
            const Outcome rest = Copy(consumed, size - consumed, nullptr);
            if (rest != Outcome::Done)
                return rest;
        }
        const qint64 got = source_.Read(buffer_.data(), 1);
        if (got < 0)
            return Outcome::ReadFailed;
        if (got > 0 || digest_.Size() != size || digest_.Finish() != digest)
            return Outcome::BaseChanged;
        return Outcome::Done;
    }

private:
    BaseSource &source_;
    QByteArray buffer_;
    qint64 bufferStart_ = 0;
    qint64 bufferSize_ = 0;
    qint64 bufferUsed_ = 0;
    RecoveryDigest::TextStream digest_;
};

class MemorySink : public Sink
{
public:
    explicit MemorySink(QByteArray &text)
        : text_(text)
    {
    }
    bool Write(const char *data, qint64 size) override
    {
        if (size > text_.size() - used_)
            return false;
        std::memcpy(text_.data() + used_, data, size_t(size));
        used_ += size;
        return true;
    }

private:
    QByteArray &text_;
    qint64 used_ = 0;
};

/** The base of parsed: its snapshot in fd, or its file read as the loader reads it. Null when it cannot be read. */
std::unique_ptr<BaseSource> BaseOf(int fd, const RecoveryRecord::ParsedFile &parsed)
{
    switch (parsed.base) {
    case RecoveryRecord::ParsedFile::Base::Snapshot:
        return std::make_unique<Snapshot>(fd, parsed.chunks);
    case RecoveryRecord::ParsedFile::Base::File: {
        int file;
        do {
            file = ::open(QFile::encodeName(parsed.basePath).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        } while (file < 0 && errno == EINTR);
        if (file < 0)
            return nullptr;
        return std::make_unique<NormalizedFile>(file);
    }
    case RecoveryRecord::ParsedFile::Base::None:
        break;
    }
    return nullptr;
}

} // namespace

namespace {

/** The last Replace All among changes [0, count), or -1. */
qsizetype lastReplacements(const RecoveryRecord::ParsedFile &parsed, size_t count)
{
    for (size_t i = count; i > 0; --i) {
        if (parsed.edits[i - 1].replacements)
            return qsizetype(i - 1);
    }
    return -1;
}

/**
 * Changes [first, count) replayed over a base of baseSize, and the text
 * they make handed to sink in order: the base's stretches by copyBase,
 * the inserted bytes read from the file.
 */
Outcome writePieces(int fd, const RecoveryRecord::ParsedFile &parsed, size_t first, size_t count, qint64 baseSize,
                    Sink &sink, const std::function<void(qint64 size)> &sizeKnown,
                    const std::function<Outcome(qint64 offset, qint64 length)> &copyBase)
{
    RecoveryPieces pieces(baseSize);
    for (size_t i = first; i < count; ++i) {
        const RecoveryRecord::EditEntry &edit = parsed.edits[i];
        if (!pieces.Replace(edit.position, edit.removed, qint64(i), edit.inserted))
            return Outcome::Broken;
    }
    if (sizeKnown)
        sizeKnown(pieces.Size());
    QByteArray inserted;
    Outcome outcome = Outcome::Done;
    pieces.ForEach([&](const RecoveryPieces::Piece &piece) {
        if (outcome != Outcome::Done)
            return;
        if (piece.source == RecoveryPieces::BaseSource) {
            outcome = copyBase(piece.offset, piece.length);
            return;
        }
        const RecoveryRecord::EditEntry &edit = parsed.edits[size_t(piece.source)];
        for (qint64 done = 0; done < piece.length && outcome == Outcome::Done;) {
            const qint64 take = std::min(piece.length - done, blockSize);
            inserted.resize(qsizetype(take));
            if (!RecoveryRecord::ReadAt(fd, edit.insertedOffset + piece.offset + done, inserted.data(), take))
                outcome = Outcome::ReadFailed;
            else if (!sink.Write(inserted.constData(), take))
                outcome = Outcome::WriteFailed;
            done += take;
        }
    });
    return outcome;
}

} // namespace

Outcome Materialize(int fd, const RecoveryRecord::ParsedFile &parsed, size_t editCount, Sink &sink,
                    const std::function<void(qint64 size)> &sizeKnown)
{
    using Base = RecoveryRecord::ParsedFile::Base;
    if (!parsed.Usable())
        return Outcome::Broken;
    editCount = std::min(editCount, parsed.edits.size());
    const qsizetype replaced = lastReplacements(parsed, editCount);
    if (replaced >= 0) {
        // A Replace All records its replacements, not the text: the text before it is made whole,
        // the replacements made in it, and the later changes replayed over the result.
        QByteArray text;
        MemorySink before(text);
        Outcome outcome = Materialize(fd, parsed, size_t(replaced), before,
                                      [&](qint64 size) { text = QByteArray(qsizetype(size), Qt::Uninitialized); });
        if (outcome != Outcome::Done)
            return outcome;
        const RecoveryRecord::EditEntry &record = parsed.edits[size_t(replaced)];
        QByteArray encoded(qsizetype(record.inserted), Qt::Uninitialized);
        if (!RecoveryRecord::ReadAt(fd, record.insertedOffset, encoded.data(), record.inserted))
            return Outcome::ReadFailed;
        MemoReplacements replacements;
        if (!MemoReplacements::Decode(encoded.constData(), encoded.size(), replacements))
            return Outcome::Broken;
        const qsizetype expected = record.reverted ? replacements.SizeBefore() : replacements.SizeAfter();
        const qsizetype given = record.reverted ? replacements.SizeAfter() : replacements.SizeBefore();
        if (text.size() != given)
            return Outcome::Broken;
        const QByteArray after = record.reverted ? replacements.Revert(text) : replacements.Apply(text);
        if (after.size() != expected)
            return Outcome::Broken;
        text = QByteArray();
        return writePieces(fd, parsed, size_t(replaced) + 1, editCount, after.size(), sink, sizeKnown,
                           [&](qint64 offset, qint64 length) {
                               return sink.Write(after.constData() + offset, length) ? Outcome::Done
                                                                                    : Outcome::WriteFailed;
                           });
    }

    const std::unique_ptr<BaseSource> base = BaseOf(fd, parsed);
    if (!base)
        return parsed.base == Base::File ? Outcome::BaseChanged : Outcome::Broken;
    BaseCursor cursor(*base);
    Outcome outcome = writePieces(fd, parsed, 0, editCount, parsed.baseSize, sink, sizeKnown,
                                  [&](qint64 offset, qint64 length) { return cursor.Copy(offset, length, &sink); });
    if (outcome == Outcome::Done)
        outcome = cursor.Finish(parsed.baseSize, parsed.baseDigest);
    // A snapshot of our own that fails its digest is damaged, not changed by someone else.
    if (outcome == Outcome::BaseChanged && parsed.base == Base::Snapshot)
        outcome = Outcome::Broken;
    return outcome;
}

QByteArray Text(int fd, const RecoveryRecord::ParsedFile &parsed, Outcome &outcome)
{
    QByteArray text;
    MemorySink sink(text);
    outcome = Materialize(fd, parsed, parsed.edits.size(), sink,
                          [&](qint64 size) { text = QByteArray(qsizetype(size), Qt::Uninitialized); });
    if (outcome != Outcome::Done)
        return {};
    return text;
}

} // namespace RecoveryRebuild
