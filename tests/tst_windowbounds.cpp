// Stored bounds on a desktop of two screens side by side, of unequal height:
// sizes held to the desktop, windows lost off every screen brought back.

#include "MainUnit/MainUnit.h"
#include "platform/widgets/Application.h"
#include "support/ProgramFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

namespace {

// This has to be the path the program itself uses, as the test both plants the file here and reads
// back what the program wrote.
QString settingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/quillora/options.ini");
}

// The result also serves as the expected output and is compared byte for byte, so the order of the
// keys and the CRLF endings matter. QRect(110, 121, 890, 580) gives Top=121, Left=110, Height=580,
// Width=890.
QByteArray boundsFile(const QRect &bounds)
{
    return QStringLiteral("[MainForm]\r\nMainFormTop=%1\r\nMainFormLeft=%2\r\nMainFormHeight=%3\r\nMainFormWidth=%4\r\n")
        .arg(bounds.top())
        .arg(bounds.left())
        .arg(bounds.height())
        .arg(bounds.width())
        .toLatin1();
}

// A file that cannot be opened reads as empty, which never equals a boundsFile() result.
QByteArray readSettings()
{
    QFile file(settingsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QRect designed(110, 121, 890, 580);

} // namespace

class TestWindowBounds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void storedBoundsOnTwoScreens_data();
    void storedBoundsOnTwoScreens();
};

void TestWindowBounds::initTestCase()
{
    // The numbers in the rows rest on this layout, so a different one stops the run here instead
    // of failing row by row.
    const QList<QScreen *> screens = QGuiApplication::screens();
    QCOMPARE(screens.size(), 2);
    QCOMPARE(screens.at(0)->geometry(), QRect(0, 0, 1280, 1024));
    QCOMPARE(screens.at(1)->geometry(), QRect(1280, 0, 1920, 1080));
}

void TestWindowBounds::cleanup()
{
    ProgramFixture::stop();
    QFile::remove(settingsPath());
}

void TestWindowBounds::storedBoundsOnTwoScreens_data()
{
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<QRect>("shown");

    // The desktop is 1280 + 1920 = 3200 wide and as high as the taller screen, 1080. Only the size
    // is cut: the position stays, so the window reaches past the edges.
    QTest::newRow("70000 by 70000: the whole desktop's size")
        << QRect(110, 121, 70000, 70000) << QRect(110, 121, 3200, 1080);
    QTest::newRow("2147483647 wide only") << QRect(110, 121, 2147483647, 580) << QRect(110, 121, 3200, 580);
    QTest::newRow("across both screens, within the desktop") << QRect(10, 20, 3000, 1000) << QRect(10, 20, 3000, 1000);
    QTest::newRow("on the second screen") << QRect(1400, 100, 800, 600) << QRect(1400, 100, 800, 600);
    QTest::newRow("taller than the first screen, on the second") << QRect(1300, 0, 800, 1080)
                                                                 << QRect(1300, 0, 800, 1080);
    QTest::newRow("title bar over the seam") << QRect(1000, 50, 600, 400) << QRect(1000, 50, 600, 400);
    // The second screen ends at x 3199, so the first 100 pixels of the title bar are still on it.
    QTest::newRow("mostly off, the title bar's end still on the second")
        << QRect(3100, 900, 600, 400) << QRect(3100, 900, 600, 400);
    // Row 1040 lies within the desktop's overall 1080 but under the first screen's 1024, and the
    // window ends at x 499, short of the second. Testing against the joined rectangle alone would
    // miss this.
    QTest::newRow("below the first screen, beside the second") << QRect(100, 1040, 400, 300) << designed;
    QTest::newRow("right of both (a monitor unplugged)") << QRect(3300, 100, 400, 300) << designed;
    QTest::newRow("above both") << QRect(100, -2000, 400, 300) << designed;
}

void TestWindowBounds::storedBoundsOnTwoScreens()
{
    QFETCH(QRect, stored);
    QFETCH(QRect, shown);

    QVERIFY(QDir().mkpath(QFileInfo(settingsPath()).path()));
    QFile file(settingsPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write(boundsFile(stored)) > 0);
    file.close();

    QVERIFY(ProgramFixture::start());
    QCOMPARE(MainForm->frameGeometry(), shown);
    MainForm->close();
    QVERIFY(Application.Terminated);
    // What is stored is what was shown, so bounds that were corrected at start-up replace the bad
    // ones in the file.
    QCOMPARE(readSettings(), boundsFile(shown));
}

int main(int argc, char *argv[])
{
    // Two screens however the test is run.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" QUILLORA_TEST_DATA "/screens/two-screens.json");
    // The platform plugin is loaded by this constructor, so the variable has to be set before it.
    QApplication app(argc, argv);
    TestWindowBounds test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowbounds.moc"
