#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

/**
 * The system's single-byte code page, Windows-1251, as a table of our own.
 * Every byte 1..255 stands for one distinct character and back; 0x98, which
 * the standard table leaves unassigned, stands for U+0098, so that every
 * byte of a file survives a load and a save. Library converters cannot do
 * this, hence the table.
 */
namespace CodePage {

/** The character a byte stands for (0 gives U+0000). */
QChar toUnicode(unsigned char byte);

/** The byte for a character, or -1 when the code page lacks it. */
int toByte(QChar character);

/** Bytes to text, one character per byte. */
QString decode(const QByteArray &bytes);

/** Text to bytes, one byte per character; a character the code page lacks becomes "?". */
QByteArray encode(const QString &text);

/**
 * Text from outside made ready for the code page: composed (Unicode form C),
 * so a letter and its marks become the code page's letter ("и" and a breve:
 * "й"), and every combining mark that does not compose with the character
 * before it into one of the code page's left out, the character kept (a
 * stress mark, "e" and an acute: "e"). The code page has no combining marks
 * of its own; any other character it lacks is left for encode() to make "?".
 */
QString composed(const QString &text);

/** The same text with every character the code page lacks replaced by "?". */
QString restrict(const QString &text);

} // namespace CodePage
