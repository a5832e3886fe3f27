// The main window's bounds on a desktop with a window manager (Openbox),
// whose frame the stored bounds include: moved by its title bar, sized by
// its corner or maximized by the mouse, stored by "&Выход", and back at the
// same outer frame at the next start.

#include "support/E2eFixture.h"
#include "support/XWindowInfo.h"

#include <QtTest>

namespace {

const QRect Designed(110, 121, 890, 580);
const QRect Screen(0, 0, 1280, 1024);

QByteArray storedBounds(const QRect &frame)
{
    return QStringLiteral("[MainForm]\r\nMainFormTop=%1\r\nMainFormLeft=%2\r\n"
                          "MainFormHeight=%3\r\nMainFormWidth=%4\r\n")
        .arg(frame.top()).arg(frame.left()).arg(frame.height()).arg(frame.width())
        .toLatin1();
}

QString describe(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

bool isMaximized(const QString &display, qulonglong window)
{
    const QStringList states = XWindowInfo::states(display, window);
    return states.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ"))
        && states.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT"));
}

} // namespace

class TestE2eFramedBounds : public QObject
{
    Q_OBJECT

public:
    enum Gesture { MoveByTitleBar, SizeByCorner, MaximizeByDoubleClick };
    Q_ENUM(Gesture)

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(e2e_.startServer(E2eFixture::WithWindowManager), qPrintable(e2e_.failure()));
    }
    void init() { QVERIFY(e2e_.prepareProgram()); }
    void cleanup() { e2e_.finish(); }

    void boundsIncludeTheFrame_data();
    void boundsIncludeTheFrame();

private:
    bool exitThroughMenu();

    E2eFixture e2e_;
};

bool TestE2eFramedBounds::exitThroughMenu()
{
    QuilloraProcess &program = e2e_.program();
    return e2e_.window().chooseExit() && program.waitForExit(10000) && program.exitCode() == 0;
}

void TestE2eFramedBounds::boundsIncludeTheFrame_data()
{
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("moved by its title bar") << MoveByTitleBar << QRect(200, 150, 890, 580);
    QTest::newRow("sized by its corner") << SizeByCorner << QRect(110, 121, 700, 450);
    QTest::newRow("maximized by a double click") << MaximizeByDoubleClick << Screen;
}

void TestE2eFramedBounds::boundsIncludeTheFrame()
{
    QFETCH(Gesture, gesture);
    QFETCH(QRect, expected);
    const XDriver &x = e2e_.x();
    const QString display = e2e_.server().display();

    QVERIFY2(e2e_.startProgram(), qPrintable(e2e_.failure()));
    qulonglong window = e2e_.window().mainWindow();
    QVERIFY2(x.waitForGeometry(window, Designed),
             qPrintable(QStringLiteral("the framed window opened at ") + describe(x.geometry(window))));

    // The title bar is the frame's part above the window; the corner grip
    // is its bottom right pixel.
    const QRect frame = x.geometry(window);
    switch (gesture) {
    case MoveByTitleBar:
        QVERIFY(x.drag(QPoint(frame.center().x(), frame.top() + 8),
                       QPoint(frame.center().x() + 90, frame.top() + 8 + 29)));
        break;
    case SizeByCorner:
        QVERIFY(x.drag(frame.bottomRight() - QPoint(1, 1), frame.bottomRight() - QPoint(1 + 190, 1 + 130)));
        break;
    case MaximizeByDoubleClick:
        QVERIFY(x.doubleClick(QPoint(frame.center().x(), frame.top() + 8)));
        QTRY_VERIFY_WITH_TIMEOUT(isMaximized(display, window), 10000);
        break;
    }
    QVERIFY2(x.waitForGeometry(window, expected),
             qPrintable(QStringLiteral("the frame stands at ") + describe(x.geometry(window))));

    QVERIFY(exitThroughMenu());
    QCOMPARE(E2eFixture::readBytes(e2e_.program().settingsPath()), storedBounds(expected));

    // Back where it was, in the normal state even after a maximized run.
    QVERIFY2(e2e_.startProgram(), qPrintable(e2e_.failure()));
    window = e2e_.window().mainWindow();
    QVERIFY2(x.waitForGeometry(window, expected),
             qPrintable(QStringLiteral("the window came back at ") + describe(x.geometry(window))
                        + QStringLiteral(", its inside at ") + describe(XWindowInfo::clientRect(display, window))));
    QVERIFY(!isMaximized(display, window));
    QVERIFY(exitThroughMenu());
    QCOMPARE(E2eFixture::readBytes(e2e_.program().settingsPath()), storedBounds(expected));
}

QTEST_GUILESS_MAIN(TestE2eFramedBounds)
#include "tst_e2e_framedbounds.moc"
