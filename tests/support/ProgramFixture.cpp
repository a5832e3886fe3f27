#include "ProgramFixture.h"

#include "MainUnit/MainUnit.h"
#include "app/Program.h"

#include <QApplication>
#include <QTest>

namespace ProgramFixture {

bool start()
{
    Program::Initialize();
    Program::CreateForms();
    MainForm->show();
    return QTest::qWaitForWindowActive(MainForm);
}

void stop()
{
    settle();
    Program::DestroyForms();
    settle();
}

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace ProgramFixture
