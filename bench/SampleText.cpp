#include "SampleText.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

SampleText::SampleText(Shape shape, int lineBytes, QByteArray lineBreak)
    : shape_(shape)
    , lineBytes_(lineBytes)
    , lineBreak_(std::move(lineBreak))
{
}

void SampleText::appendWord()
{
    if (shape_ == Lines && lineBytes_ <= lineBreak_.size()) { // nothing but empty lines
        pending_ += lineBreak_;
        return;
    }
    const int wordLength = 2 + int(random_.bounded(9));
    for (int i = 0; i < wordLength; ++i)
        pending_ += char(0xE0 + random_.bounded(32));
    lineLength_ += wordLength;
    if (shape_ == Unbroken)
        return;
    if (random_.bounded(8) == 0) {
        pending_ += ',';
        ++lineLength_;
    }
    if (shape_ == Lines && lineLength_ + 1 + lineBreak_.size() >= lineBytes_) {
        pending_ += '.';
        pending_ += lineBreak_;
        lineLength_ = 0;
    } else {
        pending_ += ' ';
        ++lineLength_;
    }
}

QByteArray SampleText::take(qsizetype bytes)
{
    pending_.reserve(bytes + 64);
    while (pending_.size() < bytes)
        appendWord();
    QByteArray taken = pending_.left(bytes);
    pending_.remove(0, bytes);
    return taken;
}

namespace {

/** Random words without word in them: each of its first letters is made the next one. */
QByteArray wordsWithout(const QByteArray &word, qsizetype bytes)
{
    QByteArray words = SampleText::make(SampleText::OneLine, bytes);
    QByteArray other = word;
    other[0] = char(word[0] + 1);
    words.replace(word, other);
    return words;
}

} // namespace

QByteArray SampleText::linesWith(const QByteArray &word, qsizetype bytes, int lineBytes)
{
    // A block of lines, repeated: 1 GiB is made as fast as 64 MiB.
    const qsizetype blockBytes = std::min<qsizetype>(bytes, qsizetype(64) << 20);
    const QByteArray words = wordsWithout(word, blockBytes);
    QByteArray block;
    block.reserve(blockBytes + lineBytes);
    QRandomGenerator random(24);
    qsizetype from = 0;
    while (block.size() < blockBytes) {
        const int length = lineBytes - 10 + int(random.bounded(21));
        const int before = int(random.bounded(length - 8));
        block += words.mid(from, before);
        block += ' ';
        block += word;
        block += ' ';
        block += words.mid(from + before, length - before - 4 - word.size());
        block += "\r\n";
        from = (from + length) % (words.size() - 2 * lineBytes);
    }
    QByteArray text;
    text.reserve(bytes + block.size());
    while (text.size() < bytes)
        text += block;
    // Whole lines up to the size asked for.
    text.truncate(text.lastIndexOf("\r\n", bytes - 2) + 2);
    return text;
}

QByteArray SampleText::lineWith(const QByteArray &word, qsizetype bytes)
{
    const QByteArray words = wordsWithout(word, bytes);
    QByteArray text;
    text.reserve(bytes + 64);
    QRandomGenerator random(25);
    qsizetype from = 0;
    while (text.size() < bytes) {
        const int length = 29 + int(random.bounded(12));
        text += words.mid(from, length);
        text += ' ';
        text += word;
        text += ' ';
        from += length;
    }
    text.truncate(bytes);
    return text;
}

QByteArray SampleText::make(Shape shape, qsizetype bytes)
{
    return SampleText(shape).take(bytes);
}

bool SampleText::writeFile(const QString &fileName, qsizetype bytes)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (qsizetype written = 0; written < bytes;) {
        const QByteArray chunk = take(std::min<qsizetype>(bytes - written, 1 << 20));
        if (file.write(chunk) != chunk.size())
            return false;
        written += chunk.size();
    }
    return file.flush();
}

QByteArray plainRead(const QString &fileName)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    struct stat status;
    ::fstat(fd, &status);
    QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
    qsizetype used = 0;
    while (used < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + used, size_t(bytes.size() - used));
        if (got <= 0)
            break;
        used += got;
    }
    ::close(fd);
    bytes.truncate(used);
    return bytes;
}

bool plainWrite(const QString &fileName, const QByteArray &bytes, bool sync)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (put <= 0)
            break;
        done += put;
    }
    const bool synced = !sync || ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced && done == bytes.size();
}
