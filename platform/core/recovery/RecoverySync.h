#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

/**
 * Forces the recovery writer's files to disk (fdatasync, and fsync for
 * their folder) on a thread of its own, so that the writer goes on handing
 * changes to the operating system while a slow disk takes seconds to sync.
 * Requests are served in rounds, in order; the files of a round are
 * descriptors of their own (dup), so the writer may close or replace its
 * files meanwhile. Where its thread cannot start, a round is synced on the
 * calling thread instead, and the thread is tried again with the next.
 */
class RecoverySync
{
public:
    /** A file to force to disk; serial tells the writer whose it is (0: the folder, synced with fsync). */
    struct File
    {
        int fd = -1;
        quint64 serial = 0;
    };

    /** A sync that failed: whose, and errno. */
    struct Failure
    {
        quint64 serial = 0;
        int error = 0;
    };

    /** finished runs after each round, on the thread that synced it; it must not throw. */
    explicit RecoverySync(std::function<void()> finished);
    /** Ends the round under way and those asked for, then stops. */
    ~RecoverySync();

    /**
     * Takes the descriptors over and syncs them (the folder last, so that a
     * name reaches the disk after its bytes); the round's number.
     */
    quint64 Request(std::vector<File> files);

    /** The last round finished; the failures found since the last call are moved to failures. */
    quint64 Finished(std::vector<Failure> &failures);

    /** Whether a round asked for has not finished yet. */
    bool Busy() const;

private:
    void Run();
    void Sync(std::vector<File> &files) noexcept;
    void Record(const Failure &failure) noexcept;
    bool StartThread();

    std::function<void()> finished_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<File> pending_;
    quint64 asked_ = 0;
    quint64 done_ = 0;
    std::vector<Failure> failures_;
    /** A failure could not be recorded (no memory): reported as the folder's. */
    bool failureLost_ = false;
    bool stopping_ = false;
    std::thread thread_;
};
