#include "WatchedChild.h"

#include "FileFixtures.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace WatchedChild {

QByteArray run(const std::function<QByteArray()> &work, int deadlineMs)
{
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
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
        try {
            result = work();
        } catch (...) {
            result = QByteArrayLiteral("child failed: uncaught exception");
        }
        _exit(FileFixtures::writeAll(channel[1], result) ? 0 : 1);
    }
    ::close(channel[1]);
    QByteArray output;
    bool blocked = false;
    const QDeadlineTimer deadline(deadlineMs);
    for (;;) {
        struct pollfd ready = {channel[0], POLLIN, 0};
        const int left = int(deadline.remainingTime());
        if (left <= 0) {
            blocked = true;
            break;
        }
        const int n = ::poll(&ready, 1, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0) {
            blocked = true;
            break;
        }
        char buffer[4096];
        const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        output.append(buffer, int(got));
    }
    ::close(channel[0]);
    if (blocked)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (blocked)
        return QByteArrayLiteral("child blocked past the deadline");
    if (WIFSIGNALED(status))
        return QByteArrayLiteral("child killed by signal ") + QByteArray::number(WTERMSIG(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QByteArrayLiteral("child exited with status ") + QByteArray::number(WEXITSTATUS(status));
    return output;
}

} // namespace WatchedChild
