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

/** How a replaceFile ended; it throws nothing, so that it may run in a child process (ForkedCall). */
struct SaveOutcome
{
    enum class Kind { Done, CreateFailed, WriteFailed, Cancelled, NotReplaced };
    Kind kind = Kind::Done;
    /** errno of the failed create. */
    int error = 0;
};

/** What a save that may be called off asks and tells as it goes. */
class SaveGate
{
public:
    virtual ~SaveGate() = default;
    /** Polled between pieces of the new bytes: true when they are no longer wanted. */
    virtual bool Stopped() = 0;
    /** Asked once, just before the old content starts to go; false calls the save off there. */
    virtual bool Commit() = 0;
    virtual void Wrote(qint64 bytes) = 0;
};

/** The path replaceFile wants for a file name: expanded and encoded. */
QByteArray saveTarget(const QString &fileName);

/**
 * writeFileAtomically without exceptions, messages or locks (system calls and
 * allocations only): for a child process. A cancel is honoured up to the
 * rename (or the first byte written in place); the old file then stays as
 * it was and no temporary is left behind.
 */
SaveOutcome replaceFile(const QByteArray &path, const QByteArray &bytes, SaveGate *gate);

/** Raises the failure an outcome names, as writeFileAtomically would; nothing for Done or Cancelled. */
void throwSaveFailure(const QString &fileName, const SaveOutcome &outcome);
