#include "UnprivilegedChild.h"

#include "WatchedChild.h"

#include <QFile>

#include <grp.h>
#include <unistd.h>

namespace UnprivilegedChild {

namespace {

constexpr unsigned nobody = 65534;

bool dropPrivileges()
{
    if (::geteuid() != 0)
        return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0
        && ::geteuid() == nobody;
}

} // namespace

unsigned userId()
{
    return ::geteuid() == 0 ? nobody : unsigned(::geteuid());
}

unsigned groupId()
{
    return ::geteuid() == 0 ? nobody : unsigned(::getegid());
}

QByteArray run(const std::function<QByteArray()> &work)
{
    return WatchedChild::run([&work]() -> QByteArray {
        if (!dropPrivileges())
            return QByteArrayLiteral("child failed: cannot drop privileges");
        return work();
    });
}

void giveToChild(const QString &path)
{
    if (::geteuid() == 0) {
        [[maybe_unused]] const int ignored
            = ::chown(QFile::encodeName(path).constData(), nobody, nobody);
    }
}

} // namespace UnprivilegedChild
