#pragma once

#include "platform/core/find/FindMatcher.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

/**
 * The thread a document's searches run on when they may take long (the
 * count of all matches, a search past the first few MiB, a Replace All
 * above 64 MiB). One job at a time, the newest winning: a new job tells the
 * running one to stop and takes the place of one still waiting. A job hands
 * its result on itself; nothing it throws leaves the thread.
 */
class FindThread
{
public:
    using Job = std::function<void(FindControl &control)>;

    FindThread();
    /** Stops the running job and waits for it. */
    ~FindThread();
    FindThread(const FindThread &) = delete;
    FindThread &operator=(const FindThread &) = delete;

    void Submit(Job job);

    /**
     * Tells the running job to stop and drops a waiting one; waits up to
     * wait for the running one to end. True when none runs any more.
     */
    bool Cancel(std::chrono::milliseconds wait = std::chrono::milliseconds(0));

    /** Whether a job runs or waits. */
    bool Busy() const;
    /** How far the running job's scan has come. */
    qsizetype Reached() const;

private:
    void Loop();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    Job waiting_;
    std::shared_ptr<FindControl> running_;
    bool quit_ = false;
    std::thread thread_;
};
