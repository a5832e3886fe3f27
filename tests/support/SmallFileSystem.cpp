#include "SmallFileSystem.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

QByteArray mountSmallFileSystem(const QString &folder, int kib)
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    // A user namespace lets an ordinary user mount it too.
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return QByteArrayLiteral("unshare: ") + ::strerror(errno);
    const auto put = [](const char *file, const QByteArray &text) {
        QFile f(QString::fromLatin1(file));
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    };
    if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1")
        || !put("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
        return QByteArrayLiteral("no id maps");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QByteArrayLiteral("private mounts: ") + ::strerror(errno);
    const QByteArray options = "size=" + QByteArray::number(kib) + "k";
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0)
        return QByteArrayLiteral("mount: ") + ::strerror(errno);
    return {};
}
