// The recovery writer's compaction: the next generation written from the
// records themselves, on a thread of its own, and put in place once whole.

#include "platform/core/recovery/RecoveryWriter.h"
#include "platform/core/recovery/RecoveryWriterParts.h"

#include "platform/core/recovery/RecoveryDigest.h"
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

} // namespace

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
            || !writeRecord(job->fd, job->end, Type::Font, fontFields(job->font), nullptr, 0)
            || (job->source.fileVersion.stamp.kind != FileStamp::Kind::Unknown
                && !writeRecord(job->fd, job->end, Type::FileVersion,
                                RecoveryRecord::FileVersionPayload(job->source.fileVersion), nullptr, 0))) {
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
    meta.fileVersion = job->source.fileVersion;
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
