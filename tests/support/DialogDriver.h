#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

/**
 * Answers the program's file dialogs and font dialog for real, from tests.
 * Queue the answer first, then trigger what shows the dialog: the answer
 * waits (polling, never a fixed wait) until its kind of dialog is the
 * active modal window, works its controls as a user would, and records what
 * the dialog showed. A message box that comes up first is left to whoever
 * answers it. An answer that cannot be carried out is recorded as a failure
 * and the dialog is cancelled, so a test never hangs on an open dialog.
 *
 *     auto seen = DialogDriver::acceptFileDialog(path);
 *     mainWindow.N3Click(nullptr);               // shows the open dialog
 *     QVERIFY2(seen->answered, qPrintable(seen->failure));
 *     QCOMPARE(seen->title, QStringLiteral("Открыть текстовый файл"));
 */
namespace DialogDriver {

/** How long an answer waits for its dialog before it counts as not shown. */
constexpr int defaultWaitMs = 10000;

/** What a file dialog showed, and how its answer went. */
struct FileDialogSeen
{
    bool answered = false;
    QString failure;
    QString objectName;   // "OpenDialog" or "SaveDialog"
    QString title;
    QStringList fileTypes;   // the list of file types, as shown
    QString fileType;        // selected when it came up
    QString folder;          // shown when it came up
    QString fileName;        // in the name box when it came up
    QStringList listed;      // names listed in listFolder (sorted), when asked for
    QString question;        // text of a question the dialog asked on confirm

    /** Answered, or given up: check this with QTRY_VERIFY when the dialog comes up later. */
    bool done() const { return answered || !failure.isEmpty(); }
};

struct FileDialogAnswer
{
    QString path;            // typed into the name box before confirming ("" leaves the box)
    QString fileType;        // chosen in the list of file types first ("" leaves it)
    bool confirm = true;     // false: cancel with the dialog's cancel button
    QString listFolder;      // when set: show this folder and record what it lists...
    QStringList expectListed;  // ...once exactly these are listed (or the wait is over)
};

std::shared_ptr<FileDialogSeen> answerFileDialog(const FileDialogAnswer &answer,
                                                 int waitMs = defaultWaitMs);

/** Types path into the next file dialog's name box and confirms. */
std::shared_ptr<FileDialogSeen> acceptFileDialog(const QString &path, const QString &fileType = {});

/** Cancels the next file dialog (after choosing fileType, when given). */
std::shared_ptr<FileDialogSeen> cancelFileDialog(const QString &fileType = {});

/** What the font dialog showed, and how its answer went. */
struct FontDialogSeen
{
    bool answered = false;
    QString failure;
    QString title;
    // As it came up:
    QString face;
    QString style;
    QString size;
    bool strikeOut = false;
    bool underline = false;
    QString colour;    // "" when no entry is selected
    QString script;
    QStringList faces, styles, sizes, colours, scripts;
    // Once the choices were made, just before closing:
    QString sampleText;
    QFont sampleFont;
    QColor sampleColour;
    bool okEnabled = false;

    bool done() const { return answered || !failure.isEmpty(); }
};

struct FontDialogAnswer
{
    enum class Close { Ok, CancelButton, Escape, CloseBox };

    QString face;            // clicked in the face list ("" leaves it)
    QString typedFace;       // typed into the face box ("" leaves it)
    QString style;           // clicked in the style list
    QString size;            // typed into the size box
    std::optional<bool> strikeOut;
    std::optional<bool> underline;
    QString colour;          // picked in the colour list by its name
    QString script;          // picked in the script list by its name
    Close close = Close::Ok;
};

std::shared_ptr<FontDialogSeen> answerFontDialog(const FontDialogAnswer &answer,
                                                 int waitMs = defaultWaitMs);

/** Confirms the next font dialog as it comes up. */
std::shared_ptr<FontDialogSeen> acceptFontDialog();

/** Cancels the next font dialog with its "Отмена" button. */
std::shared_ptr<FontDialogSeen> cancelFontDialog();

/**
 * Drops the answers still waiting for a dialog, recording "not shown" on
 * each; returns how many there were. Call it in cleanup(), so no answer
 * leaks into the next test.
 */
int dropPending();

} // namespace DialogDriver
