#include "platform/core/files/AtomicFileWriter.h"

#include "platform/core/errors/Exceptions.h"
#include "platform/core/files/ExpandFileName.h"
#include "platform/core/files/FileDescriptor.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QList>

#include <algorithm>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

/**
 * The new content's file beside the target until it is renamed into place.
 * Where the file system allows, it has no name at all until just before the
 * rename, so a save killed while writing leaves nothing behind; otherwise it
 * has a short name, so that no file name is too long to be replaced this way.
 * A named temporary is removed again unless kept.
 */
class TemporaryFile
{
public:
    /** A temporary in the folder, or none (fd() < 0) when the folder takes no new file. */
    explicit TemporaryFile(const QByteArray &folder)
        : folder_(folder)
        , file_(open(folder, path_))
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

    /**
     * Gives an unnamed temporary its short name, at the last moment before
     * the rename; false when that fails.
     */
    bool name()
    {
        if (!path_.isEmpty())
            return true;
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(file_.get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray candidate = folder_ + "/.~" + randomLetters(6);
            int linked = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, candidate.constData(), AT_SYMLINK_FOLLOW);
            // Without /proc only a privileged process may link a descriptor.
            if (linked != 0 && errno == ENOENT)
                linked = ::linkat(file_.get(), "", AT_FDCWD, candidate.constData(), AT_EMPTY_PATH);
            if (linked == 0) {
                path_ = candidate;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    /** Closes the descriptor; false when the close reports a failure. */
    bool close() { return file_.close(); }
    /** Renames the named temporary over the target; it is then no longer removed. */
    bool renameTo(const QByteArray &target)
    {
        if (::rename(path_.constData(), target.constData()) != 0)
            return false;
        path_.clear();
        return true;
    }

private:
    /** An unnamed file where the file system has them, else a short-named one (path set). */
    static int open(const QByteArray &folder, QByteArray &path)
    {
#ifdef O_TMPFILE
        const int unnamed = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (unnamed >= 0)
            return unnamed;
#endif
        QByteArray pattern = folder + "/.~XXXXXX";
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0)
            path = pattern;
        return fd;
    }

    /** From the kernel itself: a write may run in a child process (ForkedCall), which calls on nothing else. */
    static QByteArray randomLetters(int count)
    {
        static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        unsigned char noise[16] = {};
        if (::getrandom(noise, sizeof noise, GRND_NONBLOCK) < 0) {
            const quint64 fallback = quint64(::getpid()) * 0x9E3779B97F4A7C15ull ^ quint64(std::time(nullptr));
            std::memcpy(noise, &fallback, sizeof fallback);
        }
        QByteArray result(count, Qt::Uninitialized);
        for (int i = 0; i < count; ++i)
            result[i] = letters[noise[i % sizeof noise] % (sizeof letters - 1)];
        return result;
    }

    QByteArray folder_;
    QByteArray path_; // empty while unnamed, and once renamed
    FileDescriptor file_;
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

/** The bytes go out in pieces this size, so that progress is seen and a cancel is not long in coming. */
constexpr qsizetype pieceSize = qsizetype(4) << 20;

/**
 * Writes all of bytes. A pipe, socket or device is never waited on for
 * long: whatever it cannot take at once or within the grace period fails
 * the write, so a reader that never reads cannot freeze the program.
 * False also when the gate calls the write off between pieces.
 */
bool writeAll(int fd, const QByteArray &bytes, SaveGate *gate, bool mayStop)
{
    constexpr int graceMs = 2000;
    const QDeadlineTimer deadline(graceMs);
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        if (mayStop && gate && gate->Stopped())
            return false;
        const ssize_t written = ::write(fd, data, size_t(std::min(left, pieceSize)));
        if (written > 0) {
            data += written;
            left -= written;
            if (gate)
                gate->Wrote(bytes.size() - left);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        const qint64 remaining = deadline.remainingTime();
        if (remaining <= 0)
            return false;
        struct pollfd ready = {fd, POLLOUT, 0};
        if (::poll(&ready, 1, int(remaining)) < 0 && errno != EINTR)
            return false;
    }
    return true;
}

/** The names of a file's extended attributes; empty when it has none or they cannot be listed. */
QList<QByteArray> attributeNames(int fd)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size <= 0)
            return {};
        QByteArray names(size, '\0');
        const ssize_t got = ::flistxattr(fd, names.data(), size_t(names.size()));
        if (got < 0 && errno == ERANGE)
            continue; // grew in between
        if (got < 0)
            return {};
        names.truncate(got);
        QList<QByteArray> list = names.split('\0');
        list.removeAll(QByteArray());
        return list;
    }
    return {};
}

/**
 * Gives the new file the old one's extended attributes, its POSIX ACL
 * included, so a file shared by an ACL stays shared. What the new file got
 * from the folder and the old one lacked (a default ACL) is taken off again.
 * An attribute that cannot be carried is left behind: the save goes on.
 */
void carryExtendedAttributes(int from, int to)
{
    const QList<QByteArray> names = attributeNames(from);
    for (const QByteArray &name : attributeNames(to)) {
        if (!names.contains(name))
            ::fremovexattr(to, name.constData());
    }
    for (const QByteArray &name : names) {
        const ssize_t size = ::fgetxattr(from, name.constData(), nullptr, 0);
        if (size < 0)
            continue;
        QByteArray value(size, '\0');
        const ssize_t got = ::fgetxattr(from, name.constData(), value.data(), size_t(value.size()));
        if (got < 0)
            continue;
        ::fsetxattr(to, name.constData(), value.constData(), size_t(got), 0);
    }
}

/** True when a failure of posix_fallocate means there is no room for the bytes. */
bool isLackOfRoom(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

SaveOutcome createFailed(int error)
{
    return {SaveOutcome::Kind::CreateFailed, error};
}

SaveOutcome writeFailed()
{
    return {SaveOutcome::Kind::WriteFailed, 0};
}

/** The gate's word before the first byte that cannot be taken back. */
bool mayCommit(SaveGate *gate)
{
    return !gate || gate->Commit();
}

/**
 * The last resort when no temporary can be made. A regular file is not cut
 * first: the room for the new bytes is reserved while the old ones are still
 * there, so a full disk or a size limit fails with the file untouched.
 */
SaveOutcome writeInPlace(const QByteArray &path, const QByteArray &bytes, SaveGate *gate)
{
    // O_NONBLOCK keeps a FIFO without a reader from hanging the open.
    FileDescriptor file(::open(path.constData(),
                           O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
    if (file.get() < 0)
        return createFailed(errno);
    struct stat status;
    if (::fstat(file.get(), &status) != 0)
        return writeFailed();

    if (!S_ISREG(status.st_mode)) {
        if (!mayCommit(gate))
            return {SaveOutcome::Kind::Cancelled, 0};
        if (!writeAll(file.get(), bytes, gate, false))
            return writeFailed();
    } else {
        if (!bytes.isEmpty()) {
            int error;
            while ((error = ::posix_fallocate(file.get(), 0, off_t(bytes.size()))) == EINTR) {
            }
            // Other failures (a file system that cannot reserve) leave only
            // the plain write, which is no worse than not reserving.
            if (isLackOfRoom(error))
                return writeFailed();
        }
        // From here on the old bytes go: no cancel once this is said.
        if (!mayCommit(gate))
            return {SaveOutcome::Kind::Cancelled, 0};
        if (!writeAll(file.get(), bytes, gate, false))
            return writeFailed();
        if (::ftruncate(file.get(), off_t(bytes.size())) != 0)
            return writeFailed();
        if (::fsync(file.get()) != 0)
            return writeFailed();
    }
    if (!file.close())
        return writeFailed();
    return {};
}

/**
 * Writes the bytes to a temporary beside the target and renames it over the
 * target. NotReplaced when that cannot be done without changing what the
 * file is to others: no temporary can be made, or its owner and group cannot
 * be those of the file being replaced.
 */
SaveOutcome replaceThroughTemporary(const QByteArray &target, const struct stat *existing, int existingFd,
                                    const QByteArray &bytes, SaveGate *gate)
{
    TemporaryFile temporary(directoryOf(target));
    const int fd = temporary.fd();
    if (fd < 0)
        return {SaveOutcome::Kind::NotReplaced, 0};

    // Only root may give a file away: a file of another owner, or of a group
    // we are not in, would change hands through the rename.
    if (existing && ::fchown(fd, existing->st_uid, existing->st_gid) != 0)
        return {SaveOutcome::Kind::NotReplaced, 0};
    const mode_t mode = existing ? (existing->st_mode & 07777) : modeForNewFile();
    if (::fchmod(fd, mode) != 0)
        return writeFailed();
    if (existingFd >= 0)
        carryExtendedAttributes(existingFd, fd);
    if (!writeAll(fd, bytes, gate, true))
        return gate && gate->Stopped() ? SaveOutcome{SaveOutcome::Kind::Cancelled, 0} : writeFailed();
    if (::fsync(fd) != 0)
        return writeFailed();
    if (!temporary.name())
        return writeFailed();
    if (!temporary.close())
        return writeFailed();
    // The old file stays whole until this rename: the last moment a cancel holds.
    if (!mayCommit(gate))
        return {SaveOutcome::Kind::Cancelled, 0};
    if (!temporary.renameTo(target))
        return writeFailed();

    // Make the rename itself durable; the data is safe either way.
    FileDescriptor folder(::open(directoryOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
    return {};
}

} // namespace

QByteArray saveTarget(const QString &fileName)
{
    return QFile::encodeName(expandFileName(fileName));
}

SaveOutcome replaceFile(const QByteArray &path, const QByteArray &bytes, SaveGate *gate)
{
    const QByteArray target = followLinks(path);

    struct stat existing;
    const bool exists = ::stat(target.constData(), &existing) == 0;
    // Only a missing file is made; a link loop, an unreachable folder and
    // the like fail as the create would, and leave the name as it is.
    if (!exists && errno != ENOENT)
        return createFailed(errno);
    // A device or pipe is written, never replaced.
    if (exists && !S_ISREG(existing.st_mode))
        return writeInPlace(target, bytes, gate);
    // The rename would get around a read-only file: ask first. The same
    // descriptor lends its extended attributes to the new file.
    FileDescriptor old(exists ? ::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK) : -1);
    if (exists && old.get() < 0)
        return createFailed(errno);
    // A file with other hard links would keep the old content under them.
    if (!exists || existing.st_nlink <= 1) {
        const SaveOutcome replaced = replaceThroughTemporary(target, exists ? &existing : nullptr, old.get(), bytes, gate);
        if (replaced.kind != SaveOutcome::Kind::NotReplaced)
            return replaced;
    }
    return writeInPlace(target, bytes, gate);
}

void throwSaveFailure(const QString &fileName, const SaveOutcome &outcome)
{
    switch (outcome.kind) {
    case SaveOutcome::Kind::CreateFailed:
        throw EFCreateError(fileName, outcome.error);
    case SaveOutcome::Kind::WriteFailed:
    case SaveOutcome::Kind::NotReplaced:
        throw EWriteError();
    case SaveOutcome::Kind::Done:
    case SaveOutcome::Kind::Cancelled:
        break;
    }
}

void writeFileAtomically(const QString &fileName, const QByteArray &bytes)
{
    throwSaveFailure(fileName, replaceFile(saveTarget(fileName), bytes, nullptr));
}
