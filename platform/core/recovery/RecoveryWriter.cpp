// The recovery writer's queue and thread: what the program hands it, and
// the loop that takes it in turn.

#include "platform/core/recovery/RecoveryWriter.h"
#include "platform/core/recovery/RecoveryWriterParts.h"

#include "platform/core/recovery/RecoveryFolder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

using RecoveryRecord::ParsedFile;
using RecoveryRecord::Type;
using namespace RecoveryWriterParts;

qint64 RecoveryWriter::QueueBound = qint64(256) << 20;
int RecoveryWriter::SyncDelayMs = 200;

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

void RecoveryWriter::Replacements(const QString &id, quint64 sequence, const QByteArray &encoded, bool reverted)
{
    // Queued and bounded as an edit is.
    Command command;
    command.kind = Command::Kind::Edit;
    command.id = id;
    command.sequence = sequence;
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
        if (found != documents_.end() && !found->second->Broken() && found->second->fd >= 0) {
            RecoveryRecord::EditEntry edit;
            edit.sequence = command.sequence;
            edit.position = command.position;
            edit.removed = command.removed;
            edit.replacements = command.replacements;
            edit.reverted = command.reverted;
            AppendEdit(*found->second, edit, command.bytes);
        }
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
