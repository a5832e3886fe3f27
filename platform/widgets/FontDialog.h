#pragma once

#include "platform/widgets/Font.h"

class QWidget;

/**
 * The font dialog: face, style, size (in points at 96 pixels per inch),
 * strike-out, underline, a list of the 16 standard colours, the script and a
 * sample. It opens showing its own Font, never a document's. On confirm,
 * Font takes the face, height and style always, the character set only for
 * another face or a picked script, the colour only when one was picked.
 */
class TFontDialog
{
public:
    TFont Font;

    /** Shows the dialog modally; true when the user confirmed. */
    bool Execute(QWidget *parent = nullptr);
};
