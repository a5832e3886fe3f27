#pragma once

#include "platform/core/watch/FileVersion.h"

#include <QString>

#include <functional>

/**
 * Whether a file still holds the bytes of a known version. Size and times
 * decide first; only a file that may be the same (same size, other times or
 * inode: touch, a rewrite with the same bytes, chmod, a copy renamed over it)
 * is read and its digest compared. May block on a file system that does not
 * answer: run it off the user-interface thread.
 */
namespace FileComparison {

enum class Verdict { Same, Changed, Missing };

struct Outcome
{
    Verdict verdict = Verdict::Same;
    /** The file as it stands now; its digest when it had to be read. */
    FileVersion now;
};

/** A file that cannot be examined (a folder we may not enter, a read refused) counts as the same. */
Outcome Compare(const QString &path, const FileVersion &known);

/**
 * The version we have just loaded or saved, with its digest, when the file
 * still has the stamp we took then; else that stamp alone, without a digest,
 * so that the next comparison counts the file as changed.
 */
FileVersion Establish(const QString &path, const FileStamp &expected);

/**
 * For tests: runs at the start of every comparison, on its thread. A stall
 * that does not return stands in for a network mount that does not answer.
 */
void SetStall(std::function<void(const QString &path)> stall);

} // namespace FileComparison
