// Closing a changed document with Ctrl+F4 and answering the save question
// with the keyboard, in a real X server.

#include "support/E2eFixture.h"

#include <QDir>
#include <QtTest>

class TestE2eCloseQuestion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(e2e_.startServer(), qPrintable(e2e_.failure())); }
    void init();
    void cleanup() { e2e_.finish(); }

    void answerByKeyboard_data();
    void answerByKeyboard();

private:
    E2eFixture e2e_;
};

void TestE2eCloseQuestion::init()
{
    QVERIFY(e2e_.prepareProgram());
    QVERIFY2(e2e_.startProgram(), qPrintable(e2e_.failure()));
}

void TestE2eCloseQuestion::answerByKeyboard_data()
{
    QTest::addColumn<QStringList>("answer");
    QTest::addColumn<bool>("saves");
    QTest::addColumn<bool>("closes");

    // Yes is the default button; Tab moves on to No; Escape is Cancel.
    QTest::newRow("Return: Yes") << QStringList{QStringLiteral("Return")} << true << true;
    QTest::newRow("Tab, Return: No") << QStringList{QStringLiteral("Tab"), QStringLiteral("Return")} << false << true;
    QTest::newRow("Escape: Cancel") << QStringList{QStringLiteral("Escape")} << false << false;
}

void TestE2eCloseQuestion::answerByKeyboard()
{
    QFETCH(QStringList, answer);
    QFETCH(bool, saves);
    QFETCH(bool, closes);
    const XDriver &x = e2e_.x();
    MainWindowDriver &window = e2e_.window();
    QuilloraProcess &program = e2e_.program();
    const QString saved = program.documentsFolder() + QStringLiteral("/closed.txt");

    QVERIFY(x.type(QStringLiteral("первая")));
    QVERIFY(x.key({QStringLiteral("ctrl+F4")}));
    QVERIFY2(window.answerSaveQuestion(answer), qPrintable(window.failure()));
    if (saves)
        QVERIFY2(window.answerFileDialog(MainWindowDriver::saveDialogTitle(), saved), qPrintable(window.failure()));
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo::exists(saved), saves, 10000);
    if (saves)
        QCOMPARE(E2eFixture::readBytes(saved), QByteArray("\xEF\xE5\xF0\xE2\xE0\xFF"));

    // Typing on reaches the document only if it is still open; then the
    // exit asks about it once more.
    QVERIFY(x.focus(window.mainWindow()));
    QVERIFY(x.type(QStringLiteral(" more")));
    QVERIFY(window.chooseExit());
    if (!closes) {
        QVERIFY2(window.answerSaveQuestion({QStringLiteral("Return")}), qPrintable(window.failure()));
        QVERIFY2(window.answerFileDialog(MainWindowDriver::saveDialogTitle(), saved), qPrintable(window.failure()));
    }
    QVERIFY2(program.waitForExit(10000), "the program did not end after \"Выход\"");
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(QFileInfo::exists(program.settingsPath()));
    if (!closes)
        QCOMPARE(E2eFixture::readBytes(saved), QByteArray("\xEF\xE5\xF0\xE2\xE0\xFF more"));
    // Nothing else was written where the documents are.
    const QStringList written = QDir(program.documentsFolder()).entryList(QDir::Files);
    QCOMPARE(written, saves || !closes ? QStringList{QStringLiteral("closed.txt")} : QStringList());
}

QTEST_GUILESS_MAIN(TestE2eCloseQuestion)
#include "tst_e2e_closequestion.moc"
