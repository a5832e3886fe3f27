#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSize>
#include <QtTest>

#include <algorithm>

/**
 * The pictures as the program loads them from its resources: 16-colour
 * drawings whose white is a real colour, since the menu and the image list
 * make white transparent themselves.
 */
class TestPictures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isSixteenColourPicture_data();
    void isSixteenColourPicture();
    void smallPictureHasWhiteBackgroundAndDrawing_data();
    void smallPictureHasWhiteBackgroundAndDrawing();
    void redDiskIsYellowDiskInRed();
    void letteredPictureIsRedOnYellow_data();
    void letteredPictureIsRedOnYellow();
    void largeIconIsTheSmallIconEnlarged();
};

namespace {

const QRgb White = qRgb(0xFF, 0xFF, 0xFF);
const QRgb Black = qRgb(0x00, 0x00, 0x00);
const QRgb Olive = qRgb(0x80, 0x80, 0x00);
const QRgb Grey = qRgb(0x80, 0x80, 0x80);
const QRgb Red = qRgb(0xFF, 0x00, 0x00);
const QRgb Yellow = qRgb(0xFF, 0xFF, 0x00);

const QList<QRgb> ClassicPalette = {
    Black, qRgb(0x80, 0x00, 0x00), qRgb(0x00, 0x80, 0x00), Olive,
    qRgb(0x00, 0x00, 0x80), qRgb(0x80, 0x00, 0x80), qRgb(0x00, 0x80, 0x80), Grey,
    qRgb(0xC0, 0xC0, 0xC0), Red, qRgb(0x00, 0xFF, 0x00), Yellow,
    qRgb(0x00, 0x00, 0xFF), qRgb(0xFF, 0x00, 0xFF), qRgb(0x00, 0xFF, 0xFF), White,
};

QHash<QRgb, int> colourCounts(const QImage &image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    return counts;
}

QString colourName(QRgb rgb)
{
    return QColor::fromRgba(rgb).name(QColor::HexArgb);
}

QImage load(const QString &path)
{
    return QImage(path).convertToFormat(QImage::Format_ARGB32);
}

} // namespace

void TestPictures::isSixteenColourPicture_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");

    const QSize button(16, 16);
    QTest::newRow("new-page") << ":/resources/new-page.xpm" << button;
    QTest::newRow("folder") << ":/resources/folder.xpm" << button;
    QTest::newRow("yellow-disk") << ":/resources/yellow-disk.xpm" << button;
    QTest::newRow("red-disk") << ":/resources/red-disk.xpm" << button;
    QTest::newRow("exit-sheet") << ":/resources/exit-sheet.xpm" << button;
    QTest::newRow("two-pages") << ":/resources/two-pages.xpm" << button;
    QTest::newRow("scissors") << ":/resources/scissors.xpm" << button;
    QTest::newRow("clipboard") << ":/resources/clipboard.xpm" << button;
    QTest::newRow("about") << ":/resources/about.xpm" << QSize(81, 73);
    QTest::newRow("program icon") << ":/resources/quillora.xpm" << QSize(32, 32);
    QTest::newRow("large program icon") << ":/resources/icons/quillora-128.xpm" << QSize(128, 128);
}

void TestPictures::isSixteenColourPicture()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);

    const QImage image = load(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), size);

    // Every colour one of the sixteen, opaque: a "None" pixel has alpha 0 and is none of them.
    const QHash<QRgb, int> counts = colourCounts(image);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        QVERIFY2(ClassicPalette.contains(it.key()), qPrintable(colourName(it.key())));
}

void TestPictures::smallPictureHasWhiteBackgroundAndDrawing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QList<QRgb>>("drawnIn");

    QTest::newRow("new-page") << ":/resources/new-page.xpm" << QList<QRgb>{Black};
    QTest::newRow("folder") << ":/resources/folder.xpm" << QList<QRgb>{Olive, Black};
    QTest::newRow("yellow-disk") << ":/resources/yellow-disk.xpm" << QList<QRgb>{Yellow, Black};
    QTest::newRow("red-disk") << ":/resources/red-disk.xpm" << QList<QRgb>{Red, Black};
    QTest::newRow("exit-sheet") << ":/resources/exit-sheet.xpm" << QList<QRgb>{Red, Black};
    QTest::newRow("two-pages") << ":/resources/two-pages.xpm" << QList<QRgb>{Black};
    QTest::newRow("scissors") << ":/resources/scissors.xpm" << QList<QRgb>{Grey};
    QTest::newRow("clipboard") << ":/resources/clipboard.xpm" << QList<QRgb>{Olive, Yellow, Black};
}

void TestPictures::smallPictureHasWhiteBackgroundAndDrawing()
{
    QFETCH(QString, path);
    QFETCH(QList<QRgb>, drawnIn);

    const QImage image = load(path);
    QVERIFY2(!image.isNull(), qPrintable(path));

    // The menu takes the bottom-left pixel as its transparent colour.
    QCOMPARE(colourName(image.pixel(0, image.height() - 1)), colourName(White));

    const QHash<QRgb, int> counts = colourCounts(image);
    const int pixels = image.width() * image.height();
    const int drawn = pixels - counts.value(White);
    QVERIFY2(drawn >= pixels / 8, qPrintable(QString::number(drawn)));
    QVERIFY2(counts.value(White) >= pixels / 8, "no white left to show the background through");
    for (QRgb colour : drawnIn)
        QVERIFY2(counts.contains(colour), qPrintable(colourName(colour)));
}

void TestPictures::redDiskIsYellowDiskInRed()
{
    const QImage yellowDisk = load(QStringLiteral(":/resources/yellow-disk.xpm"));
    const QImage redDisk = load(QStringLiteral(":/resources/red-disk.xpm"));
    QVERIFY(!yellowDisk.isNull());
    QCOMPARE(redDisk.size(), yellowDisk.size());

    for (int y = 0; y < yellowDisk.height(); ++y) {
        for (int x = 0; x < yellowDisk.width(); ++x) {
            const QRgb yellowPixel = yellowDisk.pixel(x, y);
            const QRgb expected = yellowPixel == Yellow ? Red : yellowPixel;
            QVERIFY2(redDisk.pixel(x, y) == expected,
                     qPrintable(QStringLiteral("at %1,%2: %3").arg(x).arg(y).arg(colourName(redDisk.pixel(x, y)))));
        }
    }
}

void TestPictures::letteredPictureIsRedOnYellow_data()
{
    QTest::addColumn<QString>("path");

    QTest::newRow("about") << ":/resources/about.xpm";
    QTest::newRow("program icon") << ":/resources/quillora.xpm";
    QTest::newRow("large program icon") << ":/resources/icons/quillora-128.xpm";
}

void TestPictures::letteredPictureIsRedOnYellow()
{
    QFETCH(QString, path);

    const QImage image = load(path);
    QVERIFY2(!image.isNull(), qPrintable(path));

    const QHash<QRgb, int> counts = colourCounts(image);
    const auto mostCommon = std::max_element(counts.cbegin(), counts.cend());
    QCOMPARE(colourName(mostCommon.key()), colourName(Yellow));
    // A name in two lines of letters covers a good part of the picture, not a few dots.
    const int pixels = image.width() * image.height();
    QVERIFY2(counts.value(Red) >= pixels / 5, qPrintable(QString::number(counts.value(Red))));
}

void TestPictures::largeIconIsTheSmallIconEnlarged()
{
    const QImage small = load(QStringLiteral(":/resources/quillora.xpm"));
    const QImage large = load(QStringLiteral(":/resources/icons/quillora-128.xpm"));
    QVERIFY(!small.isNull());
    QCOMPARE(large.size(), small.size() * 4);

    // Only corners may be smoothed: every 4 x 4 block keeps its pixel's colour as the clear majority.
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            const QRgb expected = small.pixel(x, y);
            int same = 0;
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 4; ++dx)
                    same += large.pixel(4 * x + dx, 4 * y + dy) == expected ? 1 : 0;
            QVERIFY2(same > 8, qPrintable(QStringLiteral("block %1,%2 keeps %3 of 16").arg(x).arg(y).arg(same)));
        }
    }
}

QTEST_GUILESS_MAIN(TestPictures)
#include "tst_pictures.moc"
