// Another process changes a file that the program shows, on a desktop with
// a window manager and a screen reader's bus: the file's window says so in
// its bar, whether the user types into it meanwhile or works in another
// document; no typed key is lost or answers the bar, and the keyboard
// answers it when the user means to.

#include "support/AccessibilityBus.h"
#include "support/E2eFixture.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QtTest>

namespace {

// AT-SPI's state number for an object on screen.
constexpr int Showing = 25;

/** What Qt's bridge names the role of an alert (ATSPI_ROLE_ALERT). */
const QString noticeRole = QStringLiteral("alert message");

const QByteArray ours = "our text\r\n";
const QByteArray theirs = "their text\r\n";

} // namespace

class TestE2eFileChanged : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup() { e2e_.finish(); }

    void saidWhileAnotherDocumentIsActive_data();
    void saidWhileAnotherDocumentIsActive();
    void typingThroughOutsideChanges_data();
    void typingThroughOutsideChanges();

private:
    /** The shown bar whose text holds words, as a screen reader finds it; null when none came within timeoutMs. */
    AccessibilityBus::Object waitForNotice(const QString &words, int timeoutMs = 10000) const;
    bool waitForNoNotice(const QString &words, int timeoutMs = 10000) const;
    /** Opens the file through "Открыть", and waits until it has been read. */
    bool open(const QString &file);
    /** What the active document holds, through "Сохранить как..." into a file of that name. */
    QByteArray savedAs(const QString &name);

    AccessibilityBus bus_;
    E2eFixture e2e_;
};

void TestE2eFileChanged::initTestCase()
{
    QVERIFY2(bus_.start(), qPrintable(bus_.error()));
    QVERIFY2(e2e_.startServer(E2eFixture::WithWindowManager), qPrintable(e2e_.failure()));
}

void TestE2eFileChanged::init()
{
    QVERIFY(e2e_.prepareProgram());
    QVERIFY2(e2e_.startProgram(bus_.programEnvironment()), qPrintable(e2e_.failure()));
}

AccessibilityBus::Object TestE2eFileChanged::waitForNotice(const QString &words, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    do {
        for (const AccessibilityBus::Object &alert : bus_.find(noticeRole)) {
            if (bus_.states(alert).contains(Showing) && bus_.name(alert).contains(words))
                return alert;
        }
        QTest::qWait(100);
    } while (!deadline.hasExpired());
    return {};
}

bool TestE2eFileChanged::waitForNoNotice(const QString &words, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    do {
        bool shown = false;
        for (const AccessibilityBus::Object &alert : bus_.find(noticeRole))
            shown = shown || (bus_.states(alert).contains(Showing) && bus_.name(alert).contains(words));
        if (!shown)
            return true;
        QTest::qWait(100);
    } while (!deadline.hasExpired());
    return false;
}

bool TestE2eFileChanged::open(const QString &file)
{
    MainWindowDriver &window = e2e_.window();
    if (!window.chooseFromFileMenu(MainWindowDriver::Open)
        || !window.answerFileDialog(MainWindowDriver::openDialogTitle(), file))
        return false;
    // Read once its window bears the file's name: on a loaded machine that
    // may come well after the dialog has gone, and what another program
    // writes before then is simply what was opened.
    const QDeadlineTimer deadline(20000);
    do {
        for (const AccessibilityBus::Object &frame : bus_.find(QStringLiteral("frame"))) {
            if (bus_.name(frame) == file)
                return true;
        }
        QTest::qWait(100);
    } while (!deadline.hasExpired());
    return false;
}

QByteArray TestE2eFileChanged::savedAs(const QString &name)
{
    MainWindowDriver &window = e2e_.window();
    const QString copy = e2e_.program().documentsFolder() + QLatin1Char('/') + name;
    if (!window.chooseFromFileMenu(MainWindowDriver::SaveAs)
        || !window.answerFileDialog(MainWindowDriver::saveDialogTitle(), copy))
        return "(not saved: " + window.failure().toUtf8() + ')';
    // The rename that ends the save comes once the dialog has gone.
    const QDeadlineTimer deadline(10000);
    while (!QFile::exists(copy) && !deadline.hasExpired())
        QTest::qWait(50);
    return E2eFixture::readBytes(copy);
}

void TestE2eFileChanged::saidWhileAnotherDocumentIsActive_data()
{
    QTest::addColumn<QStringList>("answer");
    QTest::addColumn<QByteArray>("shown");

    // The access letters as a Russian keyboard gives them: Alt with the small letter.
    QTest::newRow("Alt+П: read again") << QStringList{QStringLiteral("alt+U043F")} << theirs;
    QTest::newRow("Alt+О: keep") << QStringList{QStringLiteral("alt+U043E")} << ours;
    // Tab meets the default first: reading again, for a document without changes of its own.
    QTest::newRow("Tab, Return: the default") << QStringList{QStringLiteral("Tab"), QStringLiteral("Return")}
                                              << theirs;
    QTest::newRow("Tab, Tab, space: keep") << QStringList{QStringLiteral("Tab"), QStringLiteral("Tab"),
                                                          QStringLiteral("space")}
                                           << ours;
}

void TestE2eFileChanged::saidWhileAnotherDocumentIsActive()
{
    QFETCH(QStringList, answer);
    QFETCH(QByteArray, shown);
    const XDriver &x = e2e_.x();
    MainWindowDriver &window = e2e_.window();
    QuilloraProcess &program = e2e_.program();
    const QString file = program.documentsFolder() + QStringLiteral("/shared.txt");
    QVERIFY(E2eFixture::writeBytes(file, ours));

    QVERIFY2(open(file), qPrintable(window.failure()));
    // A new document in front: the file's window is not the active one.
    QVERIFY2(window.chooseFromFileMenu(MainWindowDriver::New), qPrintable(window.failure()));

    QCOMPARE(QProcess::execute(QStringLiteral("sh"),
                               {QStringLiteral("-c"), QStringLiteral("printf 'their text\\r\\n' > \"$1\""),
                                QStringLiteral("sh"), file}),
             0);
    // Said at once, in the window behind; no box comes up.
    QVERIFY2(!waitForNotice(QStringLiteral("изменён другой программой")).isNull(), "no notice of the change");
    QCOMPARE(window.waitForSaveQuestion(0), 0ULL);

    // Ctrl+Tab brings the file's window to the front; the keys answer its bar.
    QVERIFY(x.key({QStringLiteral("ctrl+Tab")}));
    QVERIFY(x.key(answer));
    QVERIFY2(waitForNoNotice(QStringLiteral("изменён другой программой")), "the bar stayed");
    QCOMPARE(savedAs(QStringLiteral("copy.txt")), shown);
    QCOMPARE(E2eFixture::readBytes(file), theirs);

    // Nothing left to ask (the kept text is saved): the program ends at once, its watch with it.
    QVERIFY(window.chooseExit());
    QVERIFY2(program.waitForExit(10000), "the program did not end after \"Выход\"");
    QCOMPARE(program.exitCode(), 0);
}

void TestE2eFileChanged::typingThroughOutsideChanges_data()
{
    QTest::addColumn<bool>("readAgain");

    QTest::newRow("kept with Alt+О") << false;
    QTest::newRow("read again with Alt+П, then Ctrl+Z") << true;
}

void TestE2eFileChanged::typingThroughOutsideChanges()
{
    QFETCH(bool, readAgain);
    const XDriver &x = e2e_.x();
    MainWindowDriver &window = e2e_.window();
    const QString folder = e2e_.program().documentsFolder();
    const QString file = folder + QStringLiteral("/typed into.txt");
    QVERIFY(E2eFixture::writeBytes(file, ours));
    QVERIFY2(open(file), qPrintable(window.failure()));

    // About nine keys a second, full of "д" (Да) and "н" (Нет), and the
    // bar's access letters without Alt, while another program rewrites the
    // file in place, replaces it by a rename and deletes it.
    const QString typed = QStringLiteral(
        "дно дана днём н д да нет дед он надо\nпрочитать оставить закрыть да нет дня дни до дна\n"
        "наден день один нож дно да нет н д");
    QProcess other;
    other.start(QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("sleep 2; printf 'written in place\\r\\n' > \"$1\"; "
                                "sleep 3; printf 'renamed over\\r\\n' > \"$1.new\" && mv \"$1.new\" \"$1\"; "
                                "sleep 3; rm \"$1\""),
                 QStringLiteral("sh"), file});
    QVERIFY(other.waitForStarted());
    QVERIFY(x.typeSteadily(typed, 110));
    QVERIFY(other.waitForFinished(30000));
    QCOMPARE(other.exitCode(), 0);
    QVERIFY2(!waitForNotice(QStringLiteral("удалён или переименован")).isNull(), "no notice of the deletion");
    QCOMPARE(window.waitForSaveQuestion(0), 0ULL);

    // Made again by the other program: the bar asks, and the keys answer it.
    QVERIFY(E2eFixture::writeBytes(file, theirs));
    QVERIFY2(!waitForNotice(QStringLiteral("изменён другой программой")).isNull(), "no question");
    QVERIFY(x.key({readAgain ? QStringLiteral("alt+U043F") : QStringLiteral("alt+U043E")}));
    QVERIFY2(waitForNoNotice(QStringLiteral("изменён другой программой")), "the bar stayed");

    const QByteArray everyKey = E2eFixture::windows1251(QString(typed).replace(u'\n', QStringLiteral("\r\n"))) + ours;
    if (!readAgain) {
        QCOMPARE(savedAs(QStringLiteral("kept.txt")), everyKey);
        return;
    }
    QCOMPARE(savedAs(QStringLiteral("read again.txt")), theirs);
    // One Ctrl+Z: every key back, byte for byte.
    QVERIFY(x.key({QStringLiteral("ctrl+z")}));
    QCOMPARE(savedAs(QStringLiteral("undone.txt")), everyKey);
}

QTEST_GUILESS_MAIN(TestE2eFileChanged)
#include "tst_e2e_filechanged.moc"
