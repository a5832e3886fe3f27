#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

/**
 * The program's start-up and end, apart from main() so that tests run the
 * very same steps.
 */
namespace Program {

/** Sets up the application object: title, help file, how the program ends. */
void Initialize();

/** Creates the main window, the start-up document (the current document), then the About box, hidden. */
void CreateForms();

/**
 * The files named by the command line (as QCoreApplication::arguments()
 * gives it, the program first and Qt's own options taken out): URLs as
 * they stand, other names as files, relative ones from the working folder.
 */
QList<QUrl> FilesToOpen(const QStringList &arguments);

/** Opens the files named by the command line, each as Open does (see FilesToOpen). */
void OpenCommandLineFiles(const QStringList &arguments);

/**
 * Shows the main window and runs the event loop until the program is told
 * to end; the files named by the command line open once the loop runs.
 */
int Run(const QStringList &arguments = {});

/** Destroys every window that is left, without asking anything. */
void DestroyForms();

} // namespace Program
