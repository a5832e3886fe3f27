/*
 * Runs the window on Font and stores the result only on acceptance.
 */
#include "platform/widgets/FontDialog.h"

#include "platform/widgets/FocusRestorer.h"
#include "platform/widgets/FontDialogWindow.h"

bool TFontDialog::Execute(QWidget *parent)
{
    // Declared before the window, so it is destroyed after it and gives the focus back once the
    // dialog is gone.
    FocusRestorer restorer;
    FontDialogWindow window(Font, parent);
    if (window.exec() != QDialog::Accepted)
        return false;
    Font = window.ChosenFont();
    return true;
}
