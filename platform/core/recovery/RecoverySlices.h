#pragma once

#include "platform/core/memo/MemoBuffer.h"

#include <QByteArray>

#include <deque>

/**
 * The text area's text as it stood at one change, taken a slice at a time
 * while the text goes on changing, so that the records can start from the
 * shown text without a copy of it in one go: neither the text's storage is
 * shared (its next edit would copy it whole) nor its gap moved. What is
 * still to take is kept as places in the live text; a later change that
 * removes some of them leaves their bytes in the removed bytes it reports
 * (shared with the undo history), and the slices take them from there.
 */
class RecoverySlices
{
public:
    /** The text of buffer as it stands now; the buffer must outlive this. */
    explicit RecoverySlices(const MemoBuffer &buffer);

    /** The whole snapshot's size, and how much of it is still to take. */
    qint64 Size() const { return size_; }
    qint64 Left() const { return left_; }

    /**
     * The text changed since: at position, removed (the bytes it held, as
     * reported with the change) gave way to inserted bytes.
     */
    void Changed(qint64 position, const QByteArray &removed, qint64 inserted);

    /** The next at most most bytes of the snapshot, in order. */
    QByteArray Next(qint64 most);

private:
    /** A run of the snapshot still to take: in the live text at from, or in held from there. */
    struct Run
    {
        qint64 from = 0;
        qint64 length = 0;
        /** Bytes a change removed from the live text; null for a run still in it. */
        QByteArray held;
        bool Live() const { return held.isNull(); }
    };

    const MemoBuffer &buffer_;
    std::deque<Run> runs_;
    qint64 size_ = 0;
    qint64 left_ = 0;
};
