// A killed program's typing given back at the next start, in a real X
// server: "Да" restores the text as a changed document, "Нет" removes it
// for good.

#include "support/E2eFixture.h"

#include <QDir>
#include <QtTest>

namespace {

QStringList recordFiles(const QuilloraProcess &program)
{
    return QDir(program.recoveryFolder()).entryList({QStringLiteral("*.qrec")}, QDir::Files);
}

} // namespace

class TestE2eRecovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(e2e_.startServer(), qPrintable(e2e_.failure())); }
    void init() { QVERIFY(e2e_.prepareProgram()); }
    void cleanup() { e2e_.finish(); }

    void killedTypingComesBack();

private:
    /** Types into the program, waits past the second in which changes reach the disk, and kills it. */
    void typeAndKill(const QString &text);

    E2eFixture e2e_;
};

void TestE2eRecovery::typeAndKill(const QString &text)
{
    QVERIFY(e2e_.x().focus(e2e_.window().mainWindow()));
    QVERIFY(e2e_.x().type(text));
    QTest::qWait(1500);
    e2e_.program().kill();
    QVERIFY(!e2e_.program().isRunning());
    QCOMPARE(recordFiles(e2e_.program()).size(), 1);
}

void TestE2eRecovery::killedTypingComesBack()
{
    const XDriver &x = e2e_.x();
    QuilloraProcess &program = e2e_.program();
    const QString saved = program.documentsFolder() + QStringLiteral("/restored.txt");

    QVERIFY2(e2e_.startProgram(), qPrintable(e2e_.failure()));
    typeAndKill(QStringLiteral("Черновик письма\nвторая строка"));

    QVERIFY2(e2e_.startProgram(), qPrintable(e2e_.failure()));
    QVERIFY2(e2e_.window().waitForSaveQuestion(), "no question at the start after a kill");
    const QString shot = QStringLiteral(QUILLORA_E2E_SCREENSHOTS) + QStringLiteral("/recovery-question.png");
    QDir().mkpath(QStringLiteral(QUILLORA_E2E_SCREENSHOTS));
    QVERIFY(e2e_.server().screenshot(shot));
    // "Да" is the default button.
    QVERIFY2(e2e_.window().answerSaveQuestion({QStringLiteral("Return")}), qPrintable(e2e_.window().failure()));
    // The restored document is the active one, and changed: closing it asks the save question.
    QVERIFY(x.focus(e2e_.window().mainWindow()));
    QVERIFY(x.key({QStringLiteral("ctrl+F4")}));
    QVERIFY2(e2e_.window().answerSaveQuestion({QStringLiteral("Return")}), qPrintable(e2e_.window().failure()));
    QVERIFY2(e2e_.window().answerFileDialog(MainWindowDriver::saveDialogTitle(), saved),
             qPrintable(e2e_.window().failure()));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(saved), 10000);
    QCOMPARE(E2eFixture::readBytes(saved), QByteArray("\xD7\xE5\xF0\xED\xEE\xE2\xE8\xEA \xEF\xE8\xF1\xFC\xEC\xE0\r\n"
                                                      "\xE2\xF2\xEE\xF0\xE0\xFF \xF1\xF2\xF0\xEE\xEA\xE0"));
    // Saved, the restored document's records are gone.
    QTRY_COMPARE_WITH_TIMEOUT(recordFiles(program).size(), 0, 5000);

    // Typed again into the start-up document, killed again: this time "Нет".
    typeAndKill(QStringLiteral("lost on purpose"));
    QVERIFY2(e2e_.startProgram(), qPrintable(e2e_.failure()));
    // Tab moves on to "Нет".
    QVERIFY2(e2e_.window().answerSaveQuestion({QStringLiteral("Tab"), QStringLiteral("Return")}),
             qPrintable(e2e_.window().failure()));
    QTRY_COMPARE_WITH_TIMEOUT(recordFiles(program).size(), 0, 5000);
    program.kill();

    QVERIFY2(e2e_.startProgram(), qPrintable(e2e_.failure()));
    QVERIFY2(!e2e_.window().waitForSaveQuestion(2000), "a question at a start with nothing to give back");
}

QTEST_GUILESS_MAIN(TestE2eRecovery)
#include "tst_e2e_recovery.moc"
