#include "platform/core/text/CodePage.h"
#include "platform/widgets/MemoFontMetrics.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTest>

#include <cmath>

namespace {

/** Every byte with a glyph of its own, through the code page, as a run of prose would mix them. */
QByteArray printableBytes()
{
    QByteArray bytes;
    for (int byte = 0x20; byte < 256; ++byte) {
        if (!MemoFontMetrics::IsBoxed(uchar(byte)) && byte != 0xAD)
            bytes.append(char(byte));
    }
    // The added text holds pairs such as AV and To, which kerning would pull together, so a font
    // with kerning left on would measure narrower than the sum.
    return bytes + " \xcf\xf0\xe8\xe2\xe5\xf2, World! AVAWAY To. 1234567890 \xd2\xfb \xe8 \xff";
}

// The running x goes into each lookup because a tab's advance depends on where the tab begins. The
// result is in table units, not pixels.
qint64 summedAdvances(const MemoAdvances &advances, const QByteArray &bytes)
{
    qint64 x = 0;
    for (char byte : bytes)
        x += advances.AdvanceAt(uchar(byte), x);
    return x;
}

// The size is in pixels, so the metrics do not depend on the screen's DPI as a point size would.
QFont pixelFont(const QString &family, int pixels, bool bold, bool italic)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

} // namespace

/** The advance table of a real font, and that Qt draws its glyphs where the table says. */
class TestMemoFontMetrics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void preparesTheFontForSummedAdvances();
    void tableMatchesTheFont_data();
    void tableMatchesTheFont();
    void drawingMatchesTheSummedAdvances_data();
    void drawingMatchesTheSummedAdvances();
    void glyphlessBytesGetABoxAndSoftHyphenAHyphen();
};

void TestMemoFontMetrics::preparesTheFontForSummedAdvances()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // A flag set beforehand shows that Prepared adds to the strategy and does not replace it.
    font.setStyleStrategy(QFont::PreferAntialias);
    const QFont prepared = MemoFontMetrics::Prepared(font);
    QVERIFY(!prepared.kerning());
    QVERIFY(prepared.styleStrategy() & QFont::PreferNoShaping);
    QVERIFY(prepared.styleStrategy() & QFont::PreferAntialias);
    QCOMPARE(prepared.family(), font.family());
    QCOMPARE(MemoFontMetrics(font).Font(), prepared);
}

void TestMemoFontMetrics::tableMatchesTheFont_data()
{
    QTest::addColumn<QFont>("font");

    for (const char *family : {"DejaVu Sans", "Liberation Serif", "Liberation Mono", "DejaVu Serif"}) {
        for (int pixels : {11, 15, 24}) {
            QTest::addRow("%s %d px", family, pixels) << pixelFont(QString::fromLatin1(family), pixels, false, false);
        }
        QTest::addRow("%s bold italic", family) << pixelFont(QString::fromLatin1(family), 15, true, true);
    }
}

void TestMemoFontMetrics::tableMatchesTheFont()
{
    QFETCH(QFont, font);

    const MemoFontMetrics metrics(font);
    const QFontMetricsF qt(metrics.Font());
    const MemoAdvances &advances = metrics.Advances();
    QCOMPARE(memoAdvances(font).advance, advances.advance);
    QCOMPARE(metrics.Ascent(), qt.ascent());
    QCOMPARE(metrics.Descent(), qt.descent());
    QCOMPARE(metrics.LineHeight(), qt.lineSpacing());

    // Every stretch of the text, laid out by Qt as a whole, is as wide as the
    // table's sum over it: a caret or a click anywhere lands where Qt draws.
    const QByteArray bytes = printableBytes();
    for (qsizetype length = 1; length <= bytes.size(); ++length) {
        const QByteArray prefix = bytes.left(length);
        const qreal whole = qt.horizontalAdvance(CodePage::decode(prefix)) * MemoAdvances::Unit;
        QVERIFY2(qreal(summedAdvances(advances, prefix)) == whole, qPrintable(QString::number(length)));
    }
}

void TestMemoFontMetrics::drawingMatchesTheSummedAdvances_data()
{
    tableMatchesTheFont_data();
}

void TestMemoFontMetrics::drawingMatchesTheSummedAdvances()
{
    QFETCH(QFont, font);

    const MemoFontMetrics metrics(font);
    const QByteArray bytes = printableBytes().left(120);
    const QString text = CodePage::decode(bytes);
    const qreal width = qreal(summedAdvances(metrics.Advances(), bytes)) / MemoAdvances::Unit;
    const QSize size(int(std::ceil(width)) + 20, int(std::ceil(metrics.LineHeight())) + 8);
    // drawText takes the left end of the baseline, so the ascent is added to leave 4 px above the
    // tallest glyphs.
    const QPointF origin(4, 4 + metrics.Ascent());

    QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // images are compared.
        QPainter painter(&drawn);
        painter.setFont(metrics.Font());
        painter.setPen(Qt::black);
        painter.drawText(origin, text);
    }

    // The same glyphs, each placed by hand at the sum of the advances before it.
    const QRawFont raw = QRawFont::fromFont(metrics.Font());
    const QList<quint32> glyphs = raw.glyphIndexesForString(text);
    // Positions are computed per byte, so a glyph list of another length would pair glyphs with
    // the wrong places.
    QCOMPARE(glyphs.size(), text.size());
    QList<QPointF> positions;
    qint64 x = 0;
    for (char byte : bytes) {
        // The position is stored before the advance is added: advances of 10 px and 7 px put the
        // first three glyphs at 0, 10 and 17.
        positions.append(QPointF(qreal(x) / MemoAdvances::Unit, 0));
        x += metrics.Advances().AdvanceAt(uchar(byte), x);
    }
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    QImage placed(size, QImage::Format_ARGB32_Premultiplied);
    placed.fill(Qt::white);
    {
        QPainter painter(&placed);
        painter.setPen(Qt::black);
        painter.drawGlyphRun(origin, run);
    }

    if (!raw.supportsCharacter(text.at(text.size() - 1)))
        QSKIP("the font lacks Cyrillic: fallback glyphs come from another font");
    QCOMPARE(drawn, placed);
}

void TestMemoFontMetrics::glyphlessBytesGetABoxAndSoftHyphenAHyphen()
{
    const MemoFontMetrics metrics(pixelFont(QStringLiteral("DejaVu Sans"), 15, false, false));
    const QFontMetricsF qt(metrics.Font());
    const MemoAdvances &advances = metrics.Advances();

    QVERIFY(metrics.BoxAdvance() >= MemoAdvances::Unit);
    for (int byte : {0x00, 0x01, 0x08, 0x0A, 0x0B, 0x0D, 0x1B, 0x1F, 0x7F, 0x98}) {
        QVERIFY2(MemoFontMetrics::IsBoxed(uchar(byte)), qPrintable(QString::number(byte, 16)));
        QCOMPARE(advances.advance[byte], metrics.BoxAdvance());
        QVERIFY(MemoFontMetrics::DrawnCharacter(uchar(byte)).isNull());
    }
    for (int byte : {0x09, 0x20, 0x41, 0xA0, 0xAD, 0xFF})
        QVERIFY2(!MemoFontMetrics::IsBoxed(uchar(byte)), qPrintable(QString::number(byte, 16)));

    // The box lies within its advance and stands on the baseline, inside the row.
    const QRectF box = metrics.BoxRect();
    QVERIFY(box.left() > 0);
    QVERIFY(box.right() < qreal(metrics.BoxAdvance()) / MemoAdvances::Unit);
    QCOMPARE(box.bottom(), 0.0);
    QVERIFY(box.top() < 0);
    QVERIFY(-box.top() <= metrics.Ascent());

    QCOMPARE(MemoFontMetrics::DrawnCharacter(0xAD), QLatin1Char('-'));
    QCOMPARE(qreal(advances.advance[0xAD]), qt.horizontalAdvance(QLatin1Char('-')) * MemoAdvances::Unit);
    QCOMPARE(MemoFontMetrics::DrawnCharacter(0xC0), QChar(0x0410));

    // Tab goes to QTextOption's default stop, 80 px, as drawText places it.
    QCOMPARE(advances.tabStop, 80 * MemoAdvances::Unit);
    // The tab is measured with an x behind it, whose own width is then taken off. From x = 0 the
    // tab covers one whole stop.
    QCOMPARE(qreal(advances.AdvanceAt('\t', 0)) / MemoAdvances::Unit,
             qt.horizontalAdvance(QStringLiteral("\tx")) - qt.horizontalAdvance(QLatin1Char('x')));
}

QTEST_MAIN(TestMemoFontMetrics)
#include "tst_memofontmetrics.moc"
