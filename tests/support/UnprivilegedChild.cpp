#include "UnprivilegedChild.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace UnprivilegedChild {

namespace {

constexpr unsigned nobody = 65534;

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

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
    int channel[2];
    if (::pipe(channel) != 0)
        return QByteArrayLiteral("child failed: pipe: ") + std::strerror(errno);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return QByteArrayLiteral("child failed: fork: ") + std::strerror(errno);
    }
    if (pid == 0) {
        ::close(channel[0]);
        QByteArray result;
        if (!dropPrivileges()) {
            result = QByteArrayLiteral("child failed: cannot drop privileges");
        } else {
            try {
                result = work();
            } catch (...) {
                result = QByteArrayLiteral("child failed: uncaught exception");
            }
        }
        _exit(writeAll(channel[1], result) ? 0 : 1);
    }
    ::close(channel[1]);
    QByteArray output;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        output.append(buffer, int(n));
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QByteArrayLiteral("child failed: exit status ") + QByteArray::number(status);
    return output;
}

void giveToChild(const QString &path)
{
    if (::geteuid() == 0) {
        [[maybe_unused]] const int ignored
            = ::chown(QFile::encodeName(path).constData(), nobody, nobody);
    }
}

} // namespace UnprivilegedChild
