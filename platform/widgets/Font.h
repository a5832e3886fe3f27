#pragma once

#include <QColor>
#include <QFlags>
#include <QFont>
#include <QString>

class QPalette;

enum TFontStyle {
    fsBold = 0x1,
    fsItalic = 0x2,
    fsUnderline = 0x4,
    fsStrikeOut = 0x8,
};
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFontStyles)

enum TFontPitch { fpDefault, fpVariable, fpFixed };

/** A character set number, as fonts of the single-byte world carry it. */
using TFontCharset = unsigned char;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset SYMBOL_CHARSET = 2;
constexpr TFontCharset RUSSIAN_CHARSET = 204;

/**
 * A colour as 0x00BBGGRR, or a system colour (high byte 0xFF, low byte the
 * system colour's index) that takes its value from the palette.
 */
using TColor = qint32;
constexpr TColor clWindowText = TColor(0xFF000008u);
constexpr TColor clWindow = TColor(0xFF000005u);
constexpr TColor clBtnFace = TColor(0xFF00000Fu);
constexpr TColor clInfoBk = TColor(0xFF000018u);
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clSkyBlue = 0xF0CAA6;

/** The colour to draw with; system colours come from the palette. */
QColor toQColor(TColor color, const QPalette &palette);

/**
 * A font as a value: face name, height (negative: character height in
 * pixels), pitch, style, character set and colour. Faces the system lacks
 * are left to fontconfig's substitution.
 */
struct TFont
{
    QString Name = QStringLiteral("MS Sans Serif");
    int Height = -11;
    TFontPitch Pitch = fpDefault;
    TFontStyles Style;
    TFontCharset Charset = DEFAULT_CHARSET;
    TColor Color = clWindowText;

    /** The QFont to draw with, sized in pixels. */
    QFont toQFont() const;

    bool operator==(const TFont &other) const;
    bool operator!=(const TFont &other) const { return !(*this == other); }
};
