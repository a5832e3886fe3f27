#pragma once

#include <QByteArray>

#include <functional>

/**
 * Runs work in a forked child of the same user, so that a case which would
 * kill or hang the program kills or hangs only the child. The child gets a
 * deadline: past it, it is killed and the case reported as blocked.
 */
namespace WatchedChild {

/**
 * What the child returned, or a text naming what went wrong:
 * "child killed by signal N", "child blocked past the deadline",
 * "child exited with status N", "child failed: ...".
 * The child must not touch widgets: only files, pipes and core logic.
 */
QByteArray run(const std::function<QByteArray()> &work, int deadlineMs = 30000);

} // namespace WatchedChild
