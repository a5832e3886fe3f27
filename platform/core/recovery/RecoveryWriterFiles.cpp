// The recovery writer's files: a generation begun (its base whole, or in
// slices), records appended, their syncs asked for and their results, a
// failure and the retries after it.

#include "platform/core/recovery/RecoveryWriter.h"
#include "platform/core/recovery/RecoveryWriterParts.h"

#include "platform/core/recovery/RecoveryDigest.h"
#include "platform/core/recovery/RecoveryFolder.h"
#include "platform/core/errors/SystemError.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/uio.h>
#include <unistd.h>

using RecoveryRecord::ParsedFile;
using RecoveryRecord::Type;

namespace RecoveryWriterParts {

namespace {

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

} // namespace

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString fileName(const QString &id, quint32 generation)
{
    return id + QLatin1Char('.') + QString::number(generation) + RecoveryRecord::FileSuffix;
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

QByteArray fontFields(const QByteArray &font)
{
    return RecoveryRecord::PayloadWriter().Bytes(font).Data();
}

int errorOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc &) {
        return ENOMEM;
    } catch (const std::system_error &error) {
        return error.code().value();
    } catch (...) {
        return EIO;
    }
}

SnapshotWriter::SnapshotWriter(int fd, qint64 &end, ParsedFile &meta, const std::atomic<bool> *cancel)
    : fd_(fd)
    , end_(end)
    , meta_(meta)
    , cancel_(cancel)
{
}

bool SnapshotWriter::Write(const char *data, qint64 size)
{
    digest_.Add(data, qsizetype(size));
    while (size > 0) {
        // Whole chunks go straight from where they are; only the pieces between are gathered.
        if (buffer_.isEmpty() && size >= RecoveryRecord::ChunkSize) {
            if (!WriteChunk(data, RecoveryRecord::ChunkSize))
                return false;
            data += RecoveryRecord::ChunkSize;
            size -= RecoveryRecord::ChunkSize;
            continue;
        }
        if (buffer_.capacity() < RecoveryRecord::ChunkSize)
            buffer_.reserve(RecoveryRecord::ChunkSize);
        const qint64 take = std::min(size, RecoveryRecord::ChunkSize - buffer_.size());
        buffer_.append(data, qsizetype(take));
        data += take;
        size -= take;
        if (buffer_.size() == RecoveryRecord::ChunkSize) {
            if (!WriteChunk(buffer_.constData(), buffer_.size()))
                return false;
            buffer_.resize(0);
        }
    }
    return true;
}

bool SnapshotWriter::WriteChunk(const char *data, qint64 size)
{
    if (cancel_ && cancel_->load()) {
        errno = ECANCELED;
        return false;
    }
    const QByteArray fields = RecoveryRecord::ChunkFields(logical_);
    const qint64 at = end_;
    if (!writeRecord(fd_, end_, Type::Chunk, fields, data, qsizetype(size)))
        return false;
    meta_.chunks.push_back({logical_, at + RecoveryRecord::FrameSize + fields.size(), size});
    logical_ += size;
    return true;
}

bool SnapshotWriter::Finish(quint64 sequence)
{
    if (!buffer_.isEmpty()) {
        if (!WriteChunk(buffer_.constData(), buffer_.size()))
            return false;
        buffer_ = QByteArray();
    }
    const qint64 size = digest_.Size();
    const quint64 digest = digest_.Finish();
    if (!writeRecord(fd_, end_, Type::SnapshotEnd, RecoveryRecord::SnapshotEndPayload(size, digest, sequence), nullptr,
                     0))
        return false;
    meta_.base = ParsedFile::Base::Snapshot;
    meta_.baseSize = size;
    meta_.baseDigest = digest;
    meta_.baseSequence = sequence;
    return true;
}

} // namespace RecoveryWriterParts

using namespace RecoveryWriterParts;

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
    // A whole generation stays until the new one is whole on disk; one
    // whose base never came whole can give nothing back.
    if (document.fd >= 0) {
        if (document.whole) {
            Retire(document);
        } else {
            ::unlinkat(folderFd_, QFile::encodeName(document.name).constData(), 0);
            ::close(document.fd);
            document.fd = -1;
        }
    }
    document.caption = caption;
    document.font = font;
    document.stop = Document::Stop::None;
    document.snapshotAsked = false;
    document.meta = ParsedFile();
    document.journalBytes = 0;
    document.end = 0;
    document.whole = false;
    document.dirty = false;
    document.filling.reset();
    document.held.clear();
    document.slicesLeft = 0;
    if (!EnsureFolder()) {
        Fail(document, errno);
        return;
    }
    ++document.generation;
    document.name = fileName(document.id, document.generation);
    document.fd = CreateFile(document.name);
    if (document.fd < 0) {
        Fail(document, errno);
        return;
    }
    document.serial = nextSerial_++;
    document.meta.createdMs = nowMs();
    if (!Append(document, Type::Header,
                RecoveryRecord::HeaderPayload(document.generation, document.id, caption, document.meta.createdMs))
        || !Append(document, Type::Font, fontFields(font)))
        return;
    if (base.fileVersion.stamp.kind != FileStamp::Kind::Unknown
        && !Append(document, Type::FileVersion, RecoveryRecord::FileVersionPayload(base.fileVersion)))
        return;
    document.meta.fileVersion = base.fileVersion;
    switch (base.kind) {
    case Base::Kind::File:
        if (!Append(document, Type::BaseFile,
                    RecoveryRecord::BaseFilePayload(base.path, base.size, base.digest, base.sequence)))
            return;
        document.meta.base = ParsedFile::Base::File;
        document.meta.basePath = base.path;
        document.meta.baseSize = base.size;
        document.meta.baseDigest = base.digest;
        document.meta.baseSequence = base.sequence;
        document.textSize = base.size;
        CompleteGeneration(document);
        break;
    case Base::Kind::Text:
        document.filling = std::make_unique<SnapshotWriter>(document.fd, document.end, document.meta);
        document.slicesLeft = base.text.size();
        document.slicesSequence = base.sequence;
        document.textSize = base.text.size();
        TakeSlice(document, base.text);
        break;
    case Base::Kind::Slices:
        document.filling = std::make_unique<SnapshotWriter>(document.fd, document.end, document.meta);
        document.slicesLeft = base.slicesSize;
        document.slicesSequence = base.sequence;
        document.textSize = base.slicesSize;
        TakeSlice(document, QByteArray());
        break;
    }
}

void RecoveryWriter::TakeSlice(Document &document, const QByteArray &bytes)
{
    if (bytes.size() > document.slicesLeft) {
        Fail(document, EINVAL);
        return;
    }
    if (!document.filling->Write(bytes.constData(), bytes.size())) {
        Fail(document, errno);
        return;
    }
    document.slicesLeft -= bytes.size();
    if (!bytes.isEmpty()) {
        document.dirty = true;
        if (syncDueMs_ < 0)
            syncDueMs_ = nowMs() + SyncDelayMs;
    }
    if (document.slicesLeft > 0)
        return;
    if (!document.filling->Finish(document.slicesSequence)) {
        Fail(document, errno);
        return;
    }
    document.filling.reset();
    CompleteGeneration(document);
    // The changes that came meanwhile follow the base, in order.
    std::vector<Command> held;
    held.swap(document.held);
    for (Command &command : held) {
        if (document.Broken())
            break;
        Process(command);
    }
}

void RecoveryWriter::CompleteGeneration(Document &document)
{
    document.meta.headerOk = true;
    document.meta.generation = document.generation;
    document.meta.documentId = document.id;
    document.meta.caption = document.caption;
    document.meta.font = document.font;
    document.whole = true;
    document.dirty = true;
    // The generations it replaces go once it is on disk: that sync is asked for now.
    if (!document.retired.empty())
        syncDueMs_ = nowMs();
    else if (syncDueMs_ < 0)
        syncDueMs_ = nowMs() + SyncDelayMs;
    MaybeCompact(document);
}

void RecoveryWriter::Retire(Document &document)
{
    document.retired.push_back({document.fd, document.name, 0});
    document.fd = -1;
    document.dirty = false;
}

void RecoveryWriter::DropRetired(Document &document, bool all)
{
    for (auto old = document.retired.begin(); old != document.retired.end();) {
        if (all || (old->round != 0 && old->round <= syncDone_)) {
            ::unlinkat(folderFd_, QFile::encodeName(old->name).constData(), 0);
            ::close(old->fd);
            old = document.retired.erase(old);
        } else {
            ++old;
        }
    }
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

void RecoveryWriter::AppendEdit(Document &document, RecoveryRecord::EditEntry edit, const QByteArray &inserted)
{
    edit.timeMs = nowMs();
    edit.inserted = inserted.size();
    const qint64 at = document.end;
    if (!Append(document, edit.RecordType(), edit.Fields(), inserted.constData(), inserted.size()))
        return;
    edit.insertedOffset = at + RecoveryRecord::FrameSize + RecoveryRecord::EditFieldsSize;
    document.meta.edits.push_back(edit);
    document.journalBytes += document.end - at;
    document.textSize += edit.SizeChange();
    MaybeCompact(document);
}

void RecoveryWriter::Fail(Document &document, int error)
{
    // The document's records stop here; they start again from a fresh
    // snapshot once the folder can be written. What was written before
    // stays due for its sync.
    document.stop = Document::Stop::Failed;
    document.snapshotAsked = false;
    document.filling.reset();
    document.held.clear();
    if (retryDueMs_ < 0)
        retryDueMs_ = nowMs() + retryDelayMs_;
    Report(error);
}

void RecoveryWriter::FailAll(int error)
{
    bool any = false;
    for (auto &entry : documents_) {
        if (!entry.second->Broken()) {
            Fail(*entry.second, error);
            any = true;
        }
    }
    if (!any)
        Report(error);
}

void RecoveryWriter::RemoveFiles(Document &document)
{
    DropRetired(document, true);
    document.filling.reset();
    document.held.clear();
    if (document.fd < 0)
        return;
    ::unlinkat(folderFd_, QFile::encodeName(document.name).constData(), 0);
    ::close(document.fd);
    document.fd = -1;
    document.dirty = false;
    document.whole = false;
}

void RecoveryWriter::SyncWanted()
{
    bool due = flushNeedsRound_ || (syncDueMs_ >= 0 && nowMs() >= syncDueMs_);
    for (const auto &entry : documents_) {
        const Document &document = *entry.second;
        if (document.whole && !document.Broken()) {
            for (const Generation &old : document.retired)
                due = due || old.round == 0;
        }
    }
    // One round at a time: what is written meanwhile goes with the next,
    // asked for as soon as this one ends.
    if (due && !(sync_ && sync_->Busy()))
        RequestSync();
}

void RecoveryWriter::RequestSync()
{
    if (!sync_) {
        sync_ = std::make_unique<RecoverySync>([this] {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                syncFinished_ = true;
            }
            wake_.notify_one();
        });
    }
    syncDueMs_ = -1;
    std::vector<RecoverySync::File> files;
    const auto copyOf = [](int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); };
    for (auto &entry : documents_) {
        Document &document = *entry.second;
        if (!document.dirty || document.fd < 0)
            continue;
        const int copy = copyOf(document.fd);
        if (copy < 0) {
            Fail(document, errno);
            continue;
        }
        files.push_back({copy, document.serial});
        document.dirty = false;
    }
    // New names reach the disk with the folder, after their bytes.
    if (folderSyncDue_ && folderFd_ >= 0) {
        const int copy = copyOf(folderFd_);
        if (copy < 0) {
            FailAll(errno);
        } else {
            files.push_back({copy, 0});
            folderSyncDue_ = false;
        }
    }
    syncAsked_ = sync_->Request(std::move(files));
    for (auto &entry : documents_) {
        Document &document = *entry.second;
        if (!document.whole || document.Broken())
            continue;
        for (Generation &old : document.retired) {
            if (old.round == 0)
                old.round = syncAsked_;
        }
    }
    if (flushNeedsRound_) {
        flushNeedsRound_ = false;
        flushRound_ = syncAsked_;
    }
}

void RecoveryWriter::TakeSyncResults()
{
    if (!sync_)
        return;
    std::vector<RecoverySync::Failure> failures;
    syncDone_ = sync_->Finished(failures);
    // A failed sync is a failed write: what it should have kept may be gone.
    for (const RecoverySync::Failure &failure : failures) {
        if (failure.serial == 0) {
            FailAll(failure.error);
            continue;
        }
        for (auto &entry : documents_) {
            if (entry.second->serial == failure.serial && entry.second->fd >= 0)
                Fail(*entry.second, failure.error);
        }
    }
    for (auto &entry : documents_) {
        if (entry.second->whole && !entry.second->Broken())
            DropRetired(*entry.second, false);
    }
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
        if (now)
            AskSnapshot(document);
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
    // A small probe file says whether the folder takes writes again (its
    // sync is left out: it would keep the writer waiting on a slow disk).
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
            writable = ::write(probe, bytes.constData(), size_t(bytes.size())) == bytes.size();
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
        if (document.stop == Document::Stop::Failed && !document.snapshotAsked)
            AskSnapshot(document);
    }
}

void RecoveryWriter::AskSnapshot(Document &document)
{
    if (!listener_.snapshotNeeded)
        return;
    try {
        listener_.snapshotNeeded(document.id);
        document.snapshotAsked = true;
    } catch (...) {
        // Asked again after the delay of a failure.
        Fail(document, errorOf(std::current_exception()));
    }
}
