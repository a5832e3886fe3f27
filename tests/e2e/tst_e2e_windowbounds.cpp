// The main window's bounds: stored in "options.ini" by a quit through
// "&Выход", and the window comes back there at the next start.

#include "support/E2eFixture.h"

#include <QtTest>

class TestE2eWindowBounds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(e2e_.startServer(), qPrintable(e2e_.failure())); }
    void init() { QVERIFY(e2e_.prepareProgram()); }
    void cleanup() { e2e_.finish(); }

    void designedBoundsWithoutSettings();
    void boundsComeBackAfterExit_data();
    void boundsComeBackAfterExit();

private:
    bool exitThroughMenu();

    E2eFixture e2e_;
};

bool TestE2eWindowBounds::exitThroughMenu()
{
    QuilloraProcess &program = e2e_.program();
    return e2e_.window().chooseExit() && program.waitForExit(10000) && program.exitCode() == 0;
}

void TestE2eWindowBounds::designedBoundsWithoutSettings()
{
    QVERIFY2(e2e_.startProgram(), qPrintable(e2e_.failure()));
    QVERIFY(e2e_.x().waitForGeometry(e2e_.window().mainWindow(), QRect(110, 121, 890, 580)));
    QVERIFY(exitThroughMenu());
    QCOMPARE(E2eFixture::readBytes(e2e_.program().settingsPath()),
             QByteArray("[MainForm]\r\nMainFormTop=121\r\nMainFormLeft=110\r\n"
                        "MainFormHeight=580\r\nMainFormWidth=890\r\n"));
}

void TestE2eWindowBounds::boundsComeBackAfterExit_data()
{
    QTest::addColumn<QRect>("bounds");
    QTest::newRow("moved and sized") << QRect(200, 150, 700, 450);
    QTest::newRow("partly off the screen") << QRect(900, 700, 640, 400);
    QTest::newRow("larger than designed") << QRect(30, 20, 1200, 950);
}

void TestE2eWindowBounds::boundsComeBackAfterExit()
{
    QFETCH(QRect, bounds);
    const XDriver &x = e2e_.x();

    QVERIFY2(e2e_.startProgram(), qPrintable(e2e_.failure()));
    QVERIFY(x.moveResize(e2e_.window().mainWindow(), bounds));
    QVERIFY(x.waitForGeometry(e2e_.window().mainWindow(), bounds));
    QVERIFY(exitThroughMenu());
    const QByteArray stored = QStringLiteral("[MainForm]\r\nMainFormTop=%1\r\nMainFormLeft=%2\r\n"
                                             "MainFormHeight=%3\r\nMainFormWidth=%4\r\n")
                                  .arg(bounds.top()).arg(bounds.left())
                                  .arg(bounds.height()).arg(bounds.width()).toLatin1();
    QCOMPARE(E2eFixture::readBytes(e2e_.program().settingsPath()), stored);

    QVERIFY2(e2e_.startProgram(), qPrintable(e2e_.failure()));
    QVERIFY2(x.waitForGeometry(e2e_.window().mainWindow(), bounds),
             qPrintable(QStringLiteral("the window came back at %1,%2 %3x%4")
                            .arg(x.geometry(e2e_.window().mainWindow()).x())
                            .arg(x.geometry(e2e_.window().mainWindow()).y())
                            .arg(x.geometry(e2e_.window().mainWindow()).width())
                            .arg(x.geometry(e2e_.window().mainWindow()).height())));
    // Exiting again without moving stores the same bounds.
    QVERIFY(exitThroughMenu());
    QCOMPARE(E2eFixture::readBytes(e2e_.program().settingsPath()), stored);
}

QTEST_GUILESS_MAIN(TestE2eWindowBounds)
#include "tst_e2e_windowbounds.moc"
