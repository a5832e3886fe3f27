#include "platform/core/files/ReadToEnd.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <optional>
#include <cerrno>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype firstChunk = 64 * 1024;

// Often enough that the window system never takes the program for hung.
constexpr int answerEveryMs = 50;

int streamReads = 0;

/** Counts a stream read for isReadingStream() while it lasts. */
class StreamRead
{
public:
    StreamRead() { ++streamReads; }
    ~StreamRead() { --streamReads; }
    StreamRead(const StreamRead &) = delete;
    StreamRead &operator=(const StreamRead &) = delete;
};

bool isPipe(int fd)
{
    struct stat status;
    return ::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
}

/** Repaints, timers and the window manager's pings; no user input, so no command can start. */
void keepAnswering()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

bool isReadingStream()
{
    return streamReads > 0;
}

ReadOutcome readToEnd(int fd, bool regular, qsizetype sizeHint, qsizetype limit, QByteArray &bytes)
{
    const bool stream = !regular && isPipe(fd);
    std::optional<StreamRead> counted;
    if (stream)
        counted.emplace();
    QDeadlineTimer idle(StreamIdleMs);
    QElapsedTimer sinceAnswered;
    sinceAnswered.start();

    QByteArray buffer(regular ? std::min(sizeHint, limit) + 1 : std::min(firstChunk, limit + 1), Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        if (used == buffer.size()) {
            if (used > limit)
                return ReadOutcome::TooLarge;
            const qsizetype grown = std::min(std::max(used * 2, firstChunk), limit + 1);
            buffer.reserve(grown); // exactly this much: resize() alone rounds up
            buffer.resize(grown);
        }
        if (stream && sinceAnswered.elapsed() >= answerEveryMs) {
            keepAnswering();
            sinceAnswered.restart();
        }
        const ssize_t got = ::read(fd, buffer.data() + used, size_t(buffer.size() - used));
        if (got > 0) {
            used += got;
            if (stream)
                idle.setRemainingTime(StreamIdleMs);
            continue;
        }
        if (got == 0)
            break; // for a pipe: every writer has closed it, or it never had one
        if (errno == EINTR)
            continue;
        if (!regular && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!stream)
                break;
            if (idle.hasExpired())
                return ReadOutcome::Failed;
            struct pollfd ready = {fd, POLLIN, 0};
            const int wait = int(std::min<qint64>(idle.remainingTime(), answerEveryMs));
            if (::poll(&ready, 1, wait) < 0 && errno != EINTR)
                return ReadOutcome::Failed;
            continue;
        }
        return ReadOutcome::Failed;
    }
    if (used > limit)
        return ReadOutcome::TooLarge;
    buffer.truncate(used);
    bytes = std::move(buffer);
    return ReadOutcome::Complete;
}
