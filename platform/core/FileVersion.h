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

    /** Follows a symbolic link, as a save does. Missing: no such file (or folder). */
    static FileStamp Of(const QString &path);
    static FileStamp OfDescriptor(int fd);

    /** The same inode with the same size and times: surely the same bytes. */
    bool SameVersion(const FileStamp &other) const;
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
    static FileVersion Read(const QString &path);
};
