// Ctrl+letter shortcuts, the menus' and the text area's, with the keyboard
// maps Russian, Ukrainian and Belarusian users have: beside a Latin one in
// either order, or alone, as setxkbmap leaves them.

#include "support/E2eFixture.h"
#include "support/ToolRun.h"

#include <QtTest>

namespace {

/** The physical keys A, C, V, X and Z by the symbols they send. */
struct Keys
{
    QString a, c, v, x, z;
};

const Keys latinKeys{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("v"), QStringLiteral("x"),
                     QStringLiteral("z")};
// The same keys in the Russian, Ukrainian and Belarusian layouts.
const Keys cyrillicKeys{QStringLiteral("Cyrillic_ef"), QStringLiteral("Cyrillic_es"), QStringLiteral("Cyrillic_em"),
                        QStringLiteral("Cyrillic_che"), QStringLiteral("Cyrillic_ya")};

} // namespace

class TestE2eKeyboardMaps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(e2e_.startServer(), qPrintable(e2e_.failure())); }
    void init();
    void cleanup();

    void ctrlLettersWorkWithEveryMap_data();
    void ctrlLettersWorkWithEveryMap();

private:
    bool setKeyboardMap(const QString &layouts);

    E2eFixture e2e_;
};

void TestE2eKeyboardMaps::init()
{
    QVERIFY(setKeyboardMap(QStringLiteral("us")));
    QVERIFY(e2e_.prepareProgram());
    QVERIFY2(e2e_.startProgram(), qPrintable(e2e_.failure()));
}

void TestE2eKeyboardMaps::cleanup()
{
    e2e_.finish();
    setKeyboardMap(QStringLiteral("us"));
}

bool TestE2eKeyboardMaps::setKeyboardMap(const QString &layouts)
{
    const ToolRun run = ToolRun::run(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layouts},
                                     e2e_.server().display());
    if (!run.succeeded())
        qWarning("setxkbmap -layout %s: %s", qPrintable(layouts), run.errors.constData());
    return run.succeeded();
}

void TestE2eKeyboardMaps::ctrlLettersWorkWithEveryMap_data()
{
    QTest::addColumn<QString>("layouts");
    QTest::addColumn<bool>("cyrillic");
    QTest::addColumn<QByteArray>("typed");

    // xdotool sends a symbol from the group that has it, as that group's key.
    QTest::newRow("us,ru with us active") << QStringLiteral("us,ru") << false << QByteArray("c");
    QTest::newRow("us,ru with ru active") << QStringLiteral("us,ru") << true << QByteArray("\xF1");
    QTest::newRow("ru,us") << QStringLiteral("ru,us") << true << QByteArray("\xF1");
    QTest::newRow("ru alone") << QStringLiteral("ru") << true << QByteArray("\xF1");
    QTest::newRow("ua alone") << QStringLiteral("ua") << true << QByteArray("\xF1");
    QTest::newRow("by alone") << QStringLiteral("by") << true << QByteArray("\xF1");
}

void TestE2eKeyboardMaps::ctrlLettersWorkWithEveryMap()
{
    QFETCH(QString, layouts);
    QFETCH(bool, cyrillic);
    QFETCH(QByteArray, typed);
    const XDriver &x = e2e_.x();
    MainWindowDriver &window = e2e_.window();

    // The document gets its file while the map is still Latin: its name is typed.
    const QString saved = e2e_.program().documentsFolder() + QStringLiteral("/keys.txt");
    QVERIFY(x.type(QStringLiteral("alpha")));
    QVERIFY(window.chooseFromFileMenu(MainWindowDriver::SaveAs));
    QVERIFY2(window.answerFileDialog(MainWindowDriver::saveDialogTitle(), saved), qPrintable(window.failure()));
    QTRY_COMPARE_WITH_TIMEOUT(E2eFixture::readBytes(saved), QByteArray("alpha"), 10000);

    QVERIFY(setKeyboardMap(layouts));
    QVERIFY(x.focus(window.mainWindow()));
    const Keys &keys = cyrillic ? cyrillicKeys : latinKeys;
    const auto ctrl = [](const QString &key) { return QStringLiteral("ctrl+") + key; };
    // Select All and Copy; two pastes at the end, undone, redone (Ctrl+Shift+Z) and undone again;
    // Select All and Cut; two pastes; then the C key alone, which types its own letter.
    QVERIFY(x.key({ctrl(keys.a), ctrl(keys.c), QStringLiteral("End"), ctrl(keys.v), ctrl(keys.v)}));
    QVERIFY(x.key({ctrl(keys.z), QStringLiteral("ctrl+shift+") + keys.z, ctrl(keys.z)}));
    QVERIFY(x.key({ctrl(keys.a), ctrl(keys.x), ctrl(keys.v), ctrl(keys.v), keys.c}));

    // Save offers the document's own name; Return takes it.
    QVERIFY(window.chooseFromFileMenu(MainWindowDriver::Save));
    QVERIFY2(window.confirmFileDialog(MainWindowDriver::saveDialogTitle()), qPrintable(window.failure()));
    QTRY_COMPARE_WITH_TIMEOUT(E2eFixture::readBytes(saved), QByteArray("alphaalphaalphaalpha") + typed, 10000);
    QCOMPARE(window.errorReport(), 0ULL);
}

QTEST_GUILESS_MAIN(TestE2eKeyboardMaps)
#include "tst_e2e_keyboardmaps.moc"
