#pragma once

#include "platform/core/watch/FileVersion.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

/**
 * Whether a file still holds the bytes of a known version. Size and times
 * decide first; only a file that may be the same (same size, other times or
 * inode: touch, a rewrite with the same bytes, chmod, a copy renamed over it)
 * is read and its digest compared. May block on a file system that does not
 * answer: Compare in a child process (InChild) off the user-interface thread.
 */
namespace FileComparison {

enum class Verdict { Same, Changed, Missing };

struct Outcome
{
    Verdict verdict = Verdict::Same;
    /** The file as it stands now; its digest when it had to be read. */
    FileVersion now;
};

/**
 * A file that cannot be examined (a folder we may not enter, a read refused)
 * counts as the same. System calls and allocations only.
 */
Outcome Compare(const QByteArray &path, const FileVersion &known);

/**
 * Compare in a child process (ForkedCall), after the test's stall; waits for
 * it on the calling thread. Nothing when no child could be made: try later.
 */
std::optional<Outcome> InChild(const QString &path, const FileVersion &known);

/**
 * For tests: runs at the start of every comparison, and of a save's check
 * and its write (Stall), on their threads. A stall that does not return
 * stands in for a network mount that does not answer.
 */
void SetStall(std::function<void(const QString &path)> stall);

/** Runs the test's stall, where a save is about to touch the file system. */
void Stall(const QString &path);

} // namespace FileComparison
