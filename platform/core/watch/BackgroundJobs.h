#pragma once

#include <QObject>

#include <functional>
#include <memory>

/**
 * Runs work on a thread of its own and hands its answer back to the thread
 * of an owner. A job that never returns (a file system that does not
 * answer) keeps only its own thread: nothing waits for it, not even the
 * program's end, and its answer goes nowhere once the owner is gone. (Work
 * that touches such a file system does so in a child process, ForkedCall:
 * a thread blocked in the kernel would keep the program from ending.)
 */
class BackgroundJobs
{
public:
    explicit BackgroundJobs(QObject *owner);
    ~BackgroundJobs();
    BackgroundJobs(const BackgroundJobs &) = delete;
    BackgroundJobs &operator=(const BackgroundJobs &) = delete;

    /**
     * work runs off the owner's thread; the function it returns runs on it,
     * later. False when no thread could be made for it: nothing runs.
     */
    bool Run(std::function<std::function<void()>()> work);

    /** For tests: the next count calls of Run find no thread to be had. */
    static void RefuseNext(int count);

private:
    struct Link;
    std::shared_ptr<Link> link_;
};
