#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>

/**
 * A small FUSE file system of the test's own: one folder holding one file,
 * served by a thread of the test until Stall(); from then on every request
 * is read and never answered, as from a network server that has gone away.
 * A program that touches it then is held in the kernel past any signal,
 * which only another process can get around. The end closes the device,
 * which aborts the mount and lets every waiter go. Needs /dev/fuse and the right to mount.
 */
class StallingFuse
{
public:
    explicit StallingFuse(QByteArray content);
    ~StallingFuse();
    StallingFuse(const StallingFuse &) = delete;
    StallingFuse &operator=(const StallingFuse &) = delete;

    /** Empty when mounted; else why not (the test skips). */
    QString failure() const { return failure_; }
    /** The one file, "doc.txt" in the mount. */
    QString filePath() const;

    void Stall() { stalled_ = true; }
    /** Requests read and left unanswered since Stall(). */
    int unanswered() const { return unanswered_; }

private:
    void Serve();
    void Answer(const char *request, size_t size);
    void Reply(quint64 unique, int error, const void *body = nullptr, size_t size = 0);

    QByteArray content_;
    QByteArray mountPoint_;
    int fd_ = -1;
    bool mounted_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> stalled_{false};
    std::atomic<int> unanswered_{0};
    std::thread server_;
    QString failure_;
};
