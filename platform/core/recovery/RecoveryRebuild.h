#pragma once

#include "platform/core/memo/MemoModel.h"
#include "platform/core/recovery/RecoveryRecord.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

/**
 * Makes a document's text from one generation file: its base (a snapshot
 * of its own, or the file it was loaded from) with its changes replayed
 * over it. The base is read once from start to end and checked against the
 * digest it was recorded with, so a text is never made from a base that
 * changed: a file rewritten by another program, or a snapshot cut short.
 * Nothing here throws: a failure, a lack of memory included, is an outcome.
 */
namespace RecoveryRebuild {

enum class Outcome {
    Done,
    BaseChanged,    ///< the base file was read and holds another text
    BaseUnreadable, ///< the base file cannot be opened or read now (missing, refused, a failed read)
    Broken,         ///< the records contradict themselves, or a snapshot does not match its digest
    TooLarge,       ///< the text would be more than the text area holds
    NoMemory,       ///< the memory for the text could not be had
    ReadFailed,     ///< the records themselves could not be read
    WriteFailed,
};

/** Where the text goes, in order. */
class Sink
{
public:
    virtual ~Sink() = default;
    virtual bool Write(const char *data, qint64 size) = 0;
};

/** How far a rebuild has got, and the system's reason when a read failed; read from other threads. */
struct Progress
{
    /** Bytes of the base and of the changes read so far (see WorkOf). */
    std::atomic<qint64> bytes{0};
    std::atomic<int> error{0};
};

/**
 * Writes the text after the first editCount changes of parsed into sink.
 * sizeKnown, when given, learns the text's length before the first byte is
 * written; false from it ends the rebuild as TooLarge.
 */
Outcome Materialize(int fd, const RecoveryRecord::ParsedFile &parsed, size_t editCount, Sink &sink,
                    const std::function<bool(qint64 size)> &sizeKnown = {}, Progress *progress = nullptr);

/** The whole text of parsed in memory, at most capacity bytes; empty with outcome set when it cannot be made. */
QByteArray Text(int fd, const RecoveryRecord::ParsedFile &parsed, Outcome &outcome, Progress *progress = nullptr,
                qint64 capacity = MemoModel::Capacity);

/** What a rebuild reads in all, in Progress's bytes: the whole base and every change's inserted bytes. */
qint64 WorkOf(const RecoveryRecord::ParsedFile &parsed);

/**
 * Up to most bytes from the start of the text, when the records alone hold
 * them (a base file is never opened for them); empty otherwise. For telling
 * documents apart by their first words, so they are not proved by a digest.
 * Empty too when a Replace All stands among the changes.
 */
QByteArray Beginning(int fd, const RecoveryRecord::ParsedFile &parsed, qsizetype most);

/**
 * For tests: runs before a base file is opened, on the thread that opens
 * it. A stall that does not return stands in for a network mount that does
 * not answer.
 */
void SetStall(std::function<void(const QString &path)> stall);

} // namespace RecoveryRebuild
