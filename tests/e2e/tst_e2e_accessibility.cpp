// The text area as a screen reader sees it through the desktop's AT-SPI
// bus: its role and states, its text, and the events of typing.

#include "support/AccessibilityBus.h"
#include "support/E2eFixture.h"

#include <QtTest>

#include <iterator>

namespace {

// AT-SPI's state numbers.
constexpr int Editable = 7;
constexpr int Focusable = 11;
constexpr int Focused = 12;
constexpr int MultiLine = 17;
constexpr int SingleLine = 26;

QList<AccessibilityBus::TextEvent> eventsOf(const AccessibilityBus &bus, const AccessibilityBus::Object &object,
                                            const QString &signal)
{
    QList<AccessibilityBus::TextEvent> found;
    for (const AccessibilityBus::TextEvent &event : bus.events())
        if (event.path == object.path && event.signal == signal)
            found.append(event);
    return found;
}

} // namespace

class TestE2eAccessibility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup() { e2e_.finish(); }

    void textAreaIsReadAndToldOfAsText();
    void openingALargeFileSendsNoText();

private:
    AccessibilityBus bus_;
    E2eFixture e2e_;
};

void TestE2eAccessibility::initTestCase()
{
    QVERIFY2(bus_.start(), qPrintable(bus_.error()));
    // A window manager gives the document window the focus, as on a desktop.
    QVERIFY2(e2e_.startServer(E2eFixture::WithWindowManager), qPrintable(e2e_.failure()));
}

void TestE2eAccessibility::init()
{
    QVERIFY(e2e_.prepareProgram());
    QVERIFY2(e2e_.startProgram(bus_.programEnvironment()), qPrintable(e2e_.failure()));
}

void TestE2eAccessibility::textAreaIsReadAndToldOfAsText()
{
    // Found by its role: the text area is "text" to a screen reader.
    QTRY_VERIFY_WITH_TIMEOUT(!bus_.find(QStringLiteral("text")).isEmpty(), 15000);
    const AccessibilityBus::Object memo = bus_.find(QStringLiteral("text")).first();
    QTRY_VERIFY_WITH_TIMEOUT(bus_.states(memo).contains(Focused), 10000);
    const QList<int> states = bus_.states(memo);
    QVERIFY(states.contains(Editable));
    QVERIFY(states.contains(Focusable));
    QVERIFY(states.contains(MultiLine));
    QVERIFY(!states.contains(SingleLine));
    QCOMPARE(bus_.characterCount(memo), 0);

    bus_.clearEvents();
    QVERIFY(e2e_.x().type(QStringLiteral("Hi ж")));
    QVERIFY(e2e_.x().key({QStringLiteral("BackSpace")}));
    QTRY_COMPARE_WITH_TIMEOUT(bus_.text(memo, 0, -1), QStringLiteral("Hi "), 10000);
    QCOMPARE(bus_.characterCount(memo), 3);

    // Each key told with its own text at its own offset, in order.
    const struct
    {
        const char *kind;
        int offset;
        QString text;
    } expected[] = {
        {"insert", 0, QStringLiteral("H")},
        {"insert", 1, QStringLiteral("i")},
        {"insert", 2, QStringLiteral(" ")},
        {"insert", 3, QString::fromUtf8("ж")},
        {"delete", 3, QString::fromUtf8("ж")},
    };
    QTRY_COMPARE_WITH_TIMEOUT(eventsOf(bus_, memo, QStringLiteral("TextChanged")).size(), qsizetype(std::size(expected)), 10000);
    const QList<AccessibilityBus::TextEvent> changes = eventsOf(bus_, memo, QStringLiteral("TextChanged"));
    for (int i = 0; i < int(std::size(expected)); ++i) {
        QCOMPARE(changes.at(i).kind, QLatin1String(expected[i].kind));
        QCOMPARE(changes.at(i).offset, expected[i].offset);
        QCOMPARE(changes.at(i).length, 1);
        QCOMPARE(changes.at(i).text, expected[i].text);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!eventsOf(bus_, memo, QStringLiteral("TextCaretMoved")).isEmpty(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(eventsOf(bus_, memo, QStringLiteral("TextCaretMoved")).last().offset, 3, 10000);
}

void TestE2eAccessibility::openingALargeFileSendsNoText()
{
    QByteArray text;
    while (text.size() < 3 * 1024 * 1024)
        text += "A line of words that a screen reader would read.\r\n";
    const QString file = e2e_.program().documentsFolder() + QStringLiteral("/large.txt");
    QVERIFY(E2eFixture::writeBytes(file, text));
    QTRY_VERIFY_WITH_TIMEOUT(!bus_.find(QStringLiteral("text")).isEmpty(), 15000);

    bus_.clearEvents();
    MainWindowDriver &window = e2e_.window();
    QVERIFY(window.chooseFromFileMenu(MainWindowDriver::Open));
    QVERIFY2(window.answerFileDialog(MainWindowDriver::openDialogTitle(), file), qPrintable(window.failure()));

    // The new document's text area, its whole text readable by ranges.
    const auto loaded = [&] {
        for (const AccessibilityBus::Object &object : bus_.find(QStringLiteral("text")))
            if (bus_.characterCount(object) == text.size())
                return object;
        return AccessibilityBus::Object();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!loaded().isNull(), 15000);
    const AccessibilityBus::Object memo = loaded();
    QCOMPARE(bus_.text(memo, 0, 10), QStringLiteral("A line of "));
    QCOMPARE(bus_.text(memo, int(text.size()) - 8, -1), QStringLiteral(" read.\r\n"));

    // Told by a caret event, not by 3 MiB of text over the bus.
    QTRY_VERIFY_WITH_TIMEOUT(!eventsOf(bus_, memo, QStringLiteral("TextCaretMoved")).isEmpty(), 10000);
    for (const AccessibilityBus::TextEvent &event : bus_.events())
        QVERIFY2(event.text.size() < 1024, qPrintable(QStringLiteral("%1 %2 of %3 characters")
                                                          .arg(event.signal, event.kind)
                                                          .arg(event.text.size())));
    QCOMPARE(window.errorReport(), 0ULL);
}

QTEST_GUILESS_MAIN(TestE2eAccessibility)
#include "tst_e2e_accessibility.moc"
