#pragma once

#include <QString>
#include <QtGlobal>

/**
 * What stat() says of a file: enough to tell, without reading it, that it
 * is still the version we know. A file replaced by a rename has another
 * inode; an in-place write moves its modification time; chmod and chown move
 * only the change time.
 */
struct FileStamp
{
    enum class Kind { Regular, Missing, Other, Unknown };

    Kind kind = Kind::Unknown;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    /** When the stamp was taken, by the same clock as the file's times. */
    qint64 takenNs = 0;

    /**
     * Follows a symbolic link, as a save does. Missing: no such file (or
     * folder). The path encoded: system calls only, for a child process.
     */
    static FileStamp Of(const QByteArray &path);
    static FileStamp OfDescriptor(int fd);

    /** The same device and inode: the same file, whatever path leads to it. */
    bool SameFile(const FileStamp &other) const;

    /** The same inode with the same size and times. */
    bool SameVersion(const FileStamp &other) const;

    /**
     * Whether the same stamp later proves the same bytes. A file's times
     * move in ticks of the kernel's coarse clock (and a file server's clock
     * may be behind ours): a write soon after the stamp was taken may leave
     * every time as it was, so a file changed shortly before its stamp is
     * compared by its bytes.
     */
    bool Trusted() const;
};

/** One version of a file: its stamp and, once it has been read, its bytes' digest. */
struct FileVersion
{
    FileStamp stamp;
    bool digestKnown = false;
    quint64 digest = 0;
    /** Where its first NUL byte is, or -1; known with the digest. */
    qint64 firstNul = -1;

    /** Reads the whole file: digest and first NUL of a version that stayed put while it was read. */
    static FileVersion Read(const QByteArray &path);

    /**
     * The version of the bytes just read whole from fd, whose stamp was
     * before when the read began: their digest, when the file stayed put
     * while they were read (its stamp then, and the bytes all of it), else
     * the stamp from before alone, so that the next comparison counts the
     * file as changed. No second read.
     */
    static FileVersion OfBytesRead(const FileStamp &before, int fd, const QByteArray &bytes);
};
