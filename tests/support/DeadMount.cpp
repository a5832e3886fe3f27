#include "DeadMount.h"

#include "platform/core/watch/FileComparison.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>

DeadMount::DeadMount()
{
    FileComparison::SetStall([state = state_](const QString &) {
        std::unique_lock<std::mutex> lock(state->mutex);
        if (state->open)
            return;
        ++state->stalled;
        state->released.wait(lock, [&] { return state->open; });
    });
}

DeadMount::~DeadMount()
{
    Release();
}

void DeadMount::Release()
{
    FileComparison::SetStall(nullptr);
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->open = true;
    state_->released.notify_all();
}

int DeadMount::stalled() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->stalled;
}

int longestStallMs(const std::function<void()> &action, int watchMs)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    ticker.start(20);
    action();
    if (watchMs > 0)
        QTest::qWait(watchMs);
    longest = std::max(longest, clock.elapsed() - last);
    return int(longest);
}
