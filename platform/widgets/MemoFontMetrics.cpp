#include "platform/widgets/MemoFontMetrics.h"

#include "platform/core/text/CodePage.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace {

qint32 toUnits(qreal pixels)
{
    return qint32(std::lround(pixels * MemoAdvances::Unit));
}

} // namespace

QFont MemoFontMetrics::Prepared(const QFont &font)
{
    QFont result = font;
    // Kerning off alone still lets shaping move glyphs; both keep them at the summed advances.
    result.setKerning(false);
    result.setStyleStrategy(QFont::StyleStrategy(result.styleStrategy() | QFont::PreferNoShaping));
    return result;
}

bool MemoFontMetrics::IsBoxed(unsigned char byte)
{
    return (byte < 0x20 && byte != '\t') || byte == 0x7F || byte == 0x98;
}

QChar MemoFontMetrics::DrawnCharacter(unsigned char byte)
{
    if (IsBoxed(byte))
        return QChar();
    if (byte == 0xAD)
        return QLatin1Char('-');
    return CodePage::toUnicode(byte);
}

MemoFontMetrics::MemoFontMetrics(const QFont &font) : font_(Prepared(font))
{
    const QFontMetricsF metrics(font_);
    ascent_ = metrics.ascent();
    descent_ = metrics.descent();
    lineHeight_ = metrics.lineSpacing();

    // A box as wide as a digit, so a run of control bytes reads like a number.
    const qint32 box = std::max(toUnits(metrics.horizontalAdvance(QLatin1Char('0'))), qint32(MemoAdvances::Unit));
    const qint32 hyphen = toUnits(metrics.horizontalAdvance(QLatin1Char('-')));
    for (int byte = 0; byte < 256; ++byte) {
        const unsigned char b = uchar(byte);
        if (IsBoxed(b))
            advances_.advance[b] = box;
        else if (b == 0xAD)
            advances_.advance[b] = hyphen;
        else
            advances_.advance[b] = toUnits(metrics.horizontalAdvance(CodePage::toUnicode(b)));
    }
    // QTextOption's default tab stop, which drawText uses too.
    advances_.tabStop = 80 * MemoAdvances::Unit;
    advances_.advance['\t'] = advances_.tabStop;

    const qreal width = qreal(box) / MemoAdvances::Unit;
    const qreal inset = std::max<qreal>(1, std::floor(width / 8));
    const qreal top = -std::max<qreal>(2, std::round(ascent_ * 0.7));
    boxRect_ = QRectF(inset, top, std::max<qreal>(1, width - 2 * inset), -top);
}

MemoAdvances memoAdvances(const QFont &font)
{
    return MemoFontMetrics(font).Advances();
}
