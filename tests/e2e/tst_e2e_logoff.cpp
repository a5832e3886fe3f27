// The log-off query of a session manager: the program answers it with the
// main window's close query. A refusal cancels the log-off; nothing is
// closed and "options.ini" is not written, whatever the answer. The
// session manager is a small one of the tests' own (libSM's server side),
// talking the X Session Management Protocol to Qt's session support.

#include "support/E2eFixture.h"
#include "support/SessionManager.h"

#include <QtTest>

class TestE2eLogOff : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup() { e2e_.finish(); }

    void logOffQuery_data();
    void logOffQuery();

private:
    E2eFixture e2e_;
    SessionManager manager_;
};

void TestE2eLogOff::initTestCase()
{
    QVERIFY2(e2e_.startServer(), qPrintable(e2e_.failure()));
    QVERIFY2(manager_.start(), qPrintable(manager_.error()));
}

void TestE2eLogOff::init()
{
    QVERIFY(e2e_.prepareProgram());
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("SESSION_MANAGER"), manager_.address());
    QVERIFY2(e2e_.startProgram(environment), qPrintable(e2e_.failure()));
    QTRY_VERIFY_WITH_TIMEOUT(manager_.hasClient(), 10000);
}

void TestE2eLogOff::logOffQuery_data()
{
    QTest::addColumn<bool>("changed");
    QTest::addColumn<SessionManager::Interaction>("interaction");
    QTest::addColumn<QStringList>("answer");
    QTest::addColumn<bool>("agreed");

    const QStringList noQuestion;
    QTest::newRow("changed, question cancelled") << true << SessionManager::Interaction::Any
                                                 << QStringList{QStringLiteral("Escape")} << false;
    QTest::newRow("changed, saved after Yes") << true << SessionManager::Interaction::Any
                                              << QStringList{QStringLiteral("Return")} << true;
    QTest::newRow("changed, nobody may be asked") << true << SessionManager::Interaction::None << noQuestion << false;
    QTest::newRow("unchanged") << false << SessionManager::Interaction::Any << noQuestion << true;
}

void TestE2eLogOff::logOffQuery()
{
    QFETCH(bool, changed);
    QFETCH(SessionManager::Interaction, interaction);
    QFETCH(QStringList, answer);
    QFETCH(bool, agreed);
    const XDriver &x = e2e_.x();
    MainWindowDriver &window = e2e_.window();
    QuilloraProcess &program = e2e_.program();
    const QString question = XDriver::exactTitle(QStringLiteral("Вопрос"));
    const QString saved = program.documentsFolder() + QStringLiteral("/saved at log-off.txt");

    if (changed)
        QVERIFY(x.type(QStringLiteral("unsaved")));
    manager_.queryLogOff(interaction);

    if (!answer.isEmpty()) {
        // The question comes once the manager has granted the interaction.
        QTRY_VERIFY_WITH_TIMEOUT(!x.windows(program.pid(), question).isEmpty(), 10000);
        QVERIFY2(window.answerSaveQuestion(answer), qPrintable(window.failure()));
        if (agreed)
            QVERIFY2(window.answerFileDialog(MainWindowDriver::saveDialogTitle(), saved), qPrintable(window.failure()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(manager_.saveYourselfDone().size(), 1, 10000);
    QCOMPARE(manager_.saveYourselfDone().first(), agreed);
    QVERIFY(x.windows(program.pid(), question).isEmpty());
    if (interaction == SessionManager::Interaction::Any) {
        QCOMPARE(manager_.interactRequests(), 1);
        // Only a cancelled interaction stops a log-off in this protocol.
        QCOMPARE(manager_.interactDone(), QList<bool>{!agreed});
    } else {
        QCOMPARE(manager_.interactRequests(), 0);
    }
    QVERIFY(program.isRunning());

    if (agreed) {
        manager_.endSession();
        QVERIFY2(program.waitForExit(10000), "the program did not end when the session did");
        QCOMPARE(program.exitCode(), 0);
        if (changed)
            QCOMPARE(E2eFixture::readBytes(saved), QByteArray("unsaved"));
    } else {
        manager_.cancelLogOff();
        // The document is still there, with its text, and takes input again.
        QVERIFY(x.focus(window.mainWindow()));
        QVERIFY(x.type(QStringLiteral(" still here")));
        QVERIFY2(window.chooseFromFileMenu(MainWindowDriver::SaveAs), qPrintable(window.failure()));
        QVERIFY2(window.answerFileDialog(MainWindowDriver::saveDialogTitle(), saved), qPrintable(window.failure()));
        QTRY_COMPARE_WITH_TIMEOUT(E2eFixture::readBytes(saved), QByteArray("unsaved still here"), 10000);
        QVERIFY(program.isRunning());
    }
    QVERIFY(!QFileInfo::exists(program.settingsPath()));
}

QTEST_GUILESS_MAIN(TestE2eLogOff)
#include "tst_e2e_logoff.moc"
