#include "platform/core/files/ForkedCall.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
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

namespace {

/** What the child starts with, on the parent's memory. */
struct Start
{
    const std::function<void(int resultFd)> *child;
    const std::vector<int> *keep;
    int resultFd;
};

/** A stack of the child's own: it runs beside the calling thread, on the same memory. */
constexpr size_t stackSize = size_t(1) << 20;

int childMain(void *argument)
{
    const Start &start = *static_cast<const Start *>(argument);
    std::vector<int> kept = *start.keep;
    kept.push_back(start.resultFd);
    closeAllBut(kept);
    try {
        (*start.child)(start.resultFd);
    } catch (...) {
        // No result: the parent sees the child end without one.
    }
    ::_exit(0);
}

} // namespace

bool RunRaw(const std::function<void(int resultFd)> &child, void *result, size_t size, const std::vector<int> &keep)
{
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return false;
    void *stack = ::mmap(nullptr, stackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) {
        ::close(channel[0]);
        ::close(channel[1]);
        return false;
    }
    // The program's memory shared, not copied: no page tables to copy, and
    // none of the program's pages made copy-on-write (a large text written
    // after a fork would fault on every page). The child has descriptors of
    // its own, and this thread's thread-local storage, which it may use
    // because this thread does nothing but wait for it.
    const Start start{&child, &keep, channel[1]};
    const pid_t pid = ::clone(childMain, static_cast<char *>(stack) + stackSize, CLONE_VM | SIGCHLD,
                              const_cast<Start *>(&start));
    ::close(channel[1]);
    if (pid < 0) {
        ::close(channel[0]);
        ::munmap(stack, stackSize);
        return false;
    }
    char *out = static_cast<char *>(result);
    size_t got = 0;
    for (;;) {
        const ssize_t n = ::read(channel[0], out + got, size - got);
        if (n > 0) {
            got += size_t(n);
            if (got == size)
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    // Its end, before its stack goes (the result comes just before it ends).
    for (;;) {
        const pid_t ended = ::waitpid(pid, nullptr, __WALL);
        if (ended == pid || (ended < 0 && errno != EINTR))
            break;
    }
    ::close(channel[0]);
    ::munmap(stack, stackSize);
    return got == size;
}

} // namespace ForkedCall
