#include "platform/core/ReadToEnd.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {

constexpr qsizetype firstChunk = 64 * 1024;

} // namespace

ReadOutcome readToEnd(int fd, bool regular, qsizetype sizeHint, qsizetype limit, QByteArray &bytes)
{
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
        const ssize_t got = ::read(fd, buffer.data() + used, size_t(buffer.size() - used));
        if (got > 0) {
            used += got;
            continue;
        }
        if (got == 0)
            break;
        if (errno == EINTR)
            continue;
        if (!regular && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        return ReadOutcome::Failed;
    }
    if (used > limit)
        return ReadOutcome::TooLarge;
    buffer.truncate(used);
    bytes = std::move(buffer);
    return ReadOutcome::Complete;
}
