#include "platform/core/files/TextFile.h"

#include "platform/core/files/AtomicFileWriter.h"
#include "platform/core/errors/Exceptions.h"
#include "platform/core/files/ExpandFileName.h"
#include "platform/core/files/FileDescriptor.h"
#include "platform/core/files/ReadToEnd.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TextFile {

namespace {

[[noreturn]] void refuseAsTooLarge()
{
    throw EInvalidOperation(capacityMessage());
}

/** The whole file, for the text area: a read failure or more than capacity bytes fail it. */
QByteArray readWhole(int fd, bool regular, qsizetype sizeHint, qsizetype capacity)
{
    QByteArray bytes;
    switch (readToEnd(fd, regular, sizeHint, capacity, bytes)) {
    case ReadOutcome::Complete:
        return bytes;
    case ReadOutcome::TooLarge:
        refuseAsTooLarge();
    case ReadOutcome::Failed:
        break;
    }
    throw EReadError();
}

/** The next CR or LF at or after from, or end; memchr keeps long lines cheap. */
class BreakFinder
{
public:
    BreakFinder(const char *begin, const char *end)
        : end_(end)
        , nextCr_(find(begin, '\r'))
        , nextLf_(find(begin, '\n'))
    {
    }

    const char *next(const char *from)
    {
        if (nextCr_ < from)
            nextCr_ = find(from, '\r');
        if (nextLf_ < from)
            nextLf_ = find(from, '\n');
        return std::min(nextCr_, nextLf_);
    }

private:
    const char *find(const char *from, char byte) const
    {
        const void *hit = std::memchr(from, byte, size_t(end_ - from));
        return hit ? static_cast<const char *>(hit) : end_;
    }

    const char *end_;
    const char *nextCr_;
    const char *nextLf_;
};

/** Where the line break at p ends: after CR LF, or after the lone CR or LF. */
inline const char *afterBreak(const char *p, const char *end)
{
    return (*p == '\r' && p + 1 < end && p[1] == '\n') ? p + 2 : p + 1;
}

/**
 * The size of the text once every line break is CR LF; with counts, its
 * breaks counted per block of that text on the way.
 */
qsizetype normalizedSize(const QByteArray &bytes, LineBreakCounts *counts = nullptr)
{
    const char *const begin = bytes.constData();
    const char *p = begin;
    const char *const end = p + bytes.size();
    BreakFinder breaks(p, end);
    qsizetype size = bytes.size();
    quint32 *perBlock = nullptr;
    if (counts) {
        // A break grows the text by a byte at most.
        counts->perBlock.assign(size_t(LineBreakCounts::BlocksOf(2 * bytes.size())), 0);
        perBlock = counts->perBlock.data();
    }
    while ((p = breaks.next(p)) != end) {
        const char *const after = afterBreak(p, end);
        // The break's CR lands past the bytes before it, grown by the breaks before it.
        if (perBlock)
            ++perBlock[size_t(p - begin + size - bytes.size()) / size_t(LineBreakCounts::BlockSize)];
        size += 2 - (after - p);
        p = after;
    }
    if (counts) {
        counts->perBlock.resize(size_t(LineBreakCounts::BlocksOf(size)));
        counts->textSize = size;
    }
    return size;
}

/**
 * Every line break brought to CR LF in the buffer itself: grown to size first (a
 * large buffer grows where it lies), the lines are moved toward the end from
 * the last one back, each over bytes already moved. A file with LF breaks so
 * never has its text twice in memory.
 */
QByteArray normalizeInPlace(QByteArray bytes, qsizetype size)
{
    const qsizetype given = bytes.size();
    if (size == given)
        return bytes;
    bytes.resize(size);
    char *const begin = bytes.data();
    const auto lastBefore = [begin](const char *end, char byte) {
        const void *hit = ::memrchr(begin, byte, size_t(end - begin));
        return hit ? static_cast<const char *>(hit) : nullptr;
    };
    const char *p = begin + given;
    char *out = begin + size;
    const char *lastCr = lastBefore(p, '\r');
    const char *lastLf = lastBefore(p, '\n');
    while (out != p) { // once they meet, the rest needs no move
        if (lastCr && lastCr >= p)
            lastCr = lastBefore(p, '\r');
        if (lastLf && lastLf >= p)
            lastLf = lastBefore(p, '\n');
        const char *brk = !lastCr ? lastLf : !lastLf ? lastCr : std::max(lastCr, lastLf);
        const char *lineStart = brk + 1;
        if (*brk == '\n' && brk > begin && brk[-1] == '\r')
            --brk;
        const qsizetype length = p - lineStart;
        out -= length;
        std::memmove(out, lineStart, size_t(length));
        *--out = '\n';
        *--out = '\r';
        p = brk;
    }
    return bytes;
}

QByteArray loadCounting(const QString &fileName, qsizetype capacity, const ReadHooks &hooks, LineBreakCounts *counts)
{
    const QByteArray path = QFile::encodeName(expandFileName(fileName));
    // O_NONBLOCK: a FIFO without a writer must not hang the open.
    int fd;
    do {
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw EFOpenError(fileName, errno);
    FileDescriptor file(fd);
    if (hooks.opened)
        hooks.opened(fd);

    struct stat status;
    if (::fstat(fd, &status) != 0)
        throw EFOpenError(fileName, errno);
    // Linux opens a folder for reading; it is no file to load.
    if (S_ISDIR(status.st_mode))
        throw EFOpenError(fileName, EISDIR);
    const bool regular = S_ISREG(status.st_mode);
    if (regular && status.st_size > capacity)
        refuseAsTooLarge();

    QByteArray bytes = readWhole(fd, regular, regular ? qsizetype(status.st_size) : 0, capacity);
    const qsizetype size = normalizedSize(bytes, counts);
    if (size > capacity)
        refuseAsTooLarge();
    if (hooks.read)
        hooks.read(fd, bytes, size);
    return normalizeInPlace(std::move(bytes), size);
}

} // namespace

QString capacityMessage()
{
    return QStringLiteral("Text exceeds memo capacity");
}

QByteArray load(const QString &fileName, qsizetype capacity)
{
    return load(fileName, capacity, ReadHooks());
}

QByteArray load(const QString &fileName, qsizetype capacity, const ReadHooks &hooks)
{
    return loadCounting(fileName, capacity, hooks, nullptr);
}

QByteArray load(const QString &fileName, qsizetype capacity, const ReadHooks &hooks, LineBreakCounts &counts)
{
    return loadCounting(fileName, capacity, hooks, &counts);
}

QByteArray normalizeLineBreaks(const QByteArray &bytes)
{
    return normalizeInPlace(bytes, normalizedSize(bytes));
}

QByteArray LineBreakStream::Add(QByteArray piece)
{
    if (piece.isEmpty())
        return piece;
    if (heldCr_)
        piece.prepend('\r');
    heldCr_ = piece.endsWith('\r');
    if (heldCr_)
        piece.chop(1);
    const qsizetype size = normalizedSize(piece);
    return normalizeInPlace(std::move(piece), size);
}

QByteArray LineBreakStream::Finish()
{
    if (!heldCr_)
        return {};
    heldCr_ = false;
    return QByteArrayLiteral("\r\n");
}

QByteArray cutAtNul(const QByteArray &bytes)
{
    const void *nul = std::memchr(bytes.constData(), '\0', size_t(bytes.size()));
    if (!nul)
        return bytes;
    return bytes.left(static_cast<const char *>(nul) - bytes.constData());
}

void save(const QString &fileName, const QByteArray &text)
{
    writeFileAtomically(fileName, text);
}

} // namespace TextFile
