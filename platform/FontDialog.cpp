#include "FontDialog.h"

#include "FontDialogWindow.h"

bool TFontDialog::Execute(QWidget *parent)
{
    FontDialogWindow window(Font, parent);
    if (window.exec() != QDialog::Accepted)
        return false;
    Font = window.chosenFont();
    return true;
}
