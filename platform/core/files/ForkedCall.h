#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

/**
 * Work on a file system that may not answer (a network mount gone away),
 * done in a child process of its own. A thread of ours blocked in the
 * kernel on such a mount would keep the whole program from ending; a child
 * blocked there keeps only itself. The child shares the program's memory
 * (nothing is copied, however large the text), has descriptors of its own
 * (only the standard ones and those it is given), runs on the calling
 * thread's behalf while that thread waits, and must do nothing but system
 * calls and allocations. Its result comes back through a pipe; what it
 * reads must live until it ends.
 */
namespace ForkedCall {

/**
 * Runs child in a forked process, which writes exactly size bytes of its
 * result to the descriptor it is given; waits for them, and for its end,
 * on the calling thread (never the GUI thread: the child may never answer).
 * False when no child could be made or it ended without its result.
 */
bool RunRaw(const std::function<void(int resultFd)> &child, void *result, size_t size,
            const std::vector<int> &keep = {});

/** In the child: writes the whole result. */
void WriteResult(int fd, const void *data, size_t size);

/** Run work in a child and hand back its trivially copyable result (see RunRaw). */
template <typename Result>
std::optional<Result> Run(const std::function<Result()> &work, const std::vector<int> &keep = {})
{
    static_assert(std::is_trivially_copyable_v<Result>, "a result crosses a pipe as its bytes");
    Result result{};
    const bool answered = RunRaw(
        [&work](int fd) {
            const Result value = work();
            WriteResult(fd, &value, sizeof value);
        },
        &result, sizeof result, keep);
    if (!answered)
        return std::nullopt;
    return result;
}


} // namespace ForkedCall
