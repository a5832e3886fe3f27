#include "Program.h"

#include "ChildUnit/ChildUnit.h"
#include "MainUnit/MainUnit.h"
#include "platform/Application.h"

#include <QApplication>

namespace Program {

void Initialize()
{
    Application.Title = QStringLiteral("QUILLORA");
    Application.HelpFile = QStringLiteral("help.doc");
    Application.Terminated = false;
    // Only the main window's accepted close ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
}

void CreateForms()
{
    new TMainForm;
    ChildForm = new TChildForm(MainForm);
}

int Run()
{
    MainForm->show();
    return QApplication::exec();
}

void DestroyForms()
{
    delete MainForm;
}

} // namespace Program
