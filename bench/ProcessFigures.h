#pragma once

#include <QByteArray>
#include <QString>

/**
 * A figure the kernel keeps of this process or machine: the number after
 * "key" on its line of a /proc file ("/proc/self/io", "write_bytes:"), in
 * the file's own unit; -1 when it is not there.
 */
qint64 procFigure(const QString &file, const QByteArray &key);
