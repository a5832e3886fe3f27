#include "platform/core/files/ForkedCall.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ForkedCall {

namespace {

void closeRange(unsigned first, unsigned last)
{
    if (first > last)
        return;
    if (::syscall(SYS_close_range, first, last, 0) == 0)
        return;
    const long most = std::min<long>(::sysconf(_SC_OPEN_MAX), 65536);
    for (long fd = first; fd <= std::min<long>(last, most); ++fd)
        ::close(int(fd));
}

/**
 * Every descriptor but the standard ones and keep goes: a child that the
 * kernel holds for minutes must not hold the program's locks (a recovery
 * record's flock lives as long as any copy of its descriptor), sockets or files.
 */
void closeAllBut(std::vector<int> keep)
{
    std::sort(keep.begin(), keep.end());
    unsigned next = 3;
    for (int fd : keep) {
        if (fd < int(next))
            continue;
        closeRange(next, unsigned(fd) - 1);
        next = unsigned(fd) + 1;
    }
    closeRange(next, UINT_MAX);
}

} // namespace

void WriteResult(int fd, const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, p, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        p += written;
        size -= size_t(written);
    }
}

bool RunRaw(const std::function<void(int resultFd)> &child, void *result, size_t size, const std::vector<int> &keep,
            const std::function<void()> &forked)
{
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return false;
    }
    if (pid == 0) {
        std::vector<int> kept = keep;
        kept.push_back(channel[1]);
        closeAllBut(kept);
        try {
            child(channel[1]);
        } catch (...) {
            // No result: the parent sees the child end without one.
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    if (forked)
        forked();
    char *out = static_cast<char *>(result);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(channel[0], out + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(channel[0]);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return got == size;
}

} // namespace ForkedCall
