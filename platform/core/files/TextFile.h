#pragma once

#include "platform/core/text/LineBreakCounts.h"

#include <QByteArray>
#include <QString>

#include <functional>

/**
 * The text-file format of documents: bytes of the single-byte code page,
 * CR LF between lines, nothing added or removed.
 */
namespace TextFile {

/** The message of the EInvalidOperation raised for text beyond the text area's capacity. */
QString capacityMessage();

/**
 * Reads the whole file with one read into one buffer and brings every line
 * break to CR LF. The result is not yet cut at a NUL byte: the text area
 * compares it whole with its text before it takes it in.
 * Throws EFOpenError, EReadError, or EInvalidOperation when more than
 * capacity bytes arrive (so /dev/zero cannot eat the memory), or when the
 * text with its CR LF breaks has more than capacity bytes. A named pipe is
 * read to the moment its writers close it (see readToEnd); a device is read
 * without waiting: what has arrived when a read would block is the whole
 * file.
 */
QByteArray load(const QString &fileName, qsizetype capacity);

/**
 * What a load tells whoever keeps the version of the file, so that it need
 * not read the file a second time: opened, once the file is open, before a
 * byte is read; read, with the bytes read whole from that same descriptor
 * before their line breaks are touched, and the size of the text they make.
 */
struct ReadHooks
{
    std::function<void(int fd)> opened;
    std::function<void(int fd, const QByteArray &bytes, qsizetype textSize)> read;
};

/** load, telling hooks what it reads. */
QByteArray load(const QString &fileName, qsizetype capacity, const ReadHooks &hooks);

/**
 * load, telling hooks what it reads, with the line breaks of the text it
 * returns counted into counts as they are brought to CR LF (for the text
 * area's line index; counted in the text before any cut at a NUL).
 */
QByteArray load(const QString &fileName, qsizetype capacity, const ReadHooks &hooks, LineBreakCounts &counts);

/** CR LF, lone CR, lone LF: each becomes CR LF; every other byte is kept. */
QByteArray normalizeLineBreaks(const QByteArray &bytes);

/**
 * The same rule over a file read piece by piece (the recovery records'
 * copy of a file): each piece goes through normalizeLineBreaks, but a CR
 * that ends a piece waits for the next one, so that a CR LF split between
 * two reads stays one break.
 */
class LineBreakStream
{
public:
    /** The normalized text of piece, less a CR at its end that waits. */
    QByteArray Add(QByteArray piece);
    /** What still waits, once the file has ended. */
    QByteArray Finish();

private:
    bool heldCr_ = false;
};

/** The bytes before the first NUL byte. */
QByteArray cutAtNul(const QByteArray &bytes);

/**
 * Writes the text byte for byte, nothing added, through writeFileAtomically.
 * Throws EFCreateError or EWriteError.
 */
void save(const QString &fileName, const QByteArray &text);

} // namespace TextFile
