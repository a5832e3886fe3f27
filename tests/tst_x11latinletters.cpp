// The Latin letter of a physical key, read from a real X server's keymap as
// setxkbmap leaves it. Runs in an X server of its own (x11latinletters).

#include "platform/widgets/X11LatinLetters.h"

#include <QProcess>
#include <QTest>

class TestX11LatinLetters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanupTestCase() { setKeyboardMap(QStringLiteral("us")); }

    void lettersOfTheFirstLatinGroupOrTheUsLayout_data();
    void lettersOfTheFirstLatinGroupOrTheUsLayout();

private:
    static bool setKeyboardMap(const QString &layouts)
    {
        QProcess setxkbmap;
        setxkbmap.start(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layouts});
        return setxkbmap.waitForFinished(20000) && setxkbmap.exitStatus() == QProcess::NormalExit
            && setxkbmap.exitCode() == 0;
    }
};

void TestX11LatinLetters::lettersOfTheFirstLatinGroupOrTheUsLayout_data()
{
    QTest::addColumn<QString>("layouts");
    QTest::addColumn<int>("keycode");
    QTest::addColumn<int>("letter");

    // Keycodes of the evdev set: C 54, the key right of T 29 (Y in English, Z in German), Z 52.
    QTest::newRow("us: C") << QStringLiteral("us") << 54 << int(Qt::Key_C);
    QTest::newRow("ru alone: the US layout's C") << QStringLiteral("ru") << 54 << int(Qt::Key_C);
    QTest::newRow("ru alone: the US layout's Y") << QStringLiteral("ru") << 29 << int(Qt::Key_Y);
    QTest::newRow("ua alone: the US layout's Z") << QStringLiteral("ua") << 52 << int(Qt::Key_Z);
    QTest::newRow("ru,de: the German group's Z") << QStringLiteral("ru,de") << 29 << int(Qt::Key_Z);
    QTest::newRow("ru,de: the German group's Y") << QStringLiteral("ru,de") << 52 << int(Qt::Key_Y);
    QTest::newRow("de,ru: the German group's Z") << QStringLiteral("de,ru") << 29 << int(Qt::Key_Z);
    QTest::newRow("ru alone: the digit 1 has no letter") << QStringLiteral("ru") << 10 << 0;
    QTest::newRow("ru alone: the comma key has no letter") << QStringLiteral("ru") << 59 << 0;
}

void TestX11LatinLetters::lettersOfTheFirstLatinGroupOrTheUsLayout()
{
    QFETCH(QString, layouts);
    QFETCH(int, keycode);
    QFETCH(int, letter);

    QVERIFY(setKeyboardMap(layouts));
    QCOMPARE(x11LatinLetter(quint32(keycode)), letter);
}

QTEST_MAIN(TestX11LatinLetters)
#include "tst_x11latinletters.moc"
