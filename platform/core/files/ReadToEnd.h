#pragma once

#include <QByteArray>

/** How reading a file to its end went. */
enum class ReadOutcome { Complete, TooLarge, Failed };

/**
 * Reads an open file to its end into one buffer. sizeHint (the size the
 * file had when it was opened) sizes the buffer, with one byte to spare so
 * that a file which has grown is noticed without a second allocation. More
 * than limit bytes end the read as TooLarge, so neither a file that grows
 * nor an endless device fills the memory.
 *
 * A named pipe is read like a stream, to the moment its last writer closes
 * it (at once when it has no writer); while it waits for bytes the program
 * goes on answering (events other than user input are handled), and no byte
 * for StreamIdleMs fails the read rather than cutting the text. For any
 * other file that is not regular, a read that would block (a device with
 * nothing waiting) ends the data: what has arrived is the file.
 */
ReadOutcome readToEnd(int fd, bool regular, qsizetype sizeHint, qsizetype limit, QByteArray &bytes);

/** How long a named pipe may keep silent before its read fails. */
constexpr int StreamIdleMs = 4000;

/**
 * True while a read waits on a named pipe and lets events through: the
 * caller of the read must still be there when it returns, so nothing may
 * close the windows meanwhile.
 */
bool isReadingStream();
