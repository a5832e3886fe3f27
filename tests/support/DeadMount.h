#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

/**
 * A mount that does not answer, while it lives: every call of the program
 * that may block on a file (a comparison of the watch, a save's check and
 * its write) is held at its start (FileComparison::SetStall) until Release() or the
 * end of the mount.
 */
class DeadMount
{
public:
    DeadMount();
    ~DeadMount();
    DeadMount(const DeadMount &) = delete;
    DeadMount &operator=(const DeadMount &) = delete;

    /** How many calls have been held so far. */
    int stalled() const;
    /** The mount answers again: the held calls go on, and no more are held. */
    void Release();

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable released;
        bool open = false;
        int stalled = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

/** The longest the event loop went without running a timer of 20 ms while an action ran, and watchMs after. */
int longestStallMs(const std::function<void()> &action, int watchMs);
