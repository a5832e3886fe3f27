// Another process rewrites a file that the program shows while another
// document window is active: the question comes when the file's window is
// activated, and each answer does what it says.

#include "support/E2eFixture.h"

#include <QProcess>
#include <QtTest>

class TestE2eFileChanged : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(e2e_.startServer(), qPrintable(e2e_.failure())); }
    void init();
    void cleanup() { e2e_.finish(); }

    void askedWhenActivated_data();
    void askedWhenActivated();

private:
    E2eFixture e2e_;
};

void TestE2eFileChanged::init()
{
    QVERIFY(e2e_.prepareProgram());
    QVERIFY2(e2e_.startProgram(), qPrintable(e2e_.failure()));
}

void TestE2eFileChanged::askedWhenActivated_data()
{
    QTest::addColumn<QStringList>("answer");
    QTest::addColumn<QByteArray>("shown");

    // Yes is the default for a document without changes of its own; Tab moves on to No.
    QTest::newRow("Return: read again") << QStringList{QStringLiteral("Return")} << QByteArray("their text\r\n");
    QTest::newRow("Tab, Return: keep") << QStringList{QStringLiteral("Tab"), QStringLiteral("Return")}
                                       << QByteArray("our text\r\n");
}

void TestE2eFileChanged::askedWhenActivated()
{
    QFETCH(QStringList, answer);
    QFETCH(QByteArray, shown);
    const XDriver &x = e2e_.x();
    MainWindowDriver &window = e2e_.window();
    QuilloraProcess &program = e2e_.program();
    const QString file = program.documentsFolder() + QStringLiteral("/shared.txt");
    const QString copy = program.documentsFolder() + QStringLiteral("/copy.txt");
    QVERIFY(E2eFixture::writeBytes(file, "our text\r\n"));

    QVERIFY2(window.chooseFromFileMenu(MainWindowDriver::Open), qPrintable(window.failure()));
    QVERIFY2(window.answerFileDialog(MainWindowDriver::openDialogTitle(), file), qPrintable(window.failure()));
    QVERIFY(x.waitForWindow(program.pid(), XDriver::exactTitle(QStringLiteral("QUILLORA")), 10000));
    // A new document in front: the file's window is not the active one.
    QVERIFY2(window.chooseFromFileMenu(MainWindowDriver::New), qPrintable(window.failure()));
    QTest::qWait(300);

    QCOMPARE(QProcess::execute(QStringLiteral("sh"),
                               {QStringLiteral("-c"), QStringLiteral("printf 'their text\\r\\n' > \"$1\""),
                                QStringLiteral("sh"), file}),
             0);
    // Nothing is asked while another document is active.
    QCOMPARE(window.waitForSaveQuestion(1500), 0ULL);

    // Ctrl+Tab brings the file's window to the front.
    QVERIFY(x.key({QStringLiteral("ctrl+Tab")}));
    QVERIFY2(window.waitForSaveQuestion(), "no question when the changed file's window was activated");
    QVERIFY2(window.answerSaveQuestion(answer), qPrintable(window.failure()));
    QVERIFY(x.waitForNoWindow(program.pid(), XDriver::exactTitle(QStringLiteral("Вопрос"))));

    // What the window shows now, through a save under another name.
    QVERIFY2(window.chooseFromFileMenu(MainWindowDriver::SaveAs), qPrintable(window.failure()));
    QVERIFY2(window.answerFileDialog(MainWindowDriver::saveDialogTitle(), copy), qPrintable(window.failure()));
    QTRY_COMPARE_WITH_TIMEOUT(E2eFixture::readBytes(copy), shown, 10000);
    QCOMPARE(E2eFixture::readBytes(file), QByteArray("their text\r\n"));

    // Nothing left to ask: the program ends at once, its watch with it.
    QVERIFY(window.chooseExit());
    QVERIFY2(program.waitForExit(10000), "the program did not end after \"Выход\"");
    QCOMPARE(program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestE2eFileChanged)
#include "tst_e2e_filechanged.moc"
