#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

/**
 * Permission cases prove nothing as root, which ignores permission bits, and
 * tests run as root in CI. These helpers run the case in a forked child that
 * has dropped to the unprivileged user "nobody" (or, when the tests already
 * run unprivileged, in a plain forked child).
 */
namespace UnprivilegedChild {

/** The user and group ids the child runs as. */
unsigned userId();
unsigned groupId();

/**
 * Runs work in the child and returns what it returned. A failure to fork or
 * to drop privileges, or a child that dies, is returned as a text starting
 * with "child failed:", so the test's comparison fails and says why.
 * The child must not touch widgets: only files and core logic.
 */
QByteArray run(const std::function<QByteArray()> &work);

/** Hands a file or folder to the child's user, so the child may use its own permission bits. */
void giveToChild(const QString &path);

} // namespace UnprivilegedChild
