#pragma once

#include <cstring>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

/**
 * Work on a file system that may not answer (a network mount gone away),
 * done in a forked process of its own. A thread of ours blocked in the
 * kernel on such a mount would keep the whole program from ending; a child
 * blocked there keeps only itself. The child sees the program's memory as it
 * was at the fork (copied on write, so a large text costs nothing), keeps
 * only the standard descriptors and those it is given, and must do nothing
 * but system calls and allocations: no lock another thread may have held.
 * Its result comes back through a pipe.
 */
namespace ForkedCall {

/**
 * Runs child in a forked process, which writes exactly size bytes of its
 * result to the descriptor it is given; waits for them on the calling
 * thread (never the GUI thread: the child may never answer). forked runs in
 * the parent once the child is made (to let go of what only the child needs).
 * False when no child could be made or it ended without its result.
 */
bool RunRaw(const std::function<void(int resultFd)> &child, void *result, size_t size,
            const std::vector<int> &keep = {}, const std::function<void()> &forked = {});

/** In the child: writes the whole result. */
void WriteResult(int fd, const void *data, size_t size);

/** Run work in a child and hand back its trivially copyable result (see RunRaw). */
template <typename Result>
std::optional<Result> Run(const std::function<Result()> &work, const std::vector<int> &keep = {},
                          const std::function<void()> &forked = {})
{
    static_assert(std::is_trivially_copyable_v<Result>, "a result crosses a pipe as its bytes");
    Result result{};
    const bool answered = RunRaw(
        [&work](int fd) {
            const Result value = work();
            WriteResult(fd, &value, sizeof value);
        },
        &result, sizeof result, keep, forked);
    if (!answered)
        return std::nullopt;
    return result;
}


} // namespace ForkedCall
