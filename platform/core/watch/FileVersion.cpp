#include "platform/core/watch/FileVersion.h"

#include "platform/core/files/FileDescriptor.h"
#include "platform/core/recovery/RecoveryDigest.h"


#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

/** Seconds a file server's clock may be behind ours, with the coarse tick. */
constexpr qint64 untrustedNs = qint64(2) * 1000000000;

qint64 nowNs()
{
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

FileStamp stampOf(int result, const struct stat &status)
{
    FileStamp stamp;
    stamp.takenNs = nowNs();
    if (result != 0) {
        stamp.kind = (errno == ENOENT || errno == ENOTDIR) ? FileStamp::Kind::Missing : FileStamp::Kind::Unknown;
        return stamp;
    }
    stamp.kind = S_ISREG(status.st_mode) ? FileStamp::Kind::Regular : FileStamp::Kind::Other;
    stamp.device = quint64(status.st_dev);
    stamp.inode = quint64(status.st_ino);
    stamp.size = qint64(status.st_size);
    stamp.modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    stamp.changedNs = qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    return stamp;
}

constexpr qsizetype chunkSize = RecoveryDigest::SliceSize;

} // namespace

FileStamp FileStamp::Of(const QByteArray &path)
{
    struct stat status;
    const int result = ::stat(path.constData(), &status);
    return stampOf(result, status);
}

FileStamp FileStamp::OfDescriptor(int fd)
{
    struct stat status;
    const int result = ::fstat(fd, &status);
    return stampOf(result, status);
}

bool FileStamp::SameFile(const FileStamp &other) const
{
    return kind == Kind::Regular && other.kind == Kind::Regular && device == other.device && inode == other.inode;
}

bool FileStamp::SameVersion(const FileStamp &other) const
{
    return kind == other.kind && device == other.device && inode == other.inode && size == other.size
        && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

bool FileStamp::Trusted() const
{
    return takenNs - std::max(modifiedNs, changedNs) > untrustedNs;
}

FileVersion FileVersion::OfBytesRead(const FileStamp &before, int fd, const QByteArray &bytes)
{
    FileVersion version;
    version.stamp = before;
    if (before.kind != FileStamp::Kind::Regular)
        return version;
    // A writer busy while we read leaves a digest of no version at all.
    if (!FileStamp::OfDescriptor(fd).SameVersion(before) || bytes.size() != before.size)
        return version;
    version.digest = RecoveryDigest::ofText(bytes, &version.firstNul);
    version.digestKnown = true;
    return version;
}

FileVersion FileVersion::Read(const QByteArray &path)
{
    FileVersion version;
    int fd;
    do {
        // O_NONBLOCK: whatever stands at the path now, a FIFO must not hang the read.
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        version.stamp = FileStamp::Of(path);
        return version;
    }
    FileDescriptor file(fd);
    version.stamp = FileStamp::OfDescriptor(fd);
    if (version.stamp.kind != FileStamp::Kind::Regular)
        return version;

    RecoveryDigest::TextStream digest;
    QByteArray chunk(chunkSize, Qt::Uninitialized);
    qint64 offset = 0;
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), size_t(chunk.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return version;
        if (got == 0)
            break;
        if (version.firstNul < 0) {
            if (const void *nul = std::memchr(chunk.constData(), '\0', size_t(got)))
                version.firstNul = offset + (static_cast<const char *>(nul) - chunk.constData());
        }
        digest.Add(chunk.constData(), qsizetype(got));
        offset += got;
    }
    // A writer busy while we read leaves a digest of no version at all.
    if (!FileStamp::OfDescriptor(fd).SameVersion(version.stamp) || offset != version.stamp.size) {
        version.firstNul = -1;
        return version;
    }
    version.digest = digest.Finish();
    version.digestKnown = true;
    return version;
}
