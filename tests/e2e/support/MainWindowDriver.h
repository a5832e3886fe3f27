#pragma once

#include "XDriver.h"

#include <QString>

class QuilloraProcess;

/**
 * Drives a running QUILLORA the way a user does, by X keys and clicks: the
 * menu "Файл" (opened by a click on its title at the left end of the menu
 * bar, its items chosen by keys), the file dialogs (found by their titles)
 * and the save question. Positions are never guessed beyond that one title.
 */
class MainWindowDriver
{
public:
    /** Items of "Файл" reached with the Down key, in their order in the menu. */
    enum FileMenuItem { New = 1, Open = 2, Save = 3, SaveAs = 4 };

    MainWindowDriver(const XDriver &x, const QuilloraProcess &program);

    /** Waits for the main window, then gives it the focus; 0 when it did not come. */
    qulonglong waitForMainWindow(int timeoutMs = 15000);
    qulonglong mainWindow() const { return main_; }

    /** Opens "Файл" and chooses an item by keys. */
    bool chooseFromFileMenu(FileMenuItem item, int timeoutMs = 10000);
    /** Opens "Файл" and chooses "&Выход" by its access letter. */
    bool chooseExit();

    /** Opens "Файл", goes on to the last menu "?" and chooses "&О программе" by its access letter. */
    bool chooseAbout();

    /**
     * Waits for the file dialog of that title, types the full path into its
     * name box, confirms with Return, and waits for the dialog to go.
     */
    bool answerFileDialog(const QString &title, const QString &path);
    /** Waits for the file dialog of that title and confirms the name it offers. */
    bool confirmFileDialog(const QString &title);
    /** Waits for the dialog of that title and cancels it with Escape. */
    bool cancelDialog(const QString &title);

    /** Waits for the save question and answers it with keys. */
    bool answerSaveQuestion(const QStringList &keys);
    /** The save question's box, once it is up; 0 when it did not come. */
    qulonglong waitForSaveQuestion(int timeoutMs = 10000) const;

    /** An error report (a box titled like the main window) now up; 0 when none is. */
    qulonglong errorReport() const;

    /** What went wrong in the last call that returned false. */
    QString failure() const { return failure_; }

    static QString saveDialogTitle();
    static QString openDialogTitle();

private:
    /** Opens "Файл" by a click on its title; false when its menu did not come within timeoutMs. */
    bool openFileMenu(int timeoutMs = 10000);
    bool answerDialog(const QString &title, const QStringList &keys, const QString &typed);
    bool fail(const QString &why);

    const XDriver &x_;
    const QuilloraProcess &program_;
    qulonglong main_ = 0;
    QString failure_;
};
