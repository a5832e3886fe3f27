#pragma once

#include "platform/core/recovery/RecoveryRecord.h"

#include <QByteArray>

#include <functional>
#include <memory>

/**
 * Makes a document's text from one generation file: its base (a snapshot
 * of its own, or the file it was loaded from) with its changes replayed
 * over it. The base is read once from start to end and checked against the
 * digest it was recorded with, so a text is never made from a base that
 * changed: a file rewritten by another program, or a snapshot cut short.
 */
namespace RecoveryRebuild {

enum class Outcome {
    Done,
    BaseChanged, ///< the base file is gone or holds another text
    Broken,      ///< the records contradict themselves, or a snapshot does not match its digest
    ReadFailed,
    WriteFailed,
};

/** Where the text goes, in order. */
class Sink
{
public:
    virtual ~Sink() = default;
    virtual bool Write(const char *data, qint64 size) = 0;
};

/**
 * Writes the text after the first editCount changes of parsed into sink;
 * size is its length, known before the first byte is written.
 */
Outcome Materialize(int fd, const RecoveryRecord::ParsedFile &parsed, size_t editCount, Sink &sink,
                    const std::function<void(qint64 size)> &sizeKnown = {});

/** The whole text of parsed in memory; empty with outcome set when it cannot be made. */
QByteArray Text(int fd, const RecoveryRecord::ParsedFile &parsed, Outcome &outcome);

} // namespace RecoveryRebuild
