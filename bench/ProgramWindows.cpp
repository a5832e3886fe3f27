#include "ProgramWindows.h"

#include "MainUnit/MainUnit.h"
#include "app/Program.h"
#include "platform/widgets/RecoveryService.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include <cstdio>

namespace ProgramWindows {

bool Start()
{
    Program::Initialize();
    Program::CreateForms();
    MainForm->show();
    if (QTest::qWaitForWindowExposed(MainForm))
        return true;
    std::fprintf(stderr, "the main window was not shown\n");
    return false;
}

void End()
{
    RecoveryService::End();
    Program::DestroyForms();
    SettleEvents();
}

void SettleEvents()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace ProgramWindows
