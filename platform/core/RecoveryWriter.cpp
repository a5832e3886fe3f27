#include "platform/core/RecoveryWriter.h"

#include "platform/core/RecoveryDigest.h"
#include "platform/core/RecoveryFolder.h"
#include "platform/core/RecoveryRebuild.h"
#include "platform/core/SystemError.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

using RecoveryRecord::ParsedFile;
using RecoveryRecord::Type;

qint64 RecoveryWriter::QueueBound = qint64(256) << 20;
int RecoveryWriter::SyncDelayMs = 200;

namespace {

/** A journal this much larger than its base is written anew (and never for less). */
constexpr qint64 compactionFloor = qint64(4) << 20;
constexpr qint64 compactionRetryMs = 30000;
constexpr qint64 retryMostMs = 300000;

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString fileName(const QString &id, quint32 generation)
{
    return id + QLatin1Char('.') + QString::number(generation) + RecoveryRecord::FileSuffix;
}

/** Writes the pieces at offset whole; false with errno set when it cannot. */
bool writeAt(int fd, qint64 offset, iovec *pieces, int count)
{
    while (count > 0) {
        const ssize_t done = ::pwritev(fd, pieces, count, off_t(offset));
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return false;
        offset += done;
        size_t left = size_t(done);
        while (count > 0 && left >= pieces->iov_len) {
            left -= pieces->iov_len;
            ++pieces;
            --count;
        }
        if (count > 0) {
            pieces->iov_base = static_cast<char *>(pieces->iov_base) + left;
            pieces->iov_len -= left;
        }
    }
    return true;
}

/** Appends one record at end, which moves past it. */
bool writeRecord(int fd, qint64 &end, Type type, const QByteArray &fields, const char *bulk, qsizetype bulkSize)
{
    QByteArray frame = RecoveryRecord::Frame(type, fields, bulk, bulkSize);
    iovec pieces[3] = {{frame.data(), size_t(frame.size())},
                       {const_cast<char *>(fields.constData()), size_t(fields.size())},
                       {const_cast<char *>(bulk), size_t(bulkSize)}};
    if (!writeAt(fd, end, pieces, bulkSize > 0 ? 3 : 2))
        return false;
    end += frame.size() + fields.size() + bulkSize;
    return true;
}

bool syncData(int fd)
{
    int result;
    do {
        result = ::fdatasync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

/** The snapshot of a compaction written as chunk records, digested as it goes. */
class ChunkSink : public RecoveryRebuild::Sink
{
public:
    ChunkSink(int fd, qint64 &end, std::vector<RecoveryRecord::ChunkEntry> &chunks, const std::atomic<bool> &cancel)
        : fd_(fd)
        , end_(end)
        , chunks_(chunks)
        , cancel_(cancel)
    {
        buffer_.reserve(RecoveryRecord::ChunkSize);
    }

    bool Write(const char *data, qint64 size) override
    {
        digest_.Add(data, size);
        while (size > 0) {
            const qint64 take = std::min(size, RecoveryRecord::ChunkSize - buffer_.size());
            buffer_.append(data, qsizetype(take));
            data += take;
            size -= take;
            if (buffer_.size() == RecoveryRecord::ChunkSize && !Flush())
                return false;
        }
        return true;
    }

    bool Flush()
    {
        if (cancel_.load()) {
            errno = ECANCELED;
            return false;
        }
        if (buffer_.isEmpty())
            return true;
        const QByteArray fields = RecoveryRecord::ChunkFields(logical_);
        const qint64 at = end_;
        if (!writeRecord(fd_, end_, Type::Chunk, fields, buffer_.constData(), buffer_.size()))
            return false;
        chunks_.push_back({logical_, at + RecoveryRecord::FrameSize + fields.size(), buffer_.size()});
        logical_ += buffer_.size();
        buffer_.resize(0);
        return true;
    }

    qint64 Size() const { return digest_.Size(); }
    quint64 Finish() { return digest_.Finish(); }

private:
    int fd_;
    qint64 &end_;
    std::vector<RecoveryRecord::ChunkEntry> &chunks_;
    const std::atomic<bool> &cancel_;
    QByteArray buffer_;
    qint64 logical_ = 0;
    RecoveryDigest::TextStream digest_;
};

/** Writes a whole snapshot of text at end: its chunks and its end record. */
bool writeSnapshot(int fd, qint64 &end, const QByteArray &text, quint64 sequence, ParsedFile &meta)
{
    qint64 logical = 0;
    while (logical < text.size()) {
        const qint64 take = std::min<qint64>(RecoveryRecord::ChunkSize, text.size() - logical);
        const QByteArray fields = RecoveryRecord::ChunkFields(logical);
        const qint64 at = end;
        if (!writeRecord(fd, end, Type::Chunk, fields, text.constData() + logical, qsizetype(take)))
            return false;
        meta.chunks.push_back({logical, at + RecoveryRecord::FrameSize + fields.size(), take});
        logical += take;
    }
    const quint64 digest = RecoveryDigest::ofText(text);
    if (!writeRecord(fd, end, Type::SnapshotEnd, RecoveryRecord::SnapshotEndPayload(text.size(), digest, sequence),
                     nullptr, 0))
        return false;
    meta.base = ParsedFile::Base::Snapshot;
    meta.baseSize = text.size();
    meta.baseDigest = digest;
    meta.baseSequence = sequence;
    return true;
}

QByteArray fontFields(const QByteArray &font)
{
    return RecoveryRecord::PayloadWriter().Bytes(font).Data();
}

} // namespace

struct RecoveryWriter::Command
{
    enum class Kind { Begin, Edit, Font, Adopt, Discard, DiscardAll, Flush, Overflow } kind = Kind::Flush;
    QString id;
    QString caption;
    QByteArray font;
    Base base;
    quint64 sequence = 0;
    qint64 position = 0;
    qint64 removed = 0;
    QByteArray bytes;
    std::shared_ptr<Adopted> adopted;
    quint64 ticket = 0;

    /** What it adds to the queue: a snapshot shares the shown text and is not counted. */
    qint64 Size() const { return bytes.size(); }
};

struct RecoveryWriter::Compaction
{
    std::thread thread;
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};
    ParsedFile source;
    size_t editCount = 0;
    int sourceFd = -1;
    int fd = -1;
    QString name;
    quint32 generation = 0;
    QByteArray font;
    qint64 end = 0;
    ParsedFile result;
    RecoveryRebuild::Outcome outcome = RecoveryRebuild::Outcome::Done;
    int error = 0;
};

struct RecoveryWriter::Document
{
    QString id;
    QString caption;
    QByteArray font;
    int fd = -1;
    QString name;
    quint32 generation = 0;
    ParsedFile meta;
    qint64 end = 0;
    qint64 journalBytes = 0;
    bool dirty = false;
    /** Why the records stopped, until a fresh snapshot starts them again. */
    enum class Stop { None, Failed, Overflowed, BaseChanged } stop = Stop::None;
    bool snapshotAsked = false;
    bool Broken() const { return stop != Stop::None; }
    qint64 compactAfterMs = 0;
    std::unique_ptr<Compaction> compaction;
};

RecoveryWriter::RecoveryWriter(Listener listener)
    : listener_(std::move(listener))
{
    thread_ = std::thread([this] { Run(); });
}

RecoveryWriter::~RecoveryWriter()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void RecoveryWriter::Enqueue(Command &&command)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (command.kind == Command::Kind::Begin || command.kind == Command::Kind::Adopt)
            overflowing_.erase(command.id);
        if (command.kind == Command::Kind::Edit) {
            // Past the bound the document's records stop, and start again
            // from a fresh snapshot once the disk has caught up.
            if (overflowing_.count(command.id))
                return;
            if (queuedBytes_ + command.Size() > QueueBound) {
                overflowing_[command.id] = true;
                Command overflow;
                overflow.kind = Command::Kind::Overflow;
                overflow.id = command.id;
                queue_.push_back(std::move(overflow));
                wake_.notify_one();
                return;
            }
        }
        queuedBytes_ += command.Size();
        const bool wasEmpty = queue_.empty();
        queue_.push_back(std::move(command));
        // A queue that was not empty has woken the writer already.
        if (!wasEmpty)
            return;
    }
    wake_.notify_one();
}

void RecoveryWriter::Begin(const QString &id, const QString &caption, const QByteArray &font, Base base)
{
    Command command;
    command.kind = Command::Kind::Begin;
    command.id = id;
    command.caption = caption;
    command.font = font;
    command.base = std::move(base);
    Enqueue(std::move(command));
}

void RecoveryWriter::Edit(const QString &id, quint64 sequence, qint64 position, qint64 removed,
                          const QByteArray &inserted)
{
    Command command;
    command.kind = Command::Kind::Edit;
    command.id = id;
    command.sequence = sequence;
    command.position = position;
    command.removed = removed;
    command.bytes = inserted;
    Enqueue(std::move(command));
}

void RecoveryWriter::SetFont(const QString &id, const QByteArray &font)
{
    Command command;
    command.kind = Command::Kind::Font;
    command.id = id;
    command.font = font;
    Enqueue(std::move(command));
}

void RecoveryWriter::Adopt(const QString &id, Adopted adopted)
{
    Command command;
    command.kind = Command::Kind::Adopt;
    command.id = id;
    command.adopted = std::make_shared<Adopted>(std::move(adopted));
    Enqueue(std::move(command));
}

void RecoveryWriter::Discard(const QString &id)
{
    Command command;
    command.kind = Command::Kind::Discard;
    command.id = id;
    Enqueue(std::move(command));
}

void RecoveryWriter::DiscardAll()
{
    Command command;
    command.kind = Command::Kind::DiscardAll;
    Enqueue(std::move(command));
}

bool RecoveryWriter::Flush(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    Command command;
    command.kind = Command::Kind::Flush;
    command.ticket = ++flushAsked_;
    const quint64 ticket = command.ticket;
    queue_.push_back(std::move(command));
    wake_.notify_one();
    const auto done = [&] { return flushDone_ >= ticket; };
    if (timeoutMs < 0) {
        flushed_.wait(lock, done);
        return true;
    }
    return flushed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
}

qint64 RecoveryWriter::QueuedBytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return queuedBytes_;
}

void RecoveryWriter::Run()
{
    for (;;) {
        std::deque<Command> batch;
        bool stop = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            const auto ready = [&] {
                if (!queue_.empty() || stopping_)
                    return true;
                for (const auto &entry : documents_) {
                    if (entry.second->compaction && entry.second->compaction->done.load())
                        return true;
                }
                return false;
            };
            qint64 wakeAt = -1;
            if (syncDueMs_ >= 0)
                wakeAt = syncDueMs_;
            if (retryDueMs_ >= 0)
                wakeAt = wakeAt < 0 ? retryDueMs_ : std::min(wakeAt, retryDueMs_);
            if (wakeAt < 0)
                wake_.wait(lock, ready);
            else
                wake_.wait_for(lock, std::chrono::milliseconds(std::max<qint64>(0, wakeAt - nowMs())), ready);
            batch.swap(queue_);
            stop = stopping_ && batch.empty();
        }
        // A snapshot shares the text area's storage: while it is held, the
        // next key would copy the whole text. Copied here first, before any
        // write can keep it waiting on the disk.
        for (Command &command : batch) {
            if (command.kind == Command::Kind::Begin && !command.base.text.isEmpty() && !command.base.text.isDetached())
                command.base.text = QByteArray(command.base.text.constData(), command.base.text.size());
        }

        bool flush = false;
        quint64 ticket = 0;
        for (Command &command : batch) {
            if (command.kind == Command::Kind::Flush) {
                flush = true;
                ticket = std::max(ticket, command.ticket);
            } else {
                Process(command);
            }
            std::lock_guard<std::mutex> lock(mutex_);
            queuedBytes_ -= command.Size();
        }
        for (auto &entry : documents_) {
            if (entry.second->compaction && entry.second->compaction->done.load())
                FinishCompaction(*entry.second);
        }
        SyncDue(flush || stop);
        RetryBroken();
        if (ticket)
            flushWaiting_ = std::max(flushWaiting_, ticket);
        const bool compacting = std::any_of(documents_.begin(), documents_.end(),
                                            [](const auto &entry) { return bool(entry.second->compaction); });
        if (flushWaiting_ && !compacting) {
            std::lock_guard<std::mutex> lock(mutex_);
            flushDone_ = std::max(flushDone_, flushWaiting_);
            flushWaiting_ = 0;
            flushed_.notify_all();
        }
        if (stop)
            break;
    }
    // The records stay for the next start; only their locks go with the descriptors.
    for (auto &entry : documents_) {
        CancelCompaction(*entry.second);
        if (entry.second->fd >= 0)
            ::close(entry.second->fd);
    }
    documents_.clear();
    if (folderFd_ >= 0)
        ::close(folderFd_);
    std::lock_guard<std::mutex> lock(mutex_);
    flushDone_ = flushAsked_;
    flushed_.notify_all();
}

void RecoveryWriter::Process(Command &command)
{
    switch (command.kind) {
    case Command::Kind::Begin: {
        std::unique_ptr<Document> &slot = documents_[command.id];
        if (!slot) {
            slot = std::make_unique<Document>();
            slot->id = command.id;
        }
        StartDocument(*slot, command.caption, command.font, std::move(command.base));
        break;
    }
    case Command::Kind::Edit: {
        const auto found = documents_.find(command.id);
        if (found != documents_.end() && !found->second->Broken() && found->second->fd >= 0)
            AppendEdit(*found->second, command.sequence, command.position, command.removed, command.bytes);
        break;
    }
    case Command::Kind::Font: {
        const auto found = documents_.find(command.id);
        if (found == documents_.end())
            break;
        Document &document = *found->second;
        document.font = command.font;
        if (!document.Broken() && document.fd >= 0 && Append(document, Type::Font, fontFields(command.font)))
            document.meta.font = command.font;
        break;
    }
    case Command::Kind::Adopt: {
        Adopted &adopted = *command.adopted;
        std::unique_ptr<Document> &slot = documents_[command.id];
        if (slot) {
            CancelCompaction(*slot);
            RemoveFiles(*slot);
        }
        slot = std::make_unique<Document>();
        Document &document = *slot;
        document.id = command.id;
        document.fd = adopted.fd;
        document.name = adopted.name;
        document.meta = std::move(adopted.parsed);
        document.generation = document.meta.generation;
        document.caption = document.meta.caption;
        document.font = document.meta.font;
        // What follows the last whole record is torn: new records go in its place.
        document.end = document.meta.validEnd;
        // Found on a file system gone read-only, it was opened for reading alone.
        if ((::fcntl(document.fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
            Fail(document, EROFS);
            break;
        }
        if (!EnsureFolder() || ::ftruncate(document.fd, off_t(document.end)) != 0) {
            Fail(document, errno);
            break;
        }
        for (const RecoveryRecord::EditEntry &edit : document.meta.edits)
            document.journalBytes += RecoveryRecord::FrameSize + RecoveryRecord::EditFieldsSize + edit.inserted;
        document.dirty = true;
        MaybeCompact(document);
        break;
    }
    case Command::Kind::Discard: {
        const auto found = documents_.find(command.id);
        if (found == documents_.end())
            break;
        CancelCompaction(*found->second);
        RemoveFiles(*found->second);
        documents_.erase(found);
        break;
    }
    case Command::Kind::DiscardAll:
        for (auto &entry : documents_) {
            CancelCompaction(*entry.second);
            RemoveFiles(*entry.second);
        }
        documents_.clear();
        break;
    case Command::Kind::Overflow: {
        const auto found = documents_.find(command.id);
        if (found == documents_.end())
            break;
        found->second->stop = Document::Stop::Overflowed;
        found->second->snapshotAsked = false;
        if (!overflowReported_ && listener_.overflowed) {
            overflowReported_ = true;
            listener_.overflowed(RecoveryFolder::Path());
        }
        break;
    }
    case Command::Kind::Flush:
        break;
    }
}

bool RecoveryWriter::EnsureFolder()
{
    if (folderFd_ >= 0)
        return true;
    folderFd_ = RecoveryFolder::Open();
    return folderFd_ >= 0;
}

int RecoveryWriter::CreateFile(const QString &name)
{
    const int fd = ::openat(folderFd_, QFile::encodeName(name).constData(),
                            O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    // Held until the descriptor closes: the mark of a live program. A
    // program looking for records left behind holds it only for a moment.
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        ::close(fd);
        ::unlinkat(folderFd_, QFile::encodeName(name).constData(), 0);
        errno = error;
        return -1;
    }
    folderSyncDue_ = true;
    return fd;
}

void RecoveryWriter::StartDocument(Document &document, const QString &caption, const QByteArray &font, Base &&base)
{
    CancelCompaction(document);
    // The generation before stays until the new one is whole on disk.
    const int oldFd = document.fd;
    const QString oldName = document.name;
    document.fd = -1;
    const auto dropOld = [&] {
        if (oldFd < 0)
            return;
        ::unlinkat(folderFd_, QFile::encodeName(oldName).constData(), 0);
        ::close(oldFd);
    };
    document.caption = caption;
    document.font = font;
    document.stop = Document::Stop::None;
    document.snapshotAsked = false;
    document.meta = ParsedFile();
    document.journalBytes = 0;
    document.end = 0;
    if (!EnsureFolder()) {
        Fail(document, errno);
        dropOld();
        return;
    }
    ++document.generation;
    document.name = fileName(document.id, document.generation);
    document.fd = CreateFile(document.name);
    if (document.fd < 0) {
        Fail(document, errno);
        dropOld();
        return;
    }
    const qint64 created = nowMs();
    bool ok = Append(document, Type::Header,
                     RecoveryRecord::HeaderPayload(document.generation, document.id, caption, created))
        && Append(document, Type::Font, fontFields(font));
    if (ok && base.kind == Base::Kind::File) {
        ok = Append(document, Type::BaseFile,
                    RecoveryRecord::BaseFilePayload(base.path, base.size, base.digest, base.sequence));
        if (ok) {
            document.meta.base = ParsedFile::Base::File;
            document.meta.basePath = base.path;
            document.meta.baseSize = base.size;
            document.meta.baseDigest = base.digest;
            document.meta.baseSequence = base.sequence;
        }
    } else if (ok) {
        ok = writeSnapshot(document.fd, document.end, base.text, base.sequence, document.meta);
        if (!ok)
            Fail(document, errno);
    }
    if (ok && oldFd >= 0) {
        ok = syncData(document.fd) && ::fsync(folderFd_) == 0;
        if (!ok)
            Fail(document, errno);
    }
    if (!ok) {
        // Neither generation can carry on: the new one is not whole, the old one is behind.
        ::unlinkat(folderFd_, QFile::encodeName(document.name).constData(), 0);
        ::close(document.fd);
        document.fd = -1;
        if (oldFd >= 0) {
            document.fd = oldFd;
            document.name = oldName;
        }
        return;
    }
    dropOld();
    document.meta.headerOk = true;
    document.meta.generation = document.generation;
    document.meta.documentId = document.id;
    document.meta.caption = caption;
    document.meta.createdMs = created;
    document.meta.font = font;
    document.dirty = true;
    MaybeCompact(document);
}

bool RecoveryWriter::Append(Document &document, Type type, const QByteArray &fields, const char *bulk,
                            qsizetype bulkSize)
{
    if (!writeRecord(document.fd, document.end, type, fields, bulk, bulkSize)) {
        Fail(document, errno);
        return false;
    }
    document.dirty = true;
    if (syncDueMs_ < 0)
        syncDueMs_ = nowMs() + SyncDelayMs;
    return true;
}

void RecoveryWriter::AppendEdit(Document &document, quint64 sequence, qint64 position, qint64 removed,
                                const QByteArray &inserted)
{
    RecoveryRecord::EditEntry edit;
    edit.sequence = sequence;
    edit.timeMs = nowMs();
    edit.position = position;
    edit.removed = removed;
    edit.inserted = inserted.size();
    const qint64 at = document.end;
    if (!Append(document, Type::Edit, RecoveryRecord::EditFields(sequence, edit.timeMs, position, removed),
                inserted.constData(), inserted.size()))
        return;
    edit.insertedOffset = at + RecoveryRecord::FrameSize + RecoveryRecord::EditFieldsSize;
    document.meta.edits.push_back(edit);
    document.journalBytes += document.end - at;
    MaybeCompact(document);
}

void RecoveryWriter::Fail(Document &document, int error)
{
    // The document's records stop here; they start again from a fresh
    // snapshot once the folder can be written.
    document.stop = Document::Stop::Failed;
    document.snapshotAsked = false;
    document.dirty = false;
    if (retryDueMs_ < 0)
        retryDueMs_ = nowMs() + retryDelayMs_;
    if (!failureReported_ && listener_.failed) {
        failureReported_ = true;
        listener_.failed(RecoveryFolder::Path(), systemErrorText(error));
    }
}

void RecoveryWriter::RemoveFiles(Document &document)
{
    if (document.fd < 0)
        return;
    ::unlinkat(folderFd_, QFile::encodeName(document.name).constData(), 0);
    ::close(document.fd);
    document.fd = -1;
    document.dirty = false;
}

void RecoveryWriter::SyncDue(bool force)
{
    if (syncDueMs_ < 0 || (!force && nowMs() < syncDueMs_))
        return;
    syncDueMs_ = -1;
    for (auto &entry : documents_) {
        Document &document = *entry.second;
        if (!document.dirty || document.fd < 0)
            continue;
        document.dirty = false;
        if (!syncData(document.fd))
            Fail(document, errno);
    }
    // New names reach the disk with the folder.
    if (folderSyncDue_ && folderFd_ >= 0) {
        folderSyncDue_ = false;
        ::fsync(folderFd_);
    }
}

void RecoveryWriter::MaybeCompact(Document &document)
{
    if (document.compaction || document.Broken() || document.fd < 0 || nowMs() < document.compactAfterMs)
        return;
    const bool externalBase = document.meta.base == ParsedFile::Base::File;
    if (!externalBase && document.journalBytes <= std::max(document.meta.baseSize, compactionFloor))
        return;
    auto compaction = std::make_unique<Compaction>();
    compaction->generation = document.generation + 1;
    compaction->name = fileName(document.id, compaction->generation);
    compaction->fd = CreateFile(compaction->name);
    if (compaction->fd < 0) {
        document.compactAfterMs = nowMs() + compactionRetryMs;
        return;
    }
    compaction->source = document.meta;
    compaction->editCount = document.meta.edits.size();
    compaction->sourceFd = document.fd;
    compaction->font = document.font;
    Compaction *job = compaction.get();
    const QString id = document.id;
    const QString caption = document.caption;
    // The time a restore names is that of the last change, not of the copy.
    const qint64 lastChange = document.meta.LastChangeMs();
    job->thread = std::thread([this, job, id, caption, lastChange] {
        const auto fail = [job](RecoveryRebuild::Outcome outcome) {
            job->outcome = outcome;
            job->error = errno;
        };
        const quint64 sequence = job->editCount ? job->source.edits[job->editCount - 1].sequence
                                                : job->source.baseSequence;
        if (!writeRecord(job->fd, job->end, Type::Header,
                         RecoveryRecord::HeaderPayload(job->generation, id, caption, lastChange), nullptr, 0)
            || !writeRecord(job->fd, job->end, Type::Font, fontFields(job->font), nullptr, 0)) {
            fail(RecoveryRebuild::Outcome::WriteFailed);
        } else {
            ChunkSink sink(job->fd, job->end, job->result.chunks, job->cancel);
            RecoveryRebuild::Outcome outcome
                = RecoveryRebuild::Materialize(job->sourceFd, job->source, job->editCount, sink);
            if (outcome == RecoveryRebuild::Outcome::Done && !sink.Flush())
                outcome = RecoveryRebuild::Outcome::WriteFailed;
            if (outcome != RecoveryRebuild::Outcome::Done) {
                fail(outcome);
            } else {
                job->result.base = ParsedFile::Base::Snapshot;
                job->result.baseSize = sink.Size();
                job->result.baseDigest = sink.Finish();
                job->result.baseSequence = sequence;
                if (!writeRecord(job->fd, job->end, Type::SnapshotEnd,
                                 RecoveryRecord::SnapshotEndPayload(job->result.baseSize, job->result.baseDigest,
                                                                    sequence),
                                 nullptr, 0)
                    || !syncData(job->fd))
                    fail(RecoveryRebuild::Outcome::WriteFailed);
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job->done.store(true);
        }
        wake_.notify_one();
    });
    document.compaction = std::move(compaction);
}

void RecoveryWriter::FinishCompaction(Document &document)
{
    std::unique_ptr<Compaction> job = std::move(document.compaction);
    job->thread.join();
    const auto drop = [&] {
        ::close(job->fd);
        ::unlinkat(folderFd_, QFile::encodeName(job->name).constData(), 0);
    };
    if (job->outcome == RecoveryRebuild::Outcome::BaseChanged) {
        // The file changed before its text was copied: only the shown text
        // itself can start the records again.
        drop();
        document.stop = Document::Stop::BaseChanged;
        document.snapshotAsked = false;
        return;
    }
    bool ok = job->outcome == RecoveryRebuild::Outcome::Done;
    int error = job->error;
    // The changes that came while it ran follow the snapshot.
    QByteArray inserted;
    std::vector<RecoveryRecord::EditEntry> later;
    for (size_t i = job->editCount; ok && i < document.meta.edits.size(); ++i) {
        RecoveryRecord::EditEntry edit = document.meta.edits[i];
        inserted.resize(qsizetype(edit.inserted));
        const qint64 at = job->end;
        ok = RecoveryRecord::ReadAt(document.fd, edit.insertedOffset, inserted.data(), edit.inserted)
            && writeRecord(job->fd, job->end, Type::Edit,
                           RecoveryRecord::EditFields(edit.sequence, edit.timeMs, edit.position, edit.removed),
                           inserted.constData(), inserted.size());
        edit.insertedOffset = at + RecoveryRecord::FrameSize + RecoveryRecord::EditFieldsSize;
        later.push_back(edit);
    }
    if (ok && document.font != job->font)
        ok = writeRecord(job->fd, job->end, Type::Font, fontFields(document.font), nullptr, 0);
    if (ok)
        ok = syncData(job->fd) && ::fsync(folderFd_) == 0;
    if (!ok) {
        if (!error)
            error = errno;
        drop();
        document.compactAfterMs = nowMs() + compactionRetryMs;
        if (!failureReported_ && listener_.failed && job->outcome != RecoveryRebuild::Outcome::Done) {
            failureReported_ = true;
            listener_.failed(RecoveryFolder::Path(), systemErrorText(error));
        }
        return;
    }
    // The new generation is whole on disk: the old one can go.
    RemoveFiles(document);
    ParsedFile meta = std::move(job->result);
    meta.headerOk = true;
    meta.generation = job->generation;
    meta.createdMs = job->source.LastChangeMs();
    meta.documentId = document.id;
    meta.caption = document.caption;
    meta.font = document.font;
    meta.edits = std::move(later);
    document.meta = std::move(meta);
    document.fd = job->fd;
    document.name = job->name;
    document.generation = job->generation;
    document.end = job->end;
    document.journalBytes = 0;
    for (const RecoveryRecord::EditEntry &edit : document.meta.edits)
        document.journalBytes += RecoveryRecord::FrameSize + RecoveryRecord::EditFieldsSize + edit.inserted;
}

void RecoveryWriter::CancelCompaction(Document &document)
{
    if (!document.compaction)
        return;
    document.compaction->cancel.store(true);
    document.compaction->thread.join();
    ::close(document.compaction->fd);
    ::unlinkat(folderFd_, QFile::encodeName(document.compaction->name).constData(), 0);
    document.compaction.reset();
}

void RecoveryWriter::RetryBroken()
{
    bool anyBroken = false;
    bool drained;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        drained = queue_.empty();
    }
    for (auto &entry : documents_) {
        Document &document = *entry.second;
        if (!document.Broken() || document.snapshotAsked)
            continue;
        // A document that outran the disk asks again once the queue is
        // empty; one whose file changed before its text was copied, at once;
        // one whose change could not be written, once the folder takes a write.
        const bool now = document.stop == Document::Stop::BaseChanged
            || (document.stop == Document::Stop::Overflowed && drained);
        if (now && listener_.snapshotNeeded) {
            document.snapshotAsked = true;
            listener_.snapshotNeeded(document.id);
        }
        if (document.stop == Document::Stop::Failed)
            anyBroken = true;
    }
    if (!anyBroken) {
        retryDueMs_ = -1;
        return;
    }
    if (retryDueMs_ < 0)
        retryDueMs_ = nowMs() + retryDelayMs_;
    if (nowMs() < retryDueMs_)
        return;
    // A small probe file says whether the folder takes writes again.
    if (folderFd_ >= 0) {
        ::close(folderFd_);
        folderFd_ = -1;
    }
    bool writable = false;
    if (EnsureFolder()) {
        const char *name = ".probe";
        const int probe = ::openat(folderFd_, name, O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (probe >= 0) {
            const QByteArray bytes(4096, '\0');
            writable = ::write(probe, bytes.constData(), size_t(bytes.size())) == bytes.size() && syncData(probe);
            ::close(probe);
            ::unlinkat(folderFd_, name, 0);
        }
    }
    if (!writable) {
        retryDelayMs_ = std::min(retryDelayMs_ * 2, retryMostMs);
        retryDueMs_ = nowMs() + retryDelayMs_;
        return;
    }
    retryDelayMs_ = 2000;
    retryDueMs_ = -1;
    for (auto &entry : documents_) {
        Document &document = *entry.second;
        if (document.stop == Document::Stop::Failed && !document.snapshotAsked && listener_.snapshotNeeded) {
            document.snapshotAsked = true;
            listener_.snapshotNeeded(document.id);
        }
    }
}
