#pragma once

#include "platform/widgets/Font.h"

/**
 * What the user chose in the font dialog, and how a confirmed choice goes
 * into the font the dialog showed: face, height and style always; the
 * character set only for another face or a picked script; the colour only
 * when one was picked. Everything else, pitch included, keeps its value.
 */
struct FontChoice
{
    QString Face;
    int Height = -11;
    TFontStyles Style;
    TFontCharset Charset = DEFAULT_CHARSET;
    bool ScriptPicked = false;
    TColor Color = clWindowText;
    bool ColorPicked = false;

    TFont AppliedTo(const TFont &shown) const;
};

/** Face names are the same face when they differ only in case. */
bool sameFace(const QString &a, const QString &b);

/** The largest size in points the dialog takes. */
constexpr double maxFontPoints = 1638;

/** The height (negative: pixels) of a size in points at 96 pixels per inch. */
int heightOfPoints(double points);

/**
 * A height shown as points at 96 pixels per inch: whole points where they
 * give the same height back ("8" for -11), else one decimal ("10.5" for
 * -14), so confirming an untouched size never changes the height.
 */
QString pointsOfHeight(int height);

/** A typed size in points ("10", "10.5", "10,5"); 0 when it is none the dialog takes. */
double parsePoints(const QString &text);
