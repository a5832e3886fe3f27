// The last menu of the menu bar, "?", which opens the About box.

#include "MainUnit.h"

#include "About/About.h"

void TMainForm::CreateHelpMenu()
{
    N14 = AddMenu(QStringLiteral("N14"), QStringLiteral("?"));
    N15 = AddCommand(N14, QStringLiteral("N15"), QStringLiteral("&О программе"), QString(), &TMainForm::N15Click);
}

void TMainForm::N15Click(QObject *)
{
    if (AboutBox)
        AboutBox->Show();
}
