#pragma once

// What the recovery writer's files share: its documents, commands and
// compactions, and the few helpers that write records. Not for use outside
// the writer.

#include "platform/core/recovery/RecoveryRebuild.h"
#include "platform/core/recovery/RecoveryRecord.h"
#include "platform/core/recovery/RecoveryWriter.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

namespace RecoveryWriterParts {

/** A journal this much larger than its base is written anew (and never for less). */
inline constexpr qint64 compactionFloor = qint64(4) << 20;
inline constexpr qint64 compactionRetryMs = 30000;
inline constexpr qint64 retryMostMs = 300000;

qint64 nowMs();

/** "<id>.<generation>.qrec" */
QString fileName(const QString &id, quint32 generation);

/** Appends one record at end, which moves past it; false with errno set when it cannot. */
bool writeRecord(int fd, qint64 &end, RecoveryRecord::Type type, const QByteArray &fields, const char *bulk,
                 qsizetype bulkSize);

/** fdatasync, going on after interruptions. */
bool syncData(int fd);

/** Writes a whole snapshot of text at end: its chunks and its end record, described in meta. */
bool writeSnapshot(int fd, qint64 &end, const QByteArray &text, quint64 sequence, RecoveryRecord::ParsedFile &meta);

/** A Font record's fields. */
QByteArray fontFields(const QByteArray &font);

} // namespace RecoveryWriterParts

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
    /** Kind::Edit of a Replace All: bytes are its replacements; reverted, its undo. */
    bool replacements = false;
    bool reverted = false;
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
    RecoveryRecord::ParsedFile source;
    size_t editCount = 0;
    int sourceFd = -1;
    int fd = -1;
    QString name;
    quint32 generation = 0;
    QByteArray font;
    qint64 end = 0;
    RecoveryRecord::ParsedFile result;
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
    RecoveryRecord::ParsedFile meta;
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

