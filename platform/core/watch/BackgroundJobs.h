#pragma once

#include <QObject>

#include <functional>
#include <memory>

/**
 * Runs work on a thread of its own and hands its answer back to the thread
 * of an owner. A job that never returns (a file system that does not
 * answer) keeps only its own thread: nothing waits for it, not even the
 * program's end, and its answer goes nowhere once the owner is gone.
 */
class BackgroundJobs
{
public:
    explicit BackgroundJobs(QObject *owner);
    ~BackgroundJobs();
    BackgroundJobs(const BackgroundJobs &) = delete;
    BackgroundJobs &operator=(const BackgroundJobs &) = delete;

    /** work runs off the owner's thread; the function it returns runs on it, later. */
    void Run(std::function<std::function<void()>()> work);

private:
    struct Link;
    std::shared_ptr<Link> link_;
};
