// The program on a file system that stops answering, as a network mount
// whose server has gone: a comparison and a save held in the kernel for
// good keep neither the program nor its end waiting. A real FUSE mount of
// the test's own, whose requests are read and never answered.

#include "support/E2eFixture.h"
#include "support/StallingFuse.h"

#include <QElapsedTimer>
#include <QtTest>

class TestE2eDeadMount : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(e2e_.startServer(E2eFixture::WithWindowManager), qPrintable(e2e_.failure())); }
    void init();
    void cleanup() { e2e_.finish(); }

    void theEndComesWhateverTheMountIsStuckIn();

private:
    E2eFixture e2e_;
};

void TestE2eDeadMount::init()
{
    QVERIFY(e2e_.prepareProgram());
    QVERIFY2(e2e_.startProgram(), qPrintable(e2e_.failure()));
}

void TestE2eDeadMount::theEndComesWhateverTheMountIsStuckIn()
{
    StallingFuse mount("first line\r\nsecond line\r\n");
    if (!mount.failure().isEmpty())
        QSKIP(qPrintable(mount.failure()));
    const XDriver &x = e2e_.x();
    MainWindowDriver &window = e2e_.window();
    QuilloraProcess &program = e2e_.program();
    const QString question = XDriver::exactTitle(QStringLiteral("Вопрос"));

    QVERIFY2(window.chooseFromFileMenu(MainWindowDriver::Open), qPrintable(window.failure()));
    QVERIFY2(window.answerFileDialog(MainWindowDriver::openDialogTitle(), mount.filePath()), qPrintable(window.failure()));
    QVERIFY(x.type(QStringLiteral("mine ")));

    // The server goes away; another document in front and this one again: it is compared.
    mount.Stall();
    QVERIFY2(window.chooseFromFileMenu(MainWindowDriver::New), qPrintable(window.failure()));
    QVERIFY(x.key({QStringLiteral("ctrl+Tab")}));
    QTRY_VERIFY_WITH_TIMEOUT(mount.unanswered() > 0, 10000);

    // Save (its dialog cancelled: onto the document's own file). The check does not come
    // back: asked all the same (No is the default: Tab, Return for Yes), and the write
    // then does not answer either: its box, called off by Escape.
    QVERIFY2(window.chooseFromFileMenu(MainWindowDriver::Save), qPrintable(window.failure()));
    QVERIFY2(window.cancelDialog(MainWindowDriver::saveDialogTitle()), qPrintable(window.failure()));
    QVERIFY2(x.waitForWindow(program.pid(), question, 10000), "no question before a save onto a file not compared in time");
    QVERIFY(x.key({QStringLiteral("Tab"), QStringLiteral("Return")}));
    QVERIFY2(x.waitForWindow(program.pid(), XDriver::exactTitle(QStringLiteral("Сохранение")), 10000),
             "no box for a save that does not answer");
    QVERIFY(x.key({QStringLiteral("Escape")}));
    QVERIFY(x.waitForNoWindow(program.pid(), XDriver::exactTitle(QStringLiteral("Сохранение"))));

    // Выход: the document is still changed (No: Tab, Return), and the program ends at once,
    // its comparison and its write still held by the kernel in processes of their own.
    QVERIFY(window.chooseExit());
    QVERIFY2(window.answerSaveQuestion({QStringLiteral("Tab"), QStringLiteral("Return")}), qPrintable(window.failure()));
    QElapsedTimer ending;
    ending.start();
    QVERIFY2(program.waitForExit(5000), "the program did not end while its mount was stuck");
    QVERIFY2(ending.elapsed() < 5000, qPrintable(QString::number(ending.elapsed())));
    QCOMPARE(program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestE2eDeadMount)
#include "tst_e2e_deadmount.moc"
