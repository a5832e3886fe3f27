#pragma once

#include "platform/core/watch/FileVersion.h"

#include <QByteArray>
#include <QString>

/**
 * A document's text written to its file off the user-interface thread, in
 * a child process of its own (ForkedCall): the program goes on painting
 * while the file system takes its time, and a file system that never
 * answers holds up neither the program nor its end. Past about half a second
 * a box says which file is being written and offers «Отмена», which leaves
 * the old file as it was. The text is handed over as the text area shares
 * it, without a copy.
 */
namespace DocumentSave {

/** What a finished save knows of the file it wrote, so that nothing need read it back. */
struct Written
{
    /** The file as the save left it (Other for a pipe or a device). */
    FileStamp stamp;
    /** The digest of the text, the same as of the file's bytes. */
    quint64 digest = 0;
};

/**
 * Writes text to fileName as SaveToFile does and waits for it, with the box
 * past half a second. False when the user called it off: the old file is as
 * it was. Throws EFCreateError or EWriteError as the write would.
 */
bool Write(const QString &fileName, const QByteArray &text, Written &written);

/** How many saves are being written now: the end waits for them. */
int Running();

/** How many writes have not ended yet, those called off included (for tests). */
int Unfinished();

/** Shows the box once a save has run this long. */
constexpr int ProgressDelayMs = 500;

} // namespace DocumentSave
