#include "platform/widgets/Font.h"

#include <QFontMetricsF>
#include <QPalette>

#include <cmath>

namespace {

constexpr quint32 systemColourFlag = 0xFF000000u;

/** The palette role standing in for a system colour index. */
QPalette::ColorRole roleOfSystemColour(quint32 index)
{
    switch (index) {
    case 0x05: // window background
        return QPalette::Base;
    case 0x08: // window text: drawn on the window background
        return QPalette::Text;
    case 0x0D: // highlight
        return QPalette::Highlight;
    case 0x0E: // highlighted text
        return QPalette::HighlightedText;
    case 0x0F: // button face
        return QPalette::Button;
    case 0x12: // button text
        return QPalette::ButtonText;
    case 0x17: // tooltip text
        return QPalette::ToolTipText;
    case 0x18: // tooltip background
        return QPalette::ToolTipBase;
    default:
        return QPalette::WindowText;
    }
}

} // namespace

QColor toQColor(TColor color, const QPalette &palette)
{
    const auto bits = quint32(color);
    if ((bits & 0xFF000000u) == systemColourFlag)
        return palette.color(QPalette::Active, roleOfSystemColour(bits & 0xFFu));
    return QColor(int(bits & 0xFFu), int((bits >> 8) & 0xFFu), int((bits >> 16) & 0xFFu));
}

QFont TFont::toQFont() const
{
    QFont font(Name);
    font.setWeight(Style.testFlag(fsBold) ? QFont::Bold : QFont::Normal);
    font.setItalic(Style.testFlag(fsItalic));
    font.setUnderline(Style.testFlag(fsUnderline));
    font.setStrikeOut(Style.testFlag(fsStrikeOut));
    if (Pitch == fpFixed) {
        font.setFixedPitch(true);
        font.setStyleHint(QFont::Monospace);
    }

    if (Height < 0) {
        font.setPixelSize(-Height);
    } else if (Height > 0) {
        // A positive height is the whole cell, leading included: size the
        // character height so that the font's line height comes out at it.
        font.setPixelSize(Height);
        const qreal cell = QFontMetricsF(font).height();
        if (cell > 0)
            font.setPixelSize(qMax(1, int(std::lround(Height * Height / cell))));
    }
    return font;
}

bool TFont::operator==(const TFont &other) const
{
    return Name == other.Name && Height == other.Height && Pitch == other.Pitch
        && Style == other.Style && Charset == other.Charset && Color == other.Color;
}
