#pragma once

#include <QByteArray>
#include <QString>

/**
 * Replaces the whole content of a file with the given bytes so that a
 * failure never leaves the old file cut or half written.
 *
 * The bytes go into a new temporary file beside the target, are flushed to
 * disk and then renamed over the target. The temporary is unnamed until just
 * before the rename where the file system allows (a killed save leaves
 * nothing), else it has a short name, so no name is too long for it. The
 * target keeps its permission bits (a new file gets 0666 less the umask) and
 * its extended attributes, the POSIX ACL included, as far as they can be
 * carried; a symbolic link is followed, so the file it points to is replaced
 * and the link stays, and one that loops fails with EFCreateError. A target
 * that cannot be opened for writing fails with EFCreateError as a plain
 * create would. Where no temporary can be made (a folder the user may not
 * write, a device such as /dev/full), and where a rename would change the
 * file for others (it has further hard links, or an owner or group the user
 * cannot give the temporary), the target is written in place instead; a
 * regular file is then not cut before room for the new bytes is reserved, so
 * a full disk or a size limit still leaves it untouched. A pipe, socket or
 * device is written without blocking: what it does not take within a short
 * grace period fails the write.
 *
 * Throws EFCreateError when the file cannot be created, EWriteError when
 * anything after the create fails; no temporary is left behind.
 */
void writeFileAtomically(const QString &fileName, const QByteArray &bytes);
