#pragma once

#include <QByteArray>
#include <QString>

/**
 * A small file system of its own (tmpfs of kib KiB) mounted on folder, in a
 * user and mount namespace of the calling process alone, so that a full or
 * read-only disk can be met without touching the machine's. Call it in a
 * forked child or a child program, before any thread is started; the mount
 * goes with the process. Empty when it worked, else why not.
 */
QByteArray mountSmallFileSystem(const QString &folder, int kib);
