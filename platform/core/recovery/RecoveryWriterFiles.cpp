// The recovery writer's files: a generation begun, records appended and
// forced to disk, a failure and the retries after it.

#include "platform/core/recovery/RecoveryWriter.h"
#include "platform/core/recovery/RecoveryWriterParts.h"

#include "platform/core/recovery/RecoveryDigest.h"
#include "platform/core/recovery/RecoveryFolder.h"
#include "platform/core/errors/SystemError.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cerrno>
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
    if (ok && base.fileVersion.stamp.kind != FileStamp::Kind::Unknown)
        ok = Append(document, Type::FileVersion, RecoveryRecord::FileVersionPayload(base.fileVersion));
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
    document.meta.fileVersion = base.fileVersion;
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
