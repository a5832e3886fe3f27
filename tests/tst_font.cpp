/*
 * Checks what TFont hands to Qt: the QFont it builds, the QColor its colour becomes under a
 * palette, and when two fonts count as equal. A slot whose name ends in _data runs first and fills
 * a table; the slot of the same name without that ending then runs once per row and fetches the
 * columns by name. Column names and types must therefore agree in both places, or the fetch fails
 * at run time. The tests share no state, and the fonts start from a default TFont with the parts
 * under test changed.
 */
#include "platform/widgets/Font.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPalette>
#include <QTest>

// Lets a TFont be stored in a table column and fetched back.
Q_DECLARE_METATYPE(TFont)

/** TFont as drawn: the QFont it gives and the colours it resolves to. */
class TestFont : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultsAreTheDialogsFirstFont();
    void toQFont_data();
    void toQFont();
    void positiveHeightIsTheCell();
    void toQColor_data();
    void toQColor();
    void equalityLooksAtEveryPart_data();
    void equalityLooksAtEveryPart();
};

void TestFont::defaultsAreTheDialogsFirstFont()
{
    const TFont font;
    QCOMPARE(font.Name, QStringLiteral("MS Sans Serif"));
    // A negative height is the character height in pixels: the first row of toQFont() turns this
    // -11 into a pixel size of 11.
    QCOMPARE(font.Height, -11);
    QCOMPARE(font.Style, TFontStyles());
    QCOMPARE(font.Charset, DEFAULT_CHARSET);
    QCOMPARE(font.Color, clWindowText);
    QCOMPARE(font.Pitch, fpDefault);
}

void TestFont::toQFont_data()
{
    QTest::addColumn<TFont>("font");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<bool>("strikeOut");
    QTest::addColumn<bool>("fixedPitch");

    TFont dialog;
    QTest::newRow("dialog's first font, 11 px") << dialog << 11 << false << false << false << false << false;

    TFont memo;
    memo.Name = QStringLiteral("Arial");
    memo.Height = -15;
    memo.Charset = RUSSIAN_CHARSET;
    QTest::newRow("document font, 15 px") << memo << 15 << false << false << false << false << false;

    TFont boldItalic = memo;
    boldItalic.Style = fsBold | fsItalic;
    QTest::newRow("bold italic") << boldItalic << 15 << true << true << false << false << false;

    TFont lines = memo;
    lines.Height = -27;
    lines.Style = fsUnderline | fsStrikeOut;
    QTest::newRow("underline and strike-out") << lines << 27 << false << false << true << true << false;

    TFont fixed = memo;
    fixed.Name = QStringLiteral("Courier New");
    fixed.Pitch = fpFixed;
    QTest::newRow("fixed pitch") << fixed << 15 << false << false << false << false << true;
}

void TestFont::toQFont()
{
    QFETCH(TFont, font);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(bool, underline);
    QFETCH(bool, strikeOut);
    QFETCH(bool, fixedPitch);

    const QFont qfont = font.toQFont();
    // The face is asked for as named; fontconfig finds a stand-in for a missing one.
    QCOMPARE(qfont.family(), font.Name);
    QCOMPARE(qfont.pixelSize(), pixelSize);
    QCOMPARE(qfont.bold(), bold);
    // bold() is true only above QFont::Medium, so this also catches a weight between normal and
    // bold on the rows that are not bold.
    QCOMPARE(qfont.weight() > QFont::Normal, bold);
    QCOMPARE(qfont.italic(), italic);
    QCOMPARE(qfont.underline(), underline);
    QCOMPARE(qfont.strikeOut(), strikeOut);
    QCOMPARE(qfont.fixedPitch(), fixedPitch);
}

void TestFont::positiveHeightIsTheCell()
{
    TFont font;
    font.Name = QStringLiteral("DejaVu Sans");
    font.Height = 40;
    const QFont qfont = font.toQFont();
    // The character height is the cell less its leading: smaller, and the
    // line height lands at the cell.
    QVERIFY(qfont.pixelSize() > 0);
    QVERIFY(qfont.pixelSize() < 40);
    // Pixel sizes are whole numbers, so the line height may miss the cell a little; up to 2 pixels
    // are allowed.
    QVERIFY(qAbs(QFontMetricsF(qfont).height() - 40) <= 2);
}

void TestFont::toQColor_data()
{
    QTest::addColumn<TColor>("color");
    QTest::addColumn<QColor>("expected");

    // The small numbers in the palette rows repeat the palette built in toQColor(); the two places
    // must change together.
    QTest::newRow("window text from the palette") << clWindowText << QColor(1, 2, 3);
    QTest::newRow("window from the palette") << clWindow << QColor(4, 5, 6);
    QTest::newRow("button face from the palette") << clBtnFace << QColor(7, 8, 9);
    QTest::newRow("info background from the palette") << clInfoBk << QColor(10, 11, 12);
    QTest::newRow("red is 0x0000FF") << clRed << QColor(255, 0, 0);
    QTest::newRow("blue is 0xFF0000") << clBlue << QColor(0, 0, 255);
    QTest::newRow("navy") << clNavy << QColor(0, 0, 128);
    QTest::newRow("sky blue") << clSkyBlue << QColor(0xA6, 0xCA, 0xF0);
    // The lowest byte is red: 0x56 is red, 0x34 green and 0x12 blue.
    QTest::newRow("bytes in BGR order") << TColor(0x00123456) << QColor(0x56, 0x34, 0x12);
}

void TestFont::toQColor()
{
    QFETCH(TColor, color);
    QFETCH(QColor, expected);

    QPalette palette;
    palette.setColor(QPalette::Text, QColor(1, 2, 3));
    // The 99 here and the 98 below are decoys that no row expects, so a lookup under WindowText or
    // Window instead of Text or Base fails.
    palette.setColor(QPalette::WindowText, QColor(99, 99, 99));
    palette.setColor(QPalette::Base, QColor(4, 5, 6));
    palette.setColor(QPalette::Window, QColor(98, 98, 98));
    palette.setColor(QPalette::Button, QColor(7, 8, 9));
    palette.setColor(QPalette::ToolTipBase, QColor(10, 11, 12));
    // The slot of the same name hides the free function inside the class, hence the leading
    // colons.
    QCOMPARE(::toQColor(color, palette), expected);
}

void TestFont::equalityLooksAtEveryPart_data()
{
    QTest::addColumn<TFont>("other");

    TFont font;
    font.Name = QStringLiteral("ms sans serif");
    QTest::newRow("name, in case only") << font;
    // Back to the defaults, so that each row differs from TFont() in one part alone.
    font = TFont();
    font.Height = -12;
    QTest::newRow("height") << font;
    font = TFont();
    font.Pitch = fpVariable;
    QTest::newRow("pitch") << font;
    font = TFont();
    font.Style = fsUnderline;
    QTest::newRow("style") << font;
    font = TFont();
    font.Charset = RUSSIAN_CHARSET;
    QTest::newRow("charset") << font;
    font = TFont();
    font.Color = clBlack;
    QTest::newRow("colour") << font;
}

void TestFont::equalityLooksAtEveryPart()
{
    QFETCH(TFont, other);
    QVERIFY(TFont() == TFont());
    // Asked through both operators, so that != and == cannot disagree.
    QVERIFY(other != TFont());
    QVERIFY(!(other == TFont()));
}

QTEST_MAIN(TestFont)
#include "tst_font.moc"
