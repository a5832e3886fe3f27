#pragma once

#include <QByteArray>
#include <QString>

/**
 * The text-file format of documents: bytes of the single-byte code page,
 * CR LF between lines, nothing added or removed.
 */
namespace TextFile {

/**
 * The most bytes a text area holds. A file (or a text) larger than this is
 * refused with "Text exceeds memo capacity".
 */
extern const qsizetype MemoCapacity;

/**
 * The most lines a text area holds. The editing widget spends some 440
 * bytes on every line besides its characters, so a file of short lines
 * within MemoCapacity could still exhaust the memory; more lines than this
 * are refused with the same message.
 */
extern const qsizetype MemoLineCapacity;

/** The message of the EInvalidOperation raised for text beyond MemoCapacity. */
QString capacityMessage();

/**
 * Reads the whole file with one read into one buffer and brings every line
 * break to CR LF. The result is not yet cut at a NUL byte: the text area
 * compares it whole with its text before it takes it in.
 * Throws EFOpenError, EReadError, or EInvalidOperation when more than
 * MemoCapacity bytes arrive (so /dev/zero cannot eat the memory), or when
 * the text with its CR LF breaks has more than MemoCapacity bytes or more
 * than MemoLineCapacity lines. A named pipe is read to the moment its
 * writers close it (see readToEnd); a device is read without waiting: what
 * has arrived when a read would block is the whole file.
 */
QByteArray load(const QString &fileName);

/** CR LF, lone CR, lone LF: each becomes CR LF; every other byte is kept. */
QByteArray normalizeLineBreaks(const QByteArray &bytes);

/** The bytes before the first NUL byte. */
QByteArray cutAtNul(const QByteArray &bytes);

/**
 * Writes the text byte for byte, nothing added, through writeFileAtomically.
 * Throws EFCreateError or EWriteError.
 */
void save(const QString &fileName, const QByteArray &text);

} // namespace TextFile
