// The last menu of the menu bar, "?", which opens the About box.

#include "MainUnit.h"

#include "About/About.h"
#include "platform/Application.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

void TMainForm::CreateHelpMenu()
{
    N14 = menuBar()->addMenu(QStringLiteral("?"));
    N14->setObjectName(QStringLiteral("N14"));
    N15 = N14->addAction(QStringLiteral("&О программе"));
    N15->setObjectName(QStringLiteral("N15"));
    connect(N15, &QAction::triggered, this, [this] { guarded([&] { N15Click(N15); }); });
}

void TMainForm::N15Click(QObject *)
{
    if (AboutBox)
        AboutBox->Show();
}
