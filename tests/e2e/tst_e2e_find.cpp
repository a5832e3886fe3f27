// Find and replace in the real program, in a real X server, with the
// Russian keyboard layout active: the keys are pressed where a user of it
// presses them (Ctrl with the key of "а" for Ctrl+F), the pattern typed in
// Russian, F3, Ctrl+H, "Заменить все" from the keyboard, Ctrl+Z.

#include "support/E2eFixture.h"
#include "support/ToolRun.h"

#include <QtTest>

class TestE2eFind : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(e2e_.startServer(), qPrintable(e2e_.failure())); }
    void init();
    void cleanup() { e2e_.finish(); }

    void findAndReplaceWithTheRussianLayout();

private:
    /** The keyboard's layouts, the first one active: "ru,us" or "us,ru". */
    bool layouts(const QString &list);

    E2eFixture e2e_;
};

void TestE2eFind::init()
{
    QVERIFY(e2e_.prepareProgram());
    QVERIFY2(e2e_.startProgram(), qPrintable(e2e_.failure()));
}

bool TestE2eFind::layouts(const QString &list)
{
    const ToolRun run = ToolRun::run(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), list},
                                     e2e_.server().display());
    if (!run.succeeded())
        qWarning("setxkbmap: %s", run.errors.constData());
    return run.succeeded();
}

void TestE2eFind::findAndReplaceWithTheRussianLayout()
{
    const XDriver &x = e2e_.x();
    MainWindowDriver &window = e2e_.window();
    QVERIFY(x.type(QStringLiteral("дом кот дом")));
    QVERIFY(x.key({QStringLiteral("ctrl+Home")}));

    // Russian first, Latin second: the letter keys give Cyrillic letters.
    QVERIFY(layouts(QStringLiteral("ru,us")));
    QVERIFY(x.key({QStringLiteral("ctrl+Cyrillic_a")})); // Ctrl+F
    QVERIFY(x.key({QStringLiteral("Cyrillic_de"), QStringLiteral("Cyrillic_o"), QStringLiteral("Cyrillic_em")}));
    QVERIFY(x.key({QStringLiteral("F3")}));               // the second "дом"
    QVERIFY(x.key({QStringLiteral("ctrl+Cyrillic_er")})); // Ctrl+H: the find field, the replace row below
    // From the find field past its two buttons and three check boxes to the replacement's field.
    for (int i = 0; i < 6; ++i)
        QVERIFY(x.key({QStringLiteral("Tab")}));
    QVERIFY(x.key({QStringLiteral("Cyrillic_i"), QStringLiteral("Cyrillic_ze"), QStringLiteral("Cyrillic_be"),
                   QStringLiteral("Cyrillic_a")}));
    QVERIFY(x.key({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")})); // "Заменить все"
    QVERIFY(x.key({QStringLiteral("Escape")}));

    QVERIFY(layouts(QStringLiteral("us,ru")));
    const QString saved = e2e_.program().documentsFolder() + QStringLiteral("/found.txt");
    QVERIFY(window.chooseFromFileMenu(MainWindowDriver::SaveAs));
    QVERIFY2(window.answerFileDialog(MainWindowDriver::saveDialogTitle(), saved), qPrintable(window.failure()));
    QTRY_COMPARE_WITH_TIMEOUT(E2eFixture::readBytes(saved), E2eFixture::windows1251(QStringLiteral("изба кот изба")), 10000);

    // Ctrl+Z with the Russian layout (the key of "я") takes the whole replacement back.
    QVERIFY(x.focus(window.mainWindow()));
    QVERIFY(layouts(QStringLiteral("ru,us")));
    QVERIFY(x.key({QStringLiteral("ctrl+Cyrillic_ya")}));
    QVERIFY(layouts(QStringLiteral("us,ru")));
    QVERIFY(window.chooseFromFileMenu(MainWindowDriver::Save));
    QVERIFY2(window.confirmFileDialog(MainWindowDriver::saveDialogTitle()), qPrintable(window.failure()));
    QTRY_COMPARE_WITH_TIMEOUT(E2eFixture::readBytes(saved), E2eFixture::windows1251(QStringLiteral("дом кот дом")), 10000);
    QCOMPARE(window.errorReport(), 0ULL);
}

QTEST_GUILESS_MAIN(TestE2eFind)
#include "tst_e2e_find.moc"
