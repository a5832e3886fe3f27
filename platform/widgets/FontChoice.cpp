/*
 * Merges a dialog choice into a font and converts between sizes in points and negative pixel
 * heights, allowing for what rounding to whole pixels loses.
 */
#include "platform/widgets/FontChoice.h"

#include <QLocale>

#include <cmath>
#include <cstdlib>

TFont FontChoice::AppliedTo(const TFont &shown) const
{
    TFont font = shown;
    font.Name = Face;
    font.Height = Height;
    font.Style = Style;
    if (ScriptPicked || !sameFace(Face, shown.Name))
        font.Charset = Charset;
    if (ColorPicked)
        font.Color = Color;
    return font;
}

bool sameFace(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

int heightOfPoints(double points)
{
    return -int(std::lround(points * 96.0 / 72.0));
}

QString pointsOfHeight(int height)
{
    const double points = std::abs(height) * 72.0 / 96.0;
    const double whole = std::round(points);
    // Height -11 is 8.25 points; 8 points give -11 again, so "8" will do. Height -14 is 10.5
    // points, and 11 points give -15, so the decimal is kept.
    if (whole >= 1 && heightOfPoints(whole) == -std::abs(height))
        return QString::number(whole, 'f', 0);
    if (height == 0)
        return QString();
    return QString::number(std::round(points * 10) / 10, 'f', 1);
}

double parsePoints(const QString &text)
{
    QString number = text.trimmed();
    number.replace(u',', u'.');
    bool ok = false;
    const double points = QLocale::c().toDouble(number, &ok);
    // Zero can stand for a refusal because accepted sizes start at 1.
    if (!ok || !std::isfinite(points) || points < 1 || points > maxFontPoints)
        return 0;
    return points;
}
