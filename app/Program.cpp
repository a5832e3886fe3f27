#include "Program.h"

#include "About/About.h"
#include "ChildUnit/ChildUnit.h"
#include "MainUnit/MainUnit.h"
#include "platform/Application.h"

#include <QApplication>
#include <QIcon>

namespace Program {

void Initialize()
{
    Application.Title = QStringLiteral("QUILLORA");
    Application.HelpFile = QStringLiteral("help.doc");
    Application.Terminated = false;
    // Only the main window's accepted close ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // The windows have no icons of their own: they all show the program's.
    QIcon icon(QStringLiteral(":/resources/quillora.xpm"));
    icon.addFile(QStringLiteral(":/resources/icons/quillora-128.xpm"));
    QApplication::setWindowIcon(icon);
}

void CreateForms()
{
    new TMainForm;
    ChildForm = new TChildForm(MainForm);
    new TAboutBox;
}

int Run()
{
    MainForm->show();
    return QApplication::exec();
}

void DestroyForms()
{
    delete MainForm;
    delete AboutBox;
}

} // namespace Program
