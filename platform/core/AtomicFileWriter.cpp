#include "platform/core/AtomicFileWriter.h"

#include "platform/core/Exceptions.h"
#include "platform/core/ExpandFileName.h"
#include "platform/core/FileDescriptor.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/** Closes a descriptor and removes the temporary file unless released. */
class TemporaryFile
{
public:
    TemporaryFile(int fd, QByteArray path)
        : file_(fd)
        , path_(std::move(path))
    {
    }
    ~TemporaryFile()
    {
        if (!path_.isEmpty())
            ::unlink(path_.constData());
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    int fd() const { return file_.get(); }
    const QByteArray &path() const { return path_; }

    /** Closes the descriptor; false when the close reports a failure. */
    bool close() { return file_.close(); }
    /** The file has been renamed into place: nothing left to remove. */
    void keep() { path_.clear(); }

private:
    FileDescriptor file_;
    QByteArray path_;
};

QByteArray directoryOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray baseNameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

/**
 * Follows symbolic links to the file that is to be replaced. A dangling
 * link yields the path it points to, so the save creates that file.
 */
QByteArray followLinks(QByteArray path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.constData(), target.data(), target.size());
        if (length <= 0 || length >= target.size())
            return path;
        target.truncate(int(length));
        path = target.startsWith('/') ? target : directoryOf(path) + '/' + target;
    }
    return path;
}

mode_t modeForNewFile()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

/** True when a failure of posix_fallocate means there is no room for the bytes. */
bool isLackOfRoom(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

/**
 * The last resort when no temporary can be made. A regular file is not cut
 * first: the room for the new bytes is reserved while the old ones are still
 * there, so a full disk or a size limit fails with the file untouched.
 */
void writeInPlace(const QString &fileName, const QByteArray &path, const QByteArray &bytes)
{
    // O_NONBLOCK keeps a FIFO without a reader from hanging the open.
    FileDescriptor file(::open(path.constData(),
                           O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
    if (file.get() < 0)
        throw EFCreateError(fileName, errno);
    struct stat status;
    if (::fstat(file.get(), &status) != 0)
        throw EWriteError();

    if (!S_ISREG(status.st_mode)) {
        const int flags = ::fcntl(file.get(), F_GETFL);
        if (flags >= 0)
            ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
        if (!writeAll(file.get(), bytes))
            throw EWriteError();
    } else {
        if (!bytes.isEmpty()) {
            int error;
            while ((error = ::posix_fallocate(file.get(), 0, off_t(bytes.size()))) == EINTR) {
            }
            // Other failures (a file system that cannot reserve) leave only
            // the plain write, which is no worse than not reserving.
            if (isLackOfRoom(error))
                throw EWriteError();
        }
        if (!writeAll(file.get(), bytes))
            throw EWriteError();
        if (::ftruncate(file.get(), off_t(bytes.size())) != 0)
            throw EWriteError();
        if (::fsync(file.get()) != 0)
            throw EWriteError();
    }
    if (!file.close())
        throw EWriteError();
}

/**
 * Writes the bytes to a temporary beside the target and renames it over the
 * target. False when that cannot be done without changing what the file is
 * to others: no temporary can be made, or its owner and group cannot be
 * those of the file being replaced.
 */
bool replaceThroughTemporary(const QByteArray &target, const struct stat *existing,
                             const QByteArray &bytes)
{
    QByteArray pattern = directoryOf(target) + "/." + baseNameOf(target) + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    TemporaryFile temporary(fd, pattern);

    // Only root may give a file away: a file of another owner, or of a group
    // we are not in, would change hands through the rename.
    if (existing && ::fchown(fd, existing->st_uid, existing->st_gid) != 0)
        return false;
    const mode_t mode = existing ? (existing->st_mode & 07777) : modeForNewFile();
    if (::fchmod(fd, mode) != 0)
        throw EWriteError();
    if (!writeAll(fd, bytes))
        throw EWriteError();
    if (::fsync(fd) != 0)
        throw EWriteError();
    if (!temporary.close())
        throw EWriteError();
    if (::rename(temporary.path().constData(), target.constData()) != 0)
        throw EWriteError();
    temporary.keep();

    // Make the rename itself durable; the data is safe either way.
    FileDescriptor folder(::open(directoryOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
    return true;
}

} // namespace

void writeFileAtomically(const QString &fileName, const QByteArray &bytes)
{
    const QByteArray target = followLinks(QFile::encodeName(expandFileName(fileName)));

    struct stat existing;
    const bool exists = ::stat(target.constData(), &existing) == 0;
    // A device or pipe is written, never replaced.
    if (exists && !S_ISREG(existing.st_mode)) {
        writeInPlace(fileName, target, bytes);
        return;
    }
    if (exists) {
        // The rename would get around a read-only file: ask first.
        FileDescriptor probe(::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (probe.get() < 0)
            throw EFCreateError(fileName, errno);
    }
    // A file with other hard links would keep the old content under them.
    const bool hardLinked = exists && existing.st_nlink > 1;
    if (hardLinked || !replaceThroughTemporary(target, exists ? &existing : nullptr, bytes))
        writeInPlace(fileName, target, bytes);
}
