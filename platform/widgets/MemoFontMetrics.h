#pragma once

#include "platform/core/memo/MemoLayout.h"

#include <QFont>
#include <QRectF>

/**
 * A font as the text area lays out and draws it: kerning off and no
 * shaping, so Qt places every glyph at the sum of the advances before it
 * and what is drawn matches the advance table to the pixel. The bytes that
 * have no visible glyph are drawn as a hollow box, 0xAD as a hyphen.
 */
class MemoFontMetrics
{
public:
    explicit MemoFontMetrics(const QFont &font);

    /** font set up for the text area: draw with this one. */
    static QFont Prepared(const QFont &font);

    /** Control bytes (0x01-0x1F but Tab, and the unusable NUL), 0x7F and 0x98. */
    static bool IsBoxed(unsigned char byte);

    /** What byte is drawn as: the code page's character, "-" for 0xAD; boxed bytes draw none. */
    static QChar DrawnCharacter(unsigned char byte);

    /** The prepared font. */
    const QFont &Font() const { return font_; }
    const MemoAdvances &Advances() const { return advances_; }

    /** In px, as QFontMetricsF gives them for the prepared font. */
    qreal Ascent() const { return ascent_; }
    qreal Descent() const { return descent_; }
    /** The distance from one row's baseline to the next, in px. */
    qreal LineHeight() const { return lineHeight_; }

    /** The advance of a boxed byte, in 1/64 px. */
    qint32 BoxAdvance() const { return advances_.advance[0x01]; }
    /**
     * The hollow box a boxed byte is drawn as, in px, relative to the left
     * end of its advance on the baseline (y grows downward, so top < 0).
     */
    QRectF BoxRect() const { return boxRect_; }

private:
    QFont font_;
    MemoAdvances advances_;
    qreal ascent_ = 0;
    qreal descent_ = 0;
    qreal lineHeight_ = 0;
    QRectF boxRect_;
};

/** The advance table of font, prepared as the text area draws it. */
MemoAdvances memoAdvances(const QFont &font);
