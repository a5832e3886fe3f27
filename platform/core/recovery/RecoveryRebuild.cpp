#include "platform/core/recovery/RecoveryRebuild.h"

#include "platform/core/recovery/RecoveryDigest.h"
#include "platform/core/memo/MemoReplacements.h"
#include "platform/core/recovery/RecoveryPieces.h"
#include "platform/core/files/FileStall.h"
#include "platform/core/files/TextFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <new>
#include <unistd.h>

namespace RecoveryRebuild {

namespace {

FileStall stall;

/** The base text of a generation, from its start to its end. */
class BaseSource
{
public:
    virtual ~BaseSource() = default;
    /** Up to max next bytes; 0 at the end, -1 when it cannot be read. */
    virtual qint64 Read(char *out, qint64 max) = 0;
    /** What a failed Read means. */
    virtual Outcome Failure() const = 0;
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

    Outcome Failure() const override { return Outcome::ReadFailed; }

private:
    int fd_;
    const std::vector<RecoveryRecord::ChunkEntry> &chunks_;
    size_t chunk_ = 0;
    qint64 used_ = 0;
};

/** A file read as the loader reads it (TextFile's line-break rule), up to its first NUL. */
class NormalizedFile : public BaseSource
{
public:
    explicit NormalizedFile(int fd)
        : fd_(fd)
    {
    }
    ~NormalizedFile() override { ::close(fd_); }

    qint64 Read(char *out, qint64 max) override
    {
        while (used_ == ready_.size()) {
            if (ended_)
                return 0;
            QByteArray raw(blockSize, Qt::Uninitialized);
            const ssize_t got = ::read(fd_, raw.data(), size_t(raw.size()));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return -1;
            raw.truncate(qsizetype(got));
            const qsizetype nul = raw.indexOf('\0');
            if (nul >= 0)
                raw.truncate(nul);
            ended_ = got == 0 || nul >= 0;
            ready_ = lineBreaks_.Add(std::move(raw));
            if (ended_)
                ready_ += lineBreaks_.Finish();
            used_ = 0;
        }
        const qint64 take = std::min(max, qint64(ready_.size() - used_));
        std::memcpy(out, ready_.constData() + used_, size_t(take));
        used_ += take;
        return take;
    }

    Outcome Failure() const override { return Outcome::BaseUnreadable; }

private:
    int fd_;
    TextFile::LineBreakStream lineBreaks_;
    QByteArray ready_;
    qsizetype used_ = 0;
    bool ended_ = false;
};

/** Reads a base forward once, handing on the parts asked for and digesting all of it. */
class BaseCursor
{
public:
    BaseCursor(BaseSource &source, Progress *progress)
        : source_(source)
        , progress_(progress)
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
                    return Failed();
                if (got == 0)
                    return Outcome::BaseChanged;
                digest_.Add(buffer_.constData(), got);
                if (progress_)
                    progress_->bytes += got;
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
            return Failed();
        if (got > 0 || digest_.Size() != size || digest_.Finish() != digest)
            return Outcome::BaseChanged;
        return Outcome::Done;
    }

private:
    Outcome Failed()
    {
        if (progress_)
            progress_->error = errno;
        return source_.Failure();
    }

    BaseSource &source_;
    Progress *progress_;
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

/** The base of parsed: its snapshot in fd, or its file read as the loader reads it. Null (errno set) when it cannot be opened. */
std::unique_ptr<BaseSource> BaseOf(int fd, const RecoveryRecord::ParsedFile &parsed)
{
    switch (parsed.base) {
    case RecoveryRecord::ParsedFile::Base::Snapshot:
        return std::make_unique<Snapshot>(fd, parsed.chunks);
    case RecoveryRecord::ParsedFile::Base::File: {
        stall.Before(parsed.basePath);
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
 * they make handed to sink in order: once its size is known and ready
 * agrees (the base opened), the base's stretches by copyBase, the inserted
 * bytes read from the file.
 */
Outcome writePieces(int fd, const RecoveryRecord::ParsedFile &parsed, size_t first, size_t count, qint64 baseSize,
                    Sink &sink, const std::function<bool(qint64 size)> &sizeKnown, Progress *progress,
                    const std::function<Outcome()> &ready,
                    const std::function<Outcome(qint64 offset, qint64 length)> &copyBase)
{
    RecoveryPieces pieces(baseSize);
    for (size_t i = first; i < count; ++i) {
        const RecoveryRecord::EditEntry &edit = parsed.edits[i];
        if (!pieces.Replace(edit.position, edit.removed, qint64(i), edit.inserted))
            return Outcome::Broken;
    }
    if (sizeKnown && !sizeKnown(pieces.Size()))
        return Outcome::TooLarge;
    Outcome outcome = ready();
    if (outcome != Outcome::Done)
        return outcome;
    QByteArray inserted;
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
            if (!RecoveryRecord::ReadAt(fd, edit.insertedOffset + piece.offset + done, inserted.data(), take)) {
                if (progress)
                    progress->error = errno;
                outcome = Outcome::ReadFailed;
            } else if (!sink.Write(inserted.constData(), take)) {
                outcome = Outcome::WriteFailed;
            }
            if (progress)
                progress->bytes += take;
            done += take;
        }
    });
    return outcome;
}

Outcome materialize(int fd, const RecoveryRecord::ParsedFile &parsed, size_t editCount, Sink &sink,
                    const std::function<bool(qint64 size)> &sizeKnown, Progress *progress)
{
    using Base = RecoveryRecord::ParsedFile::Base;
    if (!parsed.Usable())
        return Outcome::Broken;
    editCount = std::min(editCount, parsed.edits.size());
    const qsizetype replaced = lastReplacements(parsed, editCount);
    if (replaced >= 0) {
        // A Replace All records its replacements, not the text: the text before it is made whole,
        // the replacements made in it, and the later changes replayed over the result.
        const RecoveryRecord::EditEntry &record = parsed.edits[size_t(replaced)];
        QByteArray text;
        MemorySink before(text);
        Outcome outcome = materialize(fd, parsed, size_t(replaced), before,
                                      [&](qint64 size) {
                                          text = QByteArray(qsizetype(size), Qt::Uninitialized);
                                          return true;
                                      },
                                      progress);
        if (outcome != Outcome::Done)
            return outcome;
        QByteArray encoded(qsizetype(record.inserted), Qt::Uninitialized);
        if (!RecoveryRecord::ReadAt(fd, record.insertedOffset, encoded.data(), record.inserted)) {
            if (progress)
                progress->error = errno;
            return Outcome::ReadFailed;
        }
        MemoReplacements replacements;
        if (!MemoReplacements::Decode(encoded.constData(), encoded.size(), replacements))
            return Outcome::Broken;
        const qsizetype given = record.reverted ? replacements.SizeAfter() : replacements.SizeBefore();
        const qsizetype made = record.reverted ? replacements.SizeBefore() : replacements.SizeAfter();
        if (text.size() != given)
            return Outcome::Broken;
        const QByteArray after = record.reverted ? replacements.Revert(text) : replacements.Apply(text);
        if (after.size() != made)
            return Outcome::Broken;
        text = QByteArray();
        return writePieces(fd, parsed, size_t(replaced) + 1, editCount, after.size(), sink, sizeKnown, progress,
                           [] { return Outcome::Done; },
                           [&](qint64 offset, qint64 length) {
                               if (progress)
                                   progress->bytes += length;
                               return sink.Write(after.constData() + offset, length) ? Outcome::Done
                                                                                    : Outcome::WriteFailed;
                           });
    }

    // The base is opened once the size is known: a text past the capacity is refused without reading it.
    std::unique_ptr<BaseSource> base;
    std::unique_ptr<BaseCursor> cursor;
    const auto open = [&] {
        base = BaseOf(fd, parsed);
        if (!base) {
            if (parsed.base != Base::File)
                return Outcome::Broken;
            if (progress)
                progress->error = errno;
            return Outcome::BaseUnreadable;
        }
        cursor = std::make_unique<BaseCursor>(*base, progress);
        return Outcome::Done;
    };
    Outcome outcome = writePieces(fd, parsed, 0, editCount, parsed.baseSize, sink, sizeKnown, progress, open,
                                  [&](qint64 offset, qint64 length) { return cursor->Copy(offset, length, &sink); });
    if (!cursor)
        return outcome;
    if (outcome == Outcome::Done)
        outcome = cursor->Finish(parsed.baseSize, parsed.baseDigest);
    // A snapshot of our own that fails its digest is damaged, not changed by someone else.
    if (outcome == Outcome::BaseChanged && parsed.base == Base::Snapshot)
        outcome = Outcome::Broken;
    return outcome;
}

} // namespace

Outcome Materialize(int fd, const RecoveryRecord::ParsedFile &parsed, size_t editCount, Sink &sink,
                    const std::function<bool(qint64 size)> &sizeKnown, Progress *progress)
{
    try {
        return materialize(fd, parsed, editCount, sink, sizeKnown, progress);
    } catch (const std::bad_alloc &) {
        return Outcome::NoMemory;
    }
}

QByteArray Text(int fd, const RecoveryRecord::ParsedFile &parsed, Outcome &outcome, Progress *progress,
                qint64 capacity)
{
    QByteArray text;
    try {
        MemorySink sink(text);
        outcome = Materialize(fd, parsed, parsed.edits.size(), sink,
                              [&](qint64 size) {
                                  if (size > capacity)
                                      return false;
                                  text = QByteArray(qsizetype(size), Qt::Uninitialized);
                                  return true;
                              },
                              progress);
    } catch (const std::bad_alloc &) {
        outcome = Outcome::NoMemory;
    }
    if (outcome != Outcome::Done)
        return {};
    return text;
}

qint64 WorkOf(const RecoveryRecord::ParsedFile &parsed)
{
    qint64 work = parsed.baseSize;
    // A Replace All makes the whole text again.
    for (const RecoveryRecord::EditEntry &edit : parsed.edits)
        work += edit.replacements ? work : edit.inserted;
    return work;
}

QByteArray Beginning(int fd, const RecoveryRecord::ParsedFile &parsed, qsizetype most)
{
    // Past a Replace All the beginning is only known once the whole text before it is made.
    if (!parsed.Usable() || lastReplacements(parsed, parsed.edits.size()) >= 0)
        return {};
    try {
        RecoveryPieces pieces(parsed.baseSize);
        for (size_t i = 0; i < parsed.edits.size(); ++i) {
            const RecoveryRecord::EditEntry &edit = parsed.edits[i];
            if (!pieces.Replace(edit.position, edit.removed, qint64(i), edit.inserted))
                return {};
        }
        QByteArray text;
        bool whole = true;
        pieces.ForEach([&](const RecoveryPieces::Piece &piece) {
            if (!whole || text.size() >= most)
                return;
            qint64 left = std::min<qint64>(piece.length, most - text.size());
            if (piece.source != RecoveryPieces::BaseSource) {
                const RecoveryRecord::EditEntry &edit = parsed.edits[size_t(piece.source)];
                const qsizetype at = text.size();
                text.resize(at + qsizetype(left));
                whole = RecoveryRecord::ReadAt(fd, edit.insertedOffset + piece.offset, text.data() + at, left);
                return;
            }
            if (parsed.base != RecoveryRecord::ParsedFile::Base::Snapshot) {
                whole = false;
                return;
            }
            // The snapshot's chunks, from the one holding the piece's start.
            qint64 logical = piece.offset;
            for (const RecoveryRecord::ChunkEntry &chunk : parsed.chunks) {
                if (left == 0 || !whole)
                    break;
                if (logical >= chunk.logical + chunk.size)
                    continue;
                const qint64 take = std::min(left, chunk.logical + chunk.size - logical);
                const qsizetype at = text.size();
                text.resize(at + qsizetype(take));
                whole = RecoveryRecord::ReadAt(fd, chunk.fileOffset + (logical - chunk.logical), text.data() + at, take);
                logical += take;
                left -= take;
            }
        });
        return whole ? text : QByteArray();
    } catch (const std::bad_alloc &) {
        return {};
    }
}

void SetStall(std::function<void(const QString &path)> hook)
{
    stall.Set(std::move(hook));
}

} // namespace RecoveryRebuild
