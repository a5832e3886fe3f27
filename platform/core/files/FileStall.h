#pragma once

#include <QString>

#include <functional>
#include <mutex>

/**
 * A test's hook run before a file is opened on a thread that may block on
 * it: a stall that does not return stands in for a file system that does
 * not answer. Empty, it costs a lock and a test.
 */
class FileStall
{
public:
    void Set(std::function<void(const QString &path)> hook)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hook_ = std::move(hook);
    }

    /** Runs the hook, if any, outside the lock: it may never return. */
    void Before(const QString &path) const
    {
        std::function<void(const QString &)> hook;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            hook = hook_;
        }
        if (hook)
            hook(path);
    }

private:
    mutable std::mutex mutex_;
    std::function<void(const QString &)> hook_;
};
