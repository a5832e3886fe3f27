// The recovery writer's compaction: the next generation written from the
// records themselves, on a thread of its own, and put in place once whole.

#include "platform/core/recovery/RecoveryWriter.h"
#include "platform/core/recovery/RecoveryWriterParts.h"

#include "platform/core/recovery/RecoveryFolder.h"
#include "platform/core/errors/SystemError.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using RecoveryRecord::ParsedFile;
using RecoveryRecord::Type;
using namespace RecoveryWriterParts;

namespace {

/** Whether a document's records are worth writing anew. */
bool worthCompacting(const ParsedFile &meta, qint64 fileBytes, qint64 journalBytes, qint64 textSize)
{
    // A file's text is copied at once, while the file still holds it.
    if (meta.base == ParsedFile::Base::File)
        return true;
    // A long journal makes a slow rebuild; a file much larger than its
    // text (large pastes deleted again) wastes the disk.
    return journalBytes > std::max(meta.baseSize, compactionFloor) || fileBytes > 2 * textSize + compactionFloor;
}

} // namespace

void RecoveryWriter::Compaction::Run(const QString &id, const QString &caption, qint64 lastChange)
{
    Compaction &job = *this;
    const auto fail = [&job](RecoveryRebuild::Outcome outcome) {
        job.outcome = outcome;
        job.error = errno;
    };
    const quint64 sequence = job.editCount ? job.source.edits[job.editCount - 1].sequence : job.source.baseSequence;
    if (!writeRecord(job.fd, job.end, Type::Header,
                     RecoveryRecord::HeaderPayload(job.generation, id, caption, lastChange), nullptr, 0)
        || !writeRecord(job.fd, job.end, Type::Font, fontFields(job.font), nullptr, 0)
        || (job.source.fileVersion.stamp.kind != FileStamp::Kind::Unknown
            && !writeRecord(job.fd, job.end, Type::FileVersion,
                            RecoveryRecord::FileVersionPayload(job.source.fileVersion), nullptr, 0))) {
        fail(RecoveryRebuild::Outcome::WriteFailed);
        return;
    }
    SnapshotWriter snapshot(job.fd, job.end, job.result, &job.cancel);
    const RecoveryRebuild::Outcome outcome = RecoveryRebuild::Materialize(job.sourceFd, job.source, job.editCount,
                                                                          snapshot);
    if (outcome != RecoveryRebuild::Outcome::Done) {
        fail(outcome);
        return;
    }
    if (!snapshot.Finish(sequence) || !syncData(job.fd))
        fail(RecoveryRebuild::Outcome::WriteFailed);
}

void RecoveryWriter::MaybeCompact(Document &document)
{
    if (document.compaction || document.Broken() || !document.whole || document.fd < 0
        || nowMs() < document.compactAfterMs
        || !worthCompacting(document.meta, document.end, document.journalBytes, document.textSize))
        return;
    auto compaction = std::make_unique<Compaction>();
    compaction->generation = document.generation + 1;
    compaction->name = fileName(document.id, compaction->generation);
    compaction->fd = CreateFile(compaction->name);
    if (compaction->fd < 0) {
        document.compactAfterMs = nowMs() + compactionRetryMs;
        return;
    }
    Compaction *job = compaction.get();
    try {
        job->source = document.meta;
        job->editCount = document.meta.edits.size();
        job->sourceFd = document.fd;
        job->font = document.font;
        const QString id = document.id;
        const QString caption = document.caption;
        // The time a restore names is that of the last change, not of the copy.
        const qint64 lastChange = document.meta.LastChangeMs();
        job->thread = std::thread([this, job, id, caption, lastChange] {
            try {
                job->Run(id, caption, lastChange);
            } catch (...) {
                job->outcome = RecoveryRebuild::Outcome::WriteFailed;
                job->error = errorOf(std::current_exception());
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                job->done.store(true);
            }
            wake_.notify_one();
        });
    } catch (...) {
        // No memory or no thread for it now: it is tried again later, and
        // the records go on as they are meanwhile.
        ::close(job->fd);
        ::unlinkat(folderFd_, QFile::encodeName(job->name).constData(), 0);
        document.compactAfterMs = nowMs() + compactionRetryMs;
        return;
    }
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
    if (job->outcome == RecoveryRebuild::Outcome::BaseChanged
        || job->outcome == RecoveryRebuild::Outcome::BaseUnreadable) {
        // The file changed, or cannot be read, before its text was copied: only the shown text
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
    qint64 textSize = job->result.baseSize;
    try {
        for (size_t i = job->editCount; ok && i < document.meta.edits.size(); ++i) {
            RecoveryRecord::EditEntry edit = document.meta.edits[i];
            inserted.resize(qsizetype(edit.inserted));
            const qint64 at = job->end;
            ok = RecoveryRecord::ReadAt(document.fd, edit.insertedOffset, inserted.data(), edit.inserted)
                && writeRecord(job->fd, job->end, edit.RecordType(), edit.Fields(), inserted.constData(),
                               inserted.size());
            edit.insertedOffset = at + RecoveryRecord::FrameSize + RecoveryRecord::EditFieldsSize;
            textSize += edit.SizeChange();
            later.push_back(edit);
        }
    } catch (...) {
        ok = false;
        errno = errorOf(std::current_exception());
    }
    if (ok && document.font != job->font)
        ok = writeRecord(job->fd, job->end, Type::Font, fontFields(document.font), nullptr, 0);
    if (!ok) {
        if (!error)
            error = errno;
        drop();
        document.compactAfterMs = nowMs() + compactionRetryMs;
        if (job->outcome != RecoveryRebuild::Outcome::Done)
            Report(error);
        return;
    }
    // The new generation carries on; the old one goes once the new one is on disk.
    Retire(document);
    ParsedFile meta = std::move(job->result);
    meta.headerOk = true;
    meta.generation = job->generation;
    meta.createdMs = job->source.LastChangeMs();
    meta.documentId = document.id;
    meta.caption = document.caption;
    meta.font = document.font;
    meta.fileVersion = job->source.fileVersion;
    meta.edits = std::move(later);
    document.meta = std::move(meta);
    document.fd = job->fd;
    document.name = job->name;
    document.serial = nextSerial_++;
    document.generation = job->generation;
    document.end = job->end;
    document.textSize = textSize;
    document.dirty = true;
    document.journalBytes = 0;
    for (const RecoveryRecord::EditEntry &edit : document.meta.edits)
        document.journalBytes += RecoveryRecord::FrameSize + RecoveryRecord::EditFieldsSize + edit.inserted;
    if (flushWaiting_)
        flushNeedsRound_ = true;
    syncDueMs_ = nowMs();
    // What came meanwhile (a deletion of all of it) may make it worth another.
    MaybeCompact(document);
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
