#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/**
 * The profile functions beneath TIniFile: reading and writing one value of
 * a settings file of "[Section]" lines and "Key=Value" lines.
 *
 * The file is edited as bytes, never re-serialised: a write changes one
 * line or adds one, and every other byte stays as it was. Lines end in
 * CR LF, LF or a lone CR; a line that is added ends in CR LF. Section and
 * key names match without regard to ASCII letter case and without the
 * blanks (spaces, tabs) around them; values lose the blanks around them.
 * Lines before the first section, lines that are neither a section nor
 * hold "=", belong to nothing and are kept as they are. When a section or
 * a key appears twice, the first one counts, for reading and for writing.
 */
namespace ProfileFile {

/**
 * Files larger than this are not settings files: they are read as holding
 * nothing and never rewritten, so neither a huge file nor an endless device
 * is read into memory. As high as the text area's capacity: another
 * program's keys may make the file large, and a file the program reads
 * whole as a document it reads whole as its settings too.
 */
extern const qsizetype MaxFileSize;

/** The value of key in section, or nothing when either is missing. */
std::optional<QByteArray> findValue(const QByteArray &content, const QByteArray &section,
                                    const QByteArray &key);

/**
 * The content with key in section set to value: an existing key's line is
 * replaced in its place (keeping its line end), a missing key is added after
 * the last key of its section, a missing section is added at the end.
 */
QByteArray withValue(const QByteArray &content, const QByteArray &section,
                     const QByteArray &key, const QByteArray &value);

/**
 * What the file at path holds, for reading. Never fails: a missing,
 * unreadable, special or oversized file, or one that changes while it is
 * read, reads as holding nothing. maxFileSize is the bound beyond which a
 * file counts as oversized.
 */
QByteArray readContents(const QString &path, qsizetype maxFileSize = MaxFileSize);

/**
 * Writes a value to the file at path at once, creating the file if it is
 * missing. Returns false, leaving the file as it was, when the file cannot
 * be read in full (so its other lines would be lost), changes while it is
 * read, is not a regular file, is larger than maxFileSize or would grow
 * beyond it, or cannot be written; and when a name or the value would break
 * the file's lines (a line break or NUL anywhere, "]" in the section, "=" in
 * the key, a key starting "[").
 */
bool writeValue(const QString &path, const QByteArray &section, const QByteArray &key,
                const QByteArray &value, qsizetype maxFileSize = MaxFileSize);

} // namespace ProfileFile
