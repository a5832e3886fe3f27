#pragma once

// What the recovery writer's files share: its documents, commands and
// compactions, and the few helpers that write records. Not for use outside
// the writer.

#include "platform/core/recovery/RecoveryDigest.h"
#include "platform/core/recovery/RecoveryRebuild.h"
#include "platform/core/recovery/RecoveryRecord.h"
#include "platform/core/recovery/RecoveryWriter.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

namespace RecoveryWriterParts {

/**
 * Records are written anew once their journal outgrows their base, or the
 * whole file outgrows twice the text it gives, by more than this (and never
 * for less).
 */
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

/** A Font record's fields. */
QByteArray fontFields(const QByteArray &font);

/** errno for what an exception says: ENOMEM for a failed allocation. */
int errorOf(std::exception_ptr failure);

/**
 * The one writer of a snapshot, whatever it is made from (a text handed
 * over whole or in slices, or a compaction's replay of the records): its
 * bytes as chunk records, digested as they go, then its end record.
 */
class SnapshotWriter : public RecoveryRebuild::Sink
{
public:
    /** Writes at end (which moves on), noting each chunk in meta; cancel, when given, stops it. */
    SnapshotWriter(int fd, qint64 &end, RecoveryRecord::ParsedFile &meta, const std::atomic<bool> *cancel = nullptr);

    /** The next bytes of the text; false with errno set when they cannot be written. */
    bool Write(const char *data, qint64 size) override;
    /** The end record: the snapshot is whole, and meta's base says so. */
    bool Finish(quint64 sequence);
    /** The bytes taken so far. */
    qint64 Size() const { return digest_.Size(); }

private:
    bool WriteChunk(const char *data, qint64 size);

    int fd_;
    qint64 &end_;
    RecoveryRecord::ParsedFile &meta_;
    const std::atomic<bool> *cancel_;
    QByteArray buffer_;
    qint64 logical_ = 0;
    RecoveryDigest::TextStream digest_;
};

} // namespace RecoveryWriterParts

struct RecoveryWriter::Command
{
    enum class Kind { Begin, Slice, Edit, Font, Adopt, Discard, DiscardAll, Flush, Overflow } kind = Kind::Flush;
    QString id;
    QString caption;
    QByteArray font;
    Base base;
    quint64 sequence = 0;
    qint64 position = 0;
    qint64 removed = 0;
    QByteArray bytes;
    /** Kind::Edit of a Replace All: bytes are its replacements, removed the size change; reverted, its undo. */
    bool replacements = false;
    bool reverted = false;
    std::shared_ptr<Adopted> adopted;
    quint64 ticket = 0;

    /** The change a Kind::Edit records (its time and place in the file still to come). */
    RecoveryRecord::EditEntry Edit() const
    {
        RecoveryRecord::EditEntry edit;
        edit.sequence = sequence;
        edit.replacements = replacements;
        edit.reverted = reverted;
        if (replacements) {
            edit.replacedSizeChange = removed;
        } else {
            edit.position = position;
            edit.removed = removed;
        }
        return edit;
    }

    /** What it adds to the queue: a base handed over whole is not counted. */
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

    /** Its work, on its thread: the new generation's records, its snapshot replayed from the old. */
    void Run(const QString &id, const QString &caption, qint64 lastChange);
};

/** A generation file replaced by a newer one, kept until the newer one is whole and on disk. */
struct RecoveryWriter::Generation
{
    int fd = -1;
    QString name;
    /** The sync round that forces its successor to disk; 0 while none was asked for. */
    quint64 round = 0;
};

struct RecoveryWriter::Document
{
    QString id;
    QString caption;
    QByteArray font;
    /** The generation being written: its descriptor, name, and the serial its syncs are known by. */
    int fd = -1;
    QString name;
    quint64 serial = 0;
    quint32 generation = 0;
    RecoveryRecord::ParsedFile meta;
    qint64 end = 0;
    qint64 journalBytes = 0;
    /** The size of the text the records give. */
    qint64 textSize = 0;
    /** Written since its last sync was asked for. */
    bool dirty = false;
    /** Its base is whole: changes are written after it. */
    bool whole = false;
    /** A base coming in slices: how many bytes are still to come, and what is written as they do. */
    qint64 slicesLeft = 0;
    quint64 slicesSequence = 0;
    std::unique_ptr<RecoveryWriterParts::SnapshotWriter> filling;
    /** What came for it while its base was coming in slices, in order. */
    std::vector<Command> held;
    /** Older generations, until this one is whole and on disk. */
    std::vector<Generation> retired;
    /** Why the records stopped, until a fresh snapshot starts them again. */
    enum class Stop { None, Failed, Overflowed, BaseChanged } stop = Stop::None;
    bool snapshotAsked = false;
    bool Broken() const { return stop != Stop::None; }
    qint64 compactAfterMs = 0;
    std::unique_ptr<Compaction> compaction;
};

