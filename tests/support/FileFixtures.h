#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <functional>

/** Small file helpers that many tests share. */
namespace FileFixtures {

/** The whole content of a file, or "<unreadable>" when it cannot be read. */
QByteArray contentOf(const QString &fileName);

/** Writes a file whole, replacing what was there; false when that fails. */
bool writeFile(const QString &fileName, const QByteArray &content);

/** Cuts the file and writes bytes into the same inode, as `cat > file` does; false when that fails. */
bool writeInPlace(const QString &fileName, const QByteArray &bytes);

/** What most editors and tools do: a new file renamed over the old one. */
bool replaceByRename(const QString &fileName, const QByteArray &content);

/** The file's name taken away, as rm does; false when that fails. */
bool removeFile(const QString &fileName);

/** What another program does to a file (a row of a test's table); false when it could not. */
using OtherProgram = std::function<bool(const QString &fileName)>;

/** Writes all of bytes to a descriptor, going on after interruptions; false when a write fails. */
bool writeAll(int fd, const QByteArray &bytes);

/** The class and message of the failure an action raises, or "no failure". */
QString failureOf(const std::function<void()> &action);

} // namespace FileFixtures

Q_DECLARE_METATYPE(FileFixtures::OtherProgram)
