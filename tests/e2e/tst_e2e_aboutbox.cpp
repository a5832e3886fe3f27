// The About box on a desktop with a window manager (Openbox), which offers
// a minimise button on the box although the box asks for none.

#include "support/E2eFixture.h"
#include "support/XWindowInfo.h"

#include <QtTest>

namespace {

const QString AboutTitle = QStringLiteral("Про...");

} // namespace

class TestE2eAboutBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(e2e_.startServer(E2eFixture::WithWindowManager), qPrintable(e2e_.failure()));
    }
    void init() { QVERIFY(e2e_.prepareProgram()); }
    void cleanup() { e2e_.finish(); }

    void minimisedBoxComesBackWhenShownAgain();

private:
    E2eFixture e2e_;
};

void TestE2eAboutBox::minimisedBoxComesBackWhenShownAgain()
{
    const XDriver &x = e2e_.x();
    const QString display = e2e_.server().display();
    QVERIFY2(e2e_.startProgram(), qPrintable(e2e_.failure()));

    QVERIFY2(e2e_.window().chooseAbout(), qPrintable(e2e_.window().failure()));
    const qulonglong box = x.waitForWindow(e2e_.program().pid(), XDriver::exactTitle(AboutTitle));
    QVERIFY(box != 0);
    QTRY_COMPARE_WITH_TIMEOUT(x.activeWindow(), box, 10000);

    QVERIFY(x.minimize(box));
    QVERIFY(x.waitForNoWindow(e2e_.program().pid(), XDriver::exactTitle(AboutTitle)));
    QTRY_VERIFY_WITH_TIMEOUT(XWindowInfo::states(display, box).contains(QStringLiteral("_NET_WM_STATE_HIDDEN")),
                             10000);

    // Chosen again: restored, in front and active.
    QVERIFY(x.focus(e2e_.window().mainWindow()));
    QVERIFY2(e2e_.window().chooseAbout(), qPrintable(e2e_.window().failure()));
    QCOMPARE(x.waitForWindow(e2e_.program().pid(), XDriver::exactTitle(AboutTitle)), box);
    QTRY_VERIFY_WITH_TIMEOUT(!XWindowInfo::states(display, box).contains(QStringLiteral("_NET_WM_STATE_HIDDEN")),
                             10000);
    QTRY_COMPARE_WITH_TIMEOUT(x.activeWindow(), box, 10000);
}

QTEST_GUILESS_MAIN(TestE2eAboutBox)
#include "tst_e2e_aboutbox.moc"
