#pragma once

#include "platform/core/recovery/RecoveryRecord.h"
#include "platform/core/recovery/RecoverySync.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

/**
 * Keeps the recovery records of the open documents on disk, on a thread of
 * its own: every change handed to it is written to the operating system at
 * once, and forced to the disk (fdatasync) within a fraction of a second by
 * a thread of its own (RecoverySync), so that neither a key nor the next
 * write ever waits on the disk's sync, and a slow or hung disk never stops
 * the program. What it cannot take yet stays queued up to a bound; past it
 * the document's records stop until a fresh snapshot is handed over.
 *
 * Each document has one generation file at a time, locked while this
 * program runs (flock), so that another program tells live records from
 * those of a program that is gone; the one before stays until the new one
 * is whole and forced to disk. Compaction writes the text anew as the next
 * generation, on a thread of its own, from the records themselves: nothing
 * of the shown text is copied for it.
 *
 * Nothing that fails on its threads (a full disk, a failed sync, no memory,
 * a thread that cannot start) ends the program: that document's records
 * stop, the listener is told once, and they start again from a fresh
 * snapshot once the folder takes writes.
 */
class RecoveryWriter
{
public:
    /** Where a document's records start from. */
    struct Base
    {
        enum class Kind { Text, File, Slices } kind = Kind::Text;
        /**
         * Kind::Text: the text itself, held until it is written: never the
         * text area's own storage, whose next edit would then copy it.
         */
        QByteArray text;
        /** Kind::Slices: the text's size; its bytes follow in Slice() calls, in order. */
        qint64 slicesSize = 0;
        /** Kind::File: the file the text was read from, its text's size and digest. */
        QString path;
        qint64 size = 0;
        quint64 digest = 0;
        /** The change count the base stands at; the next change is sequence + 1. */
        quint64 sequence = 0;
        /** The document's file as its window last read or wrote it (a stamp of kind Unknown: none). */
        FileVersion fileVersion;
    };

    /** Records left by a program that is gone, taken over: the locked descriptor and what it holds. */
    struct Adopted
    {
        int fd = -1;
        QString name;
        RecoveryRecord::ParsedFile parsed;
    };

    /** Calls back on the writer's thread. */
    struct Listener
    {
        /** Records could not be written: the folder and the reason, in the user's words. */
        std::function<void(const QString &folder, const QString &reason)> failed;
        /** The disk does not keep up: the queue reached its bound. */
        std::function<void(const QString &folder)> overflowed;
        /** A document's records stopped and it needs to hand over its text again. */
        std::function<void(const QString &id)> snapshotNeeded;
    };

    explicit RecoveryWriter(Listener listener);
    /** Writes what is queued, then stops; the records stay. */
    ~RecoveryWriter();

    void Begin(const QString &id, const QString &caption, const QByteArray &font, Base base);
    /** The next bytes of a Kind::Slices base; the changes handed over meanwhile follow it. */
    void Slice(const QString &id, const QByteArray &bytes);
    /** inserted is held as it is (shared, not copied) until it is written. */
    void Edit(const QString &id, quint64 sequence, qint64 position, qint64 removed, const QByteArray &inserted);
    /**
     * A Replace All (reverted: its undo), queued as an edit is: its
     * replacements as MemoReplacements::Encode gives them, and the change of
     * the text's size it makes.
     */
    void Replacements(const QString &id, quint64 sequence, const QByteArray &encoded, bool reverted,
                      qint64 sizeChange);
    void SetFont(const QString &id, const QByteArray &font);
    void Adopt(const QString &id, Adopted adopted);
    /** Removes the document's records. */
    void Discard(const QString &id);
    /** Removes every document's records (the program's normal end). */
    void DiscardAll();
    /**
     * Returns once everything queued before it is on disk, or has failed,
     * and no compaction runs; false when timeoutMs (unless negative) ran
     * out first.
     */
    bool Flush(int timeoutMs = -1);

    /** The bytes handed over and not yet taken by the writer's thread. */
    qint64 Backlog() const;

    /**
     * The bound of the bytes waiting in the queue (tests make it small): a
     * disk that keeps the queue past it does not keep up. One change larger
     * than the bound is taken when nothing else waits.
     */
    static qint64 QueueBound;
    /** How long a written change may wait for its fdatasync, in milliseconds. */
    static int SyncDelayMs;

private:
    struct Command;
    struct Document;
    struct Compaction;
    struct Generation;

    bool StartThread();
    void Enqueue(Command &&command);
    void Run();
    bool Turn();
    void Process(Command &command);
    void ProcessGuarded(Command &command);
    // Syncs, on the sync thread.
    void SyncWanted();
    void RequestSync();
    void TakeSyncResults();
    void FinishFlush();
    bool EnsureFolder();
    // A document's generations.
    void StartDocument(Document &document, const QString &caption, const QByteArray &font, Base &&base);
    void TakeSlice(Document &document, const QByteArray &bytes);
    void CompleteGeneration(Document &document);
    void Retire(Document &document);
    void DropRetired(Document &document, bool all);
    void AppendEdit(Document &document, RecoveryRecord::EditEntry edit, const QByteArray &inserted);
    bool Append(Document &document, RecoveryRecord::Type type, const QByteArray &fields,
                const char *bulk = nullptr, qsizetype bulkSize = 0);
    void Fail(Document &document, int error);
    void FailAll(int error);
    void Report(int error);
    void RemoveFiles(Document &document);
    void MaybeCompact(Document &document);
    void FinishCompaction(Document &document);
    void CancelCompaction(Document &document);
    void RetryBroken();
    void AskSnapshot(Document &document);
    int CreateFile(const QString &name);

    Listener listener_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable flushed_;
    std::deque<Command> queue_;
    qint64 queuedBytes_ = 0;
    bool stopping_ = false;
    bool syncFinished_ = false;
    quint64 flushAsked_ = 0;
    quint64 flushDone_ = 0;
    std::map<QString, bool> overflowing_; // by document, under mutex_
    std::atomic<bool> failureReported_{false};
    std::atomic<bool> running_{false};
    qint64 lastStartMs_ = 0; // under mutex_

    // The writer thread's own.
    std::map<QString, std::unique_ptr<Document>> documents_;
    std::unique_ptr<RecoverySync> sync_;
    int folderFd_ = -1;
    bool folderSyncDue_ = false;
    bool overflowReported_ = false;
    quint64 nextSerial_ = 1;
    qint64 syncDueMs_ = -1;
    quint64 syncAsked_ = 0;
    quint64 syncDone_ = 0;
    /** Asked for by Flush: the newest ticket, whether it still needs a sync round, and which. */
    quint64 flushWaiting_ = 0;
    bool flushNeedsRound_ = false;
    quint64 flushRound_ = 0;
    qint64 retryDueMs_ = -1;
    qint64 retryDelayMs_ = 2000;
    std::thread thread_;
};
