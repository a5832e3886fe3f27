#include "platform/core/settings/ProfileFile.h"

#include "platform/core/files/AtomicFileWriter.h"
#include "platform/core/errors/Exceptions.h"
#include "platform/core/files/FileDescriptor.h"
#include "platform/core/memo/MemoModel.h"
#include "platform/core/files/ReadToEnd.h"

#include <QFile>

#include <algorithm>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ProfileFile {

const qsizetype MaxFileSize = MemoModel::Capacity;

namespace {

const QByteArray LineBreak = QByteArrayLiteral("\r\n");

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray trimmedBlanks(const QByteArray &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool sameName(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a.at(i)) != asciiLower(b.at(i)))
            return false;
    }
    return true;
}

/** One line of the file: its text is [start, end), its line break [end, next). */
struct Line
{
    enum Kind { Other, Section, Key };

    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype next = 0;
    Kind kind = Other;
    QByteArray name;
    QByteArray value;
};

Line parseLine(const QByteArray &content, qsizetype start)
{
    Line line;
    line.start = start;
    qsizetype pos = start;
    while (pos < content.size() && content.at(pos) != '\r' && content.at(pos) != '\n')
        ++pos;
    line.end = pos;
    if (pos < content.size())
        line.next = content.at(pos) == '\r' && pos + 1 < content.size() && content.at(pos + 1) == '\n'
            ? pos + 2
            : pos + 1;
    else
        line.next = pos;

    const QByteArray text = trimmedBlanks(content.mid(start, line.end - start));
    if (text.startsWith('[')) {
        const qsizetype close = text.indexOf(']');
        line.kind = Line::Section;
        line.name = trimmedBlanks(close < 0 ? text.mid(1) : text.mid(1, close - 1));
    } else if (const qsizetype equals = text.indexOf('='); equals >= 0) {
        line.kind = Line::Key;
        line.name = trimmedBlanks(text.left(equals));
        line.value = trimmedBlanks(text.mid(equals + 1));
    }
    return line;
}

std::vector<Line> parseLines(const QByteArray &content)
{
    std::vector<Line> lines;
    for (qsizetype pos = 0; pos < content.size();) {
        lines.push_back(parseLine(content, pos));
        pos = lines.back().next;
    }
    return lines;
}

/** Where a key stands in the first section of its name, if anywhere. */
struct Place
{
    std::optional<std::size_t> section;
    std::optional<std::size_t> key;
    /** The section's last key line, or its header when it has none. */
    std::size_t lastOfSection = 0;
};

Place locate(const std::vector<Line> &lines, const QByteArray &section, const QByteArray &key)
{
    Place place;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line &line = lines[i];
        if (line.kind == Line::Section) {
            if (place.section)
                break;
            if (sameName(line.name, section)) {
                place.section = i;
                place.lastOfSection = i;
            }
        } else if (line.kind == Line::Key && place.section) {
            place.lastOfSection = i;
            if (!place.key && sameName(line.name, key))
                place.key = i;
        }
    }
    return place;
}

bool breaksLines(const QByteArray &text)
{
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

bool fitsInLines(const QByteArray &section, const QByteArray &key, const QByteArray &value)
{
    return !breaksLines(section) && !breaksLines(key) && !breaksLines(value)
        && !section.contains(']') && !key.contains('=') && !key.startsWith('[');
}

/** What a settings file holds, as far as it can be known. */
struct Contents
{
    enum State { Missing, Read, Unusable };

    State state = Unusable;
    QByteArray bytes;
};

/** Whether two looks at one open file saw the same file, unchanged. */
bool sameState(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
        && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

Contents load(const QString &path, qsizetype maxFileSize)
{
    Contents contents;
    if (path.isEmpty())
        return contents;
    // O_NONBLOCK: a FIFO in place of the file must not hang the open.
    FileDescriptor file(::open(QFile::encodeName(path).constData(),
                           O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) {
        if (errno == ENOENT)
            contents.state = Contents::Missing;
        return contents;
    }
    struct stat st;
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxFileSize)
        return contents;

    // The size may be wrong (the file may grow, /proc files report 0):
    // never more than one byte past the bound is read, and a file that did
    // not hold exactly what it reported is not taken.
    QByteArray bytes;
    if (readToEnd(file.get(), true, qsizetype(st.st_size), maxFileSize, bytes) != ReadOutcome::Complete)
        return contents;
    // Another program writing the file meanwhile may have left us half of
    // its old lines and half of its new ones: rewriting those would lose keys.
    struct stat after;
    if (::fstat(file.get(), &after) != 0 || !sameState(st, after) || bytes.size() != qsizetype(st.st_size))
        return contents;
    contents.state = Contents::Read;
    contents.bytes = bytes;
    return contents;
}

} // namespace

std::optional<QByteArray> findValue(const QByteArray &content, const QByteArray &section,
                                    const QByteArray &key)
{
    const std::vector<Line> lines = parseLines(content);
    const Place place = locate(lines, trimmedBlanks(section), trimmedBlanks(key));
    if (!place.key)
        return std::nullopt;
    return lines[*place.key].value;
}

QByteArray withValue(const QByteArray &content, const QByteArray &section,
                     const QByteArray &key, const QByteArray &value)
{
    const QByteArray sectionName = trimmedBlanks(section);
    const QByteArray keyName = trimmedBlanks(key);
    const QByteArray keyLine = keyName + '=' + value;

    const std::vector<Line> lines = parseLines(content);
    const Place place = locate(lines, sectionName, keyName);
    QByteArray result = content;

    if (place.key) {
        const Line &line = lines[*place.key];
        return result.replace(line.start, line.end - line.start, keyLine);
    }
    if (place.section) {
        const Line &last = lines[place.lastOfSection];
        if (last.next == last.end) // the last line of the file, without a break
            return result.insert(last.next, LineBreak + keyLine + LineBreak);
        return result.insert(last.next, keyLine + LineBreak);
    }
    if (!result.isEmpty() && !result.endsWith('\n') && !result.endsWith('\r'))
        result += LineBreak;
    return result + '[' + sectionName + ']' + LineBreak + keyLine + LineBreak;
}

QByteArray readContents(const QString &path, qsizetype maxFileSize)
{
    Contents contents = load(path, maxFileSize);
    return contents.state == Contents::Read ? std::move(contents.bytes) : QByteArray();
}

bool writeValue(const QString &path, const QByteArray &section, const QByteArray &key,
                const QByteArray &value, qsizetype maxFileSize)
{
    if (path.isEmpty() || !fitsInLines(trimmedBlanks(section), trimmedBlanks(key), value))
        return false;
    const Contents contents = load(path, maxFileSize);
    if (contents.state == Contents::Unusable)
        return false;
    const QByteArray written = withValue(contents.bytes, section, key, value);
    // Never leave a file behind that the next read would take for no settings.
    if (written.size() > maxFileSize)
        return false;
    try {
        writeFileAtomically(path, written);
    } catch (const EStreamError &) {
        return false;
    }
    return true;
}

} // namespace ProfileFile
