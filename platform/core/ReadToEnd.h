#pragma once

#include <QByteArray>

/** How reading a file to its end went. */
enum class ReadOutcome { Complete, TooLarge, Failed };

/**
 * Reads an open file to its end into one buffer. sizeHint (the size the
 * file had when it was opened) sizes the buffer, with one byte to spare so
 * that a file which has grown is noticed without a second allocation. More
 * than limit bytes end the read as TooLarge, so neither a file that grows
 * nor an endless device fills the memory. For a file that is not regular, a
 * read that would block (a pipe or device with nothing waiting) ends the
 * data: what has arrived is the file.
 */
ReadOutcome readToEnd(int fd, bool regular, qsizetype sizeHint, qsizetype limit, QByteArray &bytes);
