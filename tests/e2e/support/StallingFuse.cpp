#include "StallingFuse.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr quint64 fileNode = 2;
const char fileName[] = "doc.txt";

void fillAttributes(fuse_attr &attr, quint64 node, qsizetype size)
{
    std::memset(&attr, 0, sizeof attr);
    attr.ino = node;
    attr.mtime = attr.ctime = attr.atime = 1000000000;
    attr.blksize = 4096;
    if (node == FUSE_ROOT_ID) {
        attr.mode = S_IFDIR | 0755;
        attr.nlink = 2;
    } else {
        attr.mode = S_IFREG | 0644;
        attr.nlink = 1;
        attr.size = quint64(size);
        attr.blocks = (quint64(size) + 511) / 512;
    }
}

} // namespace

StallingFuse::StallingFuse(QByteArray content)
    : content_(std::move(content))
{
    QByteArray point = QByteArrayLiteral("/tmp/quillora-fuse.XXXXXX");
    if (!::mkdtemp(point.data())) {
        failure_ = QStringLiteral("no mount point: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    mountPoint_ = point;
    fd_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        failure_ = QStringLiteral("no /dev/fuse: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    const QByteArray options = "fd=" + QByteArray::number(fd_) + ",rootmode=40000,user_id=" + QByteArray::number(::getuid())
        + ",group_id=" + QByteArray::number(::getgid());
    if (::mount("quillora-test", mountPoint_.constData(), "fuse", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        failure_ = QStringLiteral("FUSE cannot be mounted here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    mounted_ = true;
    server_ = std::thread([this] { Serve(); });
}

StallingFuse::~StallingFuse()
{
    stopping_ = true;
    if (server_.joinable())
        server_.join();
    // The device closed aborts the connection: every waiter goes on (ENOTCONN).
    if (fd_ >= 0)
        ::close(fd_);
    if (mounted_)
        ::umount2(mountPoint_.constData(), MNT_DETACH);
    if (!mountPoint_.isEmpty())
        ::rmdir(mountPoint_.constData());
}

QString StallingFuse::filePath() const
{
    return QFile::decodeName(mountPoint_) + QLatin1Char('/') + QLatin1String(fileName);
}

void StallingFuse::Serve()
{
    std::vector<char> buffer(FUSE_MIN_READ_BUFFER + (1 << 20));
    while (!stopping_) {
        struct pollfd ready = {fd_, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
        if (got < 0 && (errno == EINTR || errno == ENOENT))
            continue;
        if (got < ssize_t(sizeof(fuse_in_header)))
            return; // aborted or unmounted
        Answer(buffer.data(), size_t(got));
    }
}

void StallingFuse::Reply(quint64 unique, int error, const void *body, size_t size)
{
    fuse_out_header header;
    header.len = quint32(sizeof header + size);
    header.error = -error;
    header.unique = unique;
    std::vector<char> out(sizeof header + size);
    std::memcpy(out.data(), &header, sizeof header);
    if (size > 0)
        std::memcpy(out.data() + sizeof header, body, size);
    if (::write(fd_, out.data(), out.size()) < 0) {
        // An interrupted request is no longer waited for: nothing to do.
    }
}

void StallingFuse::Answer(const char *request, size_t size)
{
    fuse_in_header in;
    std::memcpy(&in, request, sizeof in);
    const char *body = request + sizeof in;
    if (in.opcode == FUSE_INIT) {
        fuse_init_out init;
        std::memset(&init, 0, sizeof init);
        init.major = FUSE_KERNEL_VERSION;
        init.minor = 31;
        init.max_write = 1 << 16;
        init.max_background = 1;
        init.congestion_threshold = 1;
        init.time_gran = 1;
        Reply(in.unique, 0, &init, sizeof init);
        return;
    }
    if (in.opcode == FUSE_INTERRUPT || in.opcode == FUSE_FORGET || in.opcode == FUSE_BATCH_FORGET)
        return;
    if (stalled_) {
        ++unanswered_;
        return;
    }
    switch (in.opcode) {
    case FUSE_LOOKUP: {
        if (in.nodeid != FUSE_ROOT_ID || std::strncmp(body, fileName, size - sizeof in) != 0) {
            Reply(in.unique, ENOENT);
            return;
        }
        fuse_entry_out entry;
        std::memset(&entry, 0, sizeof entry);
        entry.nodeid = fileNode;
        fillAttributes(entry.attr, fileNode, content_.size());
        Reply(in.unique, 0, &entry, sizeof entry);
        return;
    }
    case FUSE_GETATTR: {
        fuse_attr_out attr;
        std::memset(&attr, 0, sizeof attr);
        fillAttributes(attr.attr, in.nodeid, content_.size());
        Reply(in.unique, 0, &attr, sizeof attr);
        return;
    }
    case FUSE_OPEN:
    case FUSE_OPENDIR: {
        fuse_open_out open;
        std::memset(&open, 0, sizeof open);
        open.fh = 1;
        Reply(in.unique, 0, &open, sizeof open);
        return;
    }
    case FUSE_READ: {
        fuse_read_in read;
        std::memcpy(&read, body, sizeof read);
        const qsizetype from = std::min<qsizetype>(qsizetype(read.offset), content_.size());
        const qsizetype count = std::min<qsizetype>(qsizetype(read.size), content_.size() - from);
        Reply(in.unique, 0, content_.constData() + from, size_t(count));
        return;
    }
    case FUSE_FLUSH:
    case FUSE_RELEASE:
    case FUSE_RELEASEDIR:
    case FUSE_ACCESS:
        Reply(in.unique, 0);
        return;
    default:
        Reply(in.unique, ENOSYS);
        return;
    }
}
