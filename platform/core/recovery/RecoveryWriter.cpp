// The recovery writer's queue and thread: what the program hands it, and
// the loop that takes it in turn.

#include "platform/core/recovery/RecoveryWriter.h"
#include "platform/core/recovery/RecoveryWriterParts.h"

#include "platform/core/recovery/RecoveryFolder.h"
#include "platform/core/errors/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

using RecoveryRecord::ParsedFile;
using RecoveryRecord::Type;
using namespace RecoveryWriterParts;

qint64 RecoveryWriter::QueueBound = qint64(256) << 20;
int RecoveryWriter::SyncDelayMs = 200;

RecoveryWriter::RecoveryWriter(Listener listener)
    : listener_(std::move(listener))
{
    std::lock_guard<std::mutex> lock(mutex_);
    StartThread();
}

RecoveryWriter::~RecoveryWriter()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
        return;
    }
    // Never started: what waits goes, and the records it would have carried on stay.
    for (Command &command : queue_) {
        if (command.adopted && command.adopted->fd >= 0)
            ::close(command.adopted->fd);
    }
}

bool RecoveryWriter::StartThread()
{
    // Under mutex_. A thread that cannot start now is tried again later,
    // with the next change; until then the queue keeps what comes, up to
    // its bound.
    if (running_.load())
        return true;
    lastStartMs_ = nowMs();
    try {
        thread_ = std::thread([this] { Run(); });
        running_.store(true);
        return true;
    } catch (const std::system_error &failure) {
        Report(failure.code().value());
        return false;
    }
}

void RecoveryWriter::Report(int error)
{
    // Once: the writer keeps trying without saying it again.
    if (failureReported_.exchange(true) || !listener_.failed)
        return;
    try {
        listener_.failed(RecoveryFolder::Path(), systemErrorText(error));
    } catch (...) {
        // Not even the words could be made: the records still stop and start again.
    }
}

void RecoveryWriter::Enqueue(Command &&command)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_.load() && nowMs() - lastStartMs_ >= 1000)
            StartThread();
        if (command.kind == Command::Kind::Begin || command.kind == Command::Kind::Adopt)
            overflowing_.erase(command.id);
        if (command.kind == Command::Kind::Edit || command.kind == Command::Kind::Slice) {
            // Past the bound the document's records stop, and start again
            // from a fresh snapshot once the disk has caught up. What the
            // writer has taken is on its way to the system: only what still
            // waits counts, so one large change never stops them by itself.
            if (overflowing_.count(command.id))
                return;
            if (queuedBytes_ > 0 && queuedBytes_ + command.Size() > QueueBound) {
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

qint64 RecoveryWriter::Backlog() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return queuedBytes_;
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

void RecoveryWriter::Slice(const QString &id, const QByteArray &bytes)
{
    Command command;
    command.kind = Command::Kind::Slice;
    command.id = id;
    command.bytes = bytes;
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

void RecoveryWriter::Replacements(const QString &id, quint64 sequence, const QByteArray &encoded, bool reverted,
                                  qint64 sizeChange)
{
    Command command;
    command.kind = Command::Kind::Edit;
    command.id = id;
    command.sequence = sequence;
    command.removed = sizeChange;
    command.bytes = encoded;
    command.replacements = true;
    command.reverted = reverted;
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
    // Without its thread nothing gets done: waiting would never end.
    if (!running_.load() && !StartThread())
        return false;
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

void RecoveryWriter::Run()
{
    try {
        sync_ = std::make_unique<RecoverySync>([this] {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                syncFinished_ = true;
            }
            wake_.notify_one();
        });
    } catch (...) {
        // Without it nothing is forced to disk (RequestSync syncs here then).
        Report(ENOMEM);
    }
    for (;;) {
        // Whatever fails in a turn stops the records it touched, never the thread.
        try {
            if (!Turn())
                break;
        } catch (...) {
            FailAll(errorOf(std::current_exception()));
        }
    }
    // The records stay for the next start; only their locks go with the descriptors.
    try {
        RequestSync();
    } catch (...) {
    }
    sync_.reset();
    for (auto &entry : documents_) {
        CancelCompaction(*entry.second);
        DropRetired(*entry.second, true);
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

bool RecoveryWriter::Turn()
{
    std::deque<Command> batch;
    bool stop = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto ready = [&] {
            if (!queue_.empty() || stopping_ || syncFinished_)
                return true;
            for (const auto &entry : documents_) {
                if (entry.second->compaction && entry.second->compaction->done.load())
                    return true;
            }
            return false;
        };
        qint64 wakeAt = -1;
        // While a sync runs, its end wakes the writer.
        if (syncDueMs_ >= 0 && !(sync_ && sync_->Busy()))
            wakeAt = syncDueMs_;
        if (retryDueMs_ >= 0)
            wakeAt = wakeAt < 0 ? retryDueMs_ : std::min(wakeAt, retryDueMs_);
        if (wakeAt < 0)
            wake_.wait(lock, ready);
        else
            wake_.wait_for(lock, std::chrono::milliseconds(std::max<qint64>(0, wakeAt - nowMs())), ready);
        syncFinished_ = false;
        batch.swap(queue_);
        // Taken: on its way to the system, no longer waiting.
        queuedBytes_ = 0;
        stop = stopping_ && batch.empty();
    }

    for (Command &command : batch) {
        if (command.kind == Command::Kind::Flush) {
            flushWaiting_ = std::max(flushWaiting_, command.ticket);
            flushNeedsRound_ = true;
        } else {
            ProcessGuarded(command);
        }
    }
    batch.clear();
    for (auto &entry : documents_) {
        if (entry.second->compaction && entry.second->compaction->done.load())
            FinishCompaction(*entry.second);
    }
    TakeSyncResults();
    SyncWanted();
    RetryBroken();
    FinishFlush();
    return !stop;
}

void RecoveryWriter::FinishFlush()
{
    if (!flushWaiting_ || flushNeedsRound_ || syncDone_ < flushRound_)
        return;
    // Done once no compaction runs and no replaced generation waits for its successor's sync.
    for (const auto &entry : documents_) {
        if (entry.second->compaction)
            return;
        if (!entry.second->Broken()) {
            for (const Generation &old : entry.second->retired) {
                if (old.round != 0)
                    return;
            }
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    flushDone_ = std::max(flushDone_, flushWaiting_);
    flushWaiting_ = 0;
    flushed_.notify_all();
}

void RecoveryWriter::ProcessGuarded(Command &command)
{
    try {
        Process(command);
    } catch (...) {
        // That document's records stop here, and start again from a fresh
        // snapshot; every other document goes on.
        const int error = errorOf(std::current_exception());
        const auto found = documents_.find(command.id);
        if (found != documents_.end())
            Fail(*found->second, error);
        else
            FailAll(error);
    }
}

void RecoveryWriter::Process(Command &command)
{
    const auto found = documents_.find(command.id);
    Document *const document = found == documents_.end() ? nullptr : found->second.get();
    // What comes while a base arrives in slices is written after it.
    const bool held = document && document->filling && !document->Broken();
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
    case Command::Kind::Slice:
        if (held)
            TakeSlice(*document, command.bytes);
        break;
    case Command::Kind::Edit:
        if (held)
            document->held.push_back(std::move(command));
        else if (document && !document->Broken() && document->whole)
            AppendEdit(*document, command.Edit(), command.bytes);
        break;
    case Command::Kind::Font:
        if (!document)
            break;
        document->font = command.font;
        if (held)
            document->held.push_back(std::move(command));
        else if (!document->Broken() && document->whole && Append(*document, Type::Font, fontFields(command.font)))
            document->meta.font = command.font;
        break;
    case Command::Kind::Adopt: {
        Adopted &adopted = *command.adopted;
        std::unique_ptr<Document> &slot = documents_[command.id];
        if (slot) {
            CancelCompaction(*slot);
            RemoveFiles(*slot);
        }
        slot = std::make_unique<Document>();
        Document &taken = *slot;
        taken.id = command.id;
        taken.fd = adopted.fd;
        adopted.fd = -1;
        taken.name = adopted.name;
        taken.serial = nextSerial_++;
        taken.meta = std::move(adopted.parsed);
        taken.generation = taken.meta.generation;
        taken.caption = taken.meta.caption;
        taken.font = taken.meta.font;
        taken.whole = true;
        // What follows the last whole record is torn: new records go in its place.
        taken.end = taken.meta.validEnd;
        taken.textSize = taken.meta.baseSize;
        for (const RecoveryRecord::EditEntry &edit : taken.meta.edits) {
            taken.journalBytes += RecoveryRecord::FrameSize + RecoveryRecord::EditFieldsSize + edit.inserted;
            taken.textSize += edit.SizeChange();
        }
        // Found on a file system gone read-only, it was opened for reading alone.
        if ((::fcntl(taken.fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
            Fail(taken, EROFS);
            break;
        }
        if (!EnsureFolder() || ::ftruncate(taken.fd, off_t(taken.end)) != 0) {
            Fail(taken, errno);
            break;
        }
        taken.dirty = true;
        MaybeCompact(taken);
        break;
    }
    case Command::Kind::Discard:
        if (!document)
            break;
        CancelCompaction(*document);
        RemoveFiles(*document);
        documents_.erase(found);
        break;
    case Command::Kind::DiscardAll:
        for (auto &entry : documents_) {
            CancelCompaction(*entry.second);
            RemoveFiles(*entry.second);
        }
        documents_.clear();
        break;
    case Command::Kind::Overflow:
        if (!document)
            break;
        document->stop = Document::Stop::Overflowed;
        document->snapshotAsked = false;
        document->held.clear();
        if (!overflowReported_ && listener_.overflowed) {
            overflowReported_ = true;
            try {
                listener_.overflowed(RecoveryFolder::Path());
            } catch (...) {
            }
        }
        break;
    case Command::Kind::Flush:
        break;
    }
}
