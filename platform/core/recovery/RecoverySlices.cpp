#include "platform/core/recovery/RecoverySlices.h"

#include <algorithm>
#include <cstring>

RecoverySlices::RecoverySlices(const MemoBuffer &buffer)
    : buffer_(buffer)
    , size_(buffer.Size())
    , left_(buffer.Size())
{
    if (size_ > 0)
        runs_.push_back({0, size_, QByteArray()});
}

void RecoverySlices::Changed(qint64 position, const QByteArray &removed, qint64 inserted)
{
    const qint64 removedEnd = position + removed.size();
    const qint64 shift = inserted - removed.size();
    // Live runs lie in the live text in order: only those at or after the
    // change move, and only those across it are cut.
    std::deque<Run> runs;
    for (Run &run : runs_) {
        const qint64 end = run.from + run.length;
        if (!run.Live() || end <= position) {
            runs.push_back(std::move(run));
            continue;
        }
        if (run.from >= removedEnd) {
            run.from += shift;
            runs.push_back(std::move(run));
            continue;
        }
        if (run.from < position)
            runs.push_back({run.from, position - run.from, QByteArray()});
        const qint64 goneFrom = std::max(run.from, position);
        const qint64 goneEnd = std::min(end, removedEnd);
        if (goneEnd > goneFrom) {
            // The removed bytes are shared, not copied: the run takes them by offset.
            QByteArray held = removed;
            runs.push_back({goneFrom - position, goneEnd - goneFrom, std::move(held)});
        }
        if (end > removedEnd)
            runs.push_back({std::max(run.from, removedEnd) + shift, end - std::max(run.from, removedEnd), QByteArray()});
    }
    runs_.swap(runs);
}

QByteArray RecoverySlices::Next(qint64 most)
{
    const qint64 take = std::min(most, left_);
    QByteArray slice(qsizetype(take), Qt::Uninitialized);
    char *out = slice.data();
    qint64 wanted = take;
    while (wanted > 0) {
        Run &run = runs_.front();
        const qint64 part = std::min(wanted, run.length);
        if (run.Live())
            buffer_.Read(qsizetype(run.from), qsizetype(part), out);
        else
            std::memcpy(out, run.held.constData() + run.from, size_t(part));
        out += part;
        wanted -= part;
        run.from += part;
        run.length -= part;
        if (run.length == 0)
            runs_.pop_front();
    }
    left_ -= take;
    return slice;
}
