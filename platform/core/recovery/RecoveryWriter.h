#pragma once

#include "platform/core/recovery/RecoveryRecord.h"

#include <QByteArray>
#include <QString>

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
 * once and forced to the disk (fdatasync) within a fraction of a second, so
 * that a key never waits on the disk and a slow or hung disk never stops
 * the program. What it cannot take yet stays queued up to a bound; past it
 * the document's records stop until a fresh snapshot is handed over.
 *
 * Each document has one generation file at a time, locked while this
 * program runs (flock), so that another program tells live records from
 * those of a program that is gone. Compaction writes the text anew as the
 * next generation, on a thread of its own, from the records themselves:
 * nothing of the shown text is copied for it.
 */
class RecoveryWriter
{
public:
    /** Where a document's records start from. */
    struct Base
    {
        enum class Kind { Text, File } kind = Kind::Text;
        /** Kind::Text: the text itself (shared, not copied). */
        QByteArray text;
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
    void Edit(const QString &id, quint64 sequence, qint64 position, qint64 removed, const QByteArray &inserted);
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

    /** The bound of the queue, in bytes (tests make it small). */
    static qint64 QueueBound;
    /** How long a written change may wait for its fdatasync, in milliseconds. */
    static int SyncDelayMs;

private:
    struct Command;
    struct Document;
    struct Compaction;

    void Enqueue(Command &&command);
    void Run();
    void Process(Command &command);
    void SyncDue(bool force);
    bool EnsureFolder();
    void StartDocument(Document &document, const QString &caption, const QByteArray &font, Base &&base);
    void AppendEdit(Document &document, quint64 sequence, qint64 position, qint64 removed,
                    const QByteArray &inserted);
    bool Append(Document &document, RecoveryRecord::Type type, const QByteArray &fields,
                const char *bulk = nullptr, qsizetype bulkSize = 0);
    void Fail(Document &document, int error);
    void RemoveFiles(Document &document);
    void MaybeCompact(Document &document);
    void FinishCompaction(Document &document);
    void CancelCompaction(Document &document);
    void RetryBroken();
    int CreateFile(const QString &name);

    Listener listener_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable flushed_;
    std::deque<Command> queue_;
    qint64 queuedBytes_ = 0;
    bool stopping_ = false;
    quint64 flushAsked_ = 0;
    quint64 flushDone_ = 0;
    quint64 flushWaiting_ = 0; // the writer thread's: asked, waiting for compactions
    std::map<QString, bool> overflowing_; // by document, under mutex_

    // The writer thread's own.
    std::map<QString, std::unique_ptr<Document>> documents_;
    int folderFd_ = -1;
    bool folderSyncDue_ = false;
    bool failureReported_ = false;
    bool overflowReported_ = false;
    qint64 syncDueMs_ = -1;
    qint64 retryDueMs_ = -1;
    qint64 retryDelayMs_ = 2000;
    std::thread thread_;
};
