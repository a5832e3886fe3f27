// Typing into the start-up document and saving it through the real save
// dialog, in a real X server.

#include "support/E2eFixture.h"

#include <QtTest>

class TestE2eTyping : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(e2e_.startServer(), qPrintable(e2e_.failure())); }
    void init();
    void cleanup() { e2e_.finish(); }

    void typedTextIsSavedAsTyped();
    void altWithALetterTypesNothing();

private:
    E2eFixture e2e_;
};

void TestE2eTyping::init()
{
    QVERIFY(e2e_.prepareProgram());
    QVERIFY2(e2e_.startProgram(), qPrintable(e2e_.failure()));
}

void TestE2eTyping::typedTextIsSavedAsTyped()
{
    const XDriver &x = e2e_.x();
    MainWindowDriver &window = e2e_.window();

    // Return makes CR LF; Tab types nothing; nothing follows the last line.
    QVERIFY(x.type(QStringLiteral("Hello, мир!\nЁлки\tи ёжики\n\nlast line")));
    const QByteArray expected = E2eFixture::windows1251(QStringLiteral("Hello, мир!\r\nЁлкии ёжики\r\n\r\nlast line"));

    const QString saved = e2e_.program().documentsFolder() + QStringLiteral("/typed.txt");
    QVERIFY(window.chooseFromFileMenu(MainWindowDriver::SaveAs));
    QVERIFY2(window.answerFileDialog(MainWindowDriver::saveDialogTitle(), saved), qPrintable(window.failure()));
    QTRY_COMPARE_WITH_TIMEOUT(E2eFixture::readBytes(saved), expected, 10000);

    // Save offers the name last chosen; confirming it replaces the file
    // without a question, with what was typed since.
    QVERIFY(x.focus(window.mainWindow()));
    QVERIFY(x.key({QStringLiteral("ctrl+End")}));
    QVERIFY(x.type(QStringLiteral(" +")));
    QVERIFY(window.chooseFromFileMenu(MainWindowDriver::Save));
    QVERIFY2(window.confirmFileDialog(MainWindowDriver::saveDialogTitle()), qPrintable(window.failure()));
    QTRY_COMPARE_WITH_TIMEOUT(E2eFixture::readBytes(saved), expected + " +", 10000);
    QCOMPARE(window.errorReport(), 0ULL);
    QCOMPARE(window.waitForSaveQuestion(0), 0ULL);
}

void TestE2eTyping::altWithALetterTypesNothing()
{
    const XDriver &x = e2e_.x();
    MainWindowDriver &window = e2e_.window();

    // The menu titles have no access letters: Alt with a letter, Latin or
    // Cyrillic, neither types nor opens anything.
    QVERIFY(x.key({QStringLiteral("alt+f"), QStringLiteral("alt+Cyrillic_ef"), QStringLiteral("alt+shift+Cyrillic_ve")}));
    QVERIFY(x.type(QStringLiteral("ok")));

    const QString saved = e2e_.program().documentsFolder() + QStringLiteral("/alt.txt");
    QVERIFY(window.chooseFromFileMenu(MainWindowDriver::SaveAs));
    QVERIFY2(window.answerFileDialog(MainWindowDriver::saveDialogTitle(), saved), qPrintable(window.failure()));
    QTRY_COMPARE_WITH_TIMEOUT(E2eFixture::readBytes(saved), QByteArray("ok"), 10000);
    QCOMPARE(window.errorReport(), 0ULL);
}

QTEST_GUILESS_MAIN(TestE2eTyping)
#include "tst_e2e_typing.moc"
