#pragma once

#include <QString>
#include <QStringList>

/**
 * The folder of the recovery records: "quillora/recovery" in the user's
 * state folder ($XDG_STATE_HOME, by default ~/.local/state), never beside a
 * document, whose folder may be shared, slow or read-only. It is the user's
 * alone: made with mode 0700 (and set so when found wider), refused when it
 * is a symbolic link or belongs to someone else; its files are made 0600.
 */
namespace RecoveryFolder {

/** Where the records are kept. */
QString Path();

/**
 * The folder opened for openat() (made when missing); -1 with errno set
 * when it cannot be made or opened, or is not safe to use.
 */
int Open();

/** The names of the record files in the folder opened as dirFd. */
QStringList RecordFiles(int dirFd);

/** Whether the records of this program are kept at all (off in some benchmarks). */
bool Enabled();
void SetEnabled(bool enabled);

} // namespace RecoveryFolder
