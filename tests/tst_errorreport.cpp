#include "platform/widgets/Application.h"
#include "platform/core/errors/ErrorMessage.h"
#include "platform/core/errors/Exceptions.h"
#include "platform/core/files/TextFile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <functional>

// Lets the "handler" column hold a callable, since addColumn and QFETCH store values by their
// meta-type.
Q_DECLARE_METATYPE(std::function<void()>)

/** The error report: its full-stop rule and the message box that shows it. */
class TestErrorReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void appendsFullStop_data();
    void appendsFullStop();
    void showsStopBoxWithOneButton();
    void guardedShowsFailure_data();
    void guardedShowsFailure();
    void guardedSlotPassesArgumentsAndShowsFailure();
};

namespace {

/** What the report box showed, taken while it was up. */
struct SeenBox
{
    bool seen = false;
    QString objectName;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::WindowModality modality = Qt::NonModal;
    // Starts as true so that the no-parent check cannot pass on a record that was never filled in.
    bool hasParent = true;
    QList<QMessageBox::StandardButton> buttons;
};

/**
 * Set up before the box is opened: looks for the application-modal box on
 * every turn of the event loop until it is up, records it and presses its
 * OK button. Stops looking when it goes out of scope.
 */
class ReportBoxAnswerer
{
public:
    ReportBoxAnswerer()
    {
        timer_.callOnTimeout([this] { answer(); });
        // With an interval of 0 the timer fires as soon as the event loop has handled what is
        // waiting, so the box's own loop is enough to reach answer().
        timer_.start(0);
    }

    SeenBox seen;

private:
    void answer()
    {
        // Null while no modal window is up, and also when the modal window is not a message box;
        // the timer then keeps running and tries again.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before the box is closed, so that it is recorded once and no later box
        // overwrites the record.
        timer_.stop();
        seen.seen = true;
        seen.objectName = box->objectName();
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.modality = box->windowModality();
        seen.hasParent = box->parentWidget() != nullptr;
        for (QAbstractButton *button : box->buttons())
            seen.buttons.append(box->standardButton(button));
        // A box without an OK button is closed by reject(), since one left open would keep the
        // caller waiting.
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    }

    QTimer timer_;
};

/** A slot that fails with the text it was given. */
struct FailingReceiver
{
    QString received;

    void Named(const QString &name)
    {
        // Stored before the throw, so the test can tell that the argument arrived even though the
        // slot fails.
        received = name;
        throw EInvalidOperation(QStringLiteral("Renamed to ") + name);
    }
};

} // namespace

void TestErrorReport::initTestCase()
{
    Application.Title = QStringLiteral("QUILLORA");
}

void TestErrorReport::appendsFullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    const auto row = [](const char *tag, const QString &message, const QString &shown) {
        QTest::newRow(tag) << message << shown;
    };
    // There is no last character to judge here, so no full stop is added.
    row("empty message stays empty", QString(), QString());
    // The last character decides. A code above that of the full stop, 0x2E, gets a stop added; a
    // code up to 0x2E does not. So "/" (0x2F) and "?" (0x3F) gain one, while "-" (0x2D) and ")"
    // (0x29) stay as they are.
    row("Latin letter", QStringLiteral("Stream write error"), QStringLiteral("Stream write error."));
    row("settings file name", QStringLiteral("Unable to write to options.ini"),
        QStringLiteral("Unable to write to options.ini."));
    row("Cyrillic letter", QStringLiteral("\u041E\u0448\u0438\u0431\u043A\u0430"),
        QStringLiteral("\u041E\u0448\u0438\u0431\u043A\u0430."));
    row("digit", QStringLiteral("error 5"), QStringLiteral("error 5."));
    row("question mark", QStringLiteral("why?"), QStringLiteral("why?."));
    row("slash, just above the full stop", QStringLiteral("/tmp/"), QStringLiteral("/tmp/."));
    row("full stop", QStringLiteral("Done."), QStringLiteral("Done."));
    row("exclamation mark", QStringLiteral("Stop!"), QStringLiteral("Stop!"));
    row("closing parenthesis", QStringLiteral("(none)"), QStringLiteral("(none)"));
    row("space", QStringLiteral("gap "), QStringLiteral("gap "));
    row("hyphen, just below the full stop", QStringLiteral("a-"), QStringLiteral("a-"));
    row("quotation mark", QStringLiteral("\"x\""), QStringLiteral("\"x\""));
    row("ellipsis is 0x85 in the code page", QStringLiteral("wait\u2026"),
        QStringLiteral("wait\u2026."));
    row("no-break space is 0xA0 in the code page", QStringLiteral("a\u00A0"),
        QStringLiteral("a\u00A0."));
    // The "?" counts for the decision alone: 0x3F is above 0x2E, so a stop is added, and the shown
    // text keeps its own last letter.
    row("character the code page lacks counts as \"?\"", QStringLiteral("caf\u00E9"),
        QStringLiteral("caf\u00E9."));
    row("surrogate pair counts as \"?\"", QStringLiteral("smile \U0001F600"),
        QStringLiteral("smile \U0001F600."));
}

void TestErrorReport::appendsFullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);

    QCOMPARE(errorReportText(message), shown);
}

void TestErrorReport::showsStopBoxWithOneButton()
{
    ReportBoxAnswerer answerer;
    Application.ShowException(QStringLiteral("Stream write error"));
    const SeenBox &seen = answerer.seen;

    QVERIFY(seen.seen);
    QCOMPARE(seen.objectName, QStringLiteral("ErrorReport"));
    QCOMPARE(seen.title, QStringLiteral("QUILLORA"));
    QCOMPARE(seen.text, QStringLiteral("Stream write error."));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.modality, Qt::ApplicationModal);
    QVERIFY(!seen.hasParent);
    QCOMPARE(seen.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    // Retries for a few seconds, so a box that needs another turn of the event loop to go away
    // still passes.
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

void TestErrorReport::guardedShowsFailure_data()
{
    QTest::addColumn<std::function<void()>>("handler");
    QTest::addColumn<QString>("shown");

    // ENOENT gives the second sentence, the system's usual text for that error number.
    QTest::newRow("file that cannot be opened")
        << std::function<void()>([] { throw EFOpenError(QStringLiteral("/no/such/a.txt"), ENOENT); })
        << QStringLiteral("Cannot open file \"/no/such/a.txt\". No such file or directory.");
    QTest::newRow("text beyond the capacity")
        << std::function<void()>([] { throw EInvalidOperation(TextFile::capacityMessage()); })
        << QStringLiteral("Text exceeds memo capacity.");
    // The exception is given the file name alone, and the shown sentence is built around it.
    QTest::newRow("settings file")
        << std::function<void()>([] { throw EIniFileException(QStringLiteral("options.ini")); })
        << QStringLiteral("Unable to write to options.ini.");
}

void TestErrorReport::guardedShowsFailure()
{
    QFETCH(std::function<void()>, handler);
    QFETCH(QString, shown);

    ReportBoxAnswerer answerer;
    // The result is false when the handler threw. The exception has to end inside guarded, or the
    // checks below would not be reached.
    QVERIFY(!guarded(handler));
    const SeenBox &seen = answerer.seen;

    QVERIFY(seen.seen);
    QCOMPARE(seen.title, QStringLiteral("QUILLORA"));
    QCOMPARE(seen.text, shown);
    QCOMPARE(seen.icon, QMessageBox::Critical);
}

void TestErrorReport::guardedSlotPassesArgumentsAndShowsFailure()
{
    QObject sender;
    FailingReceiver receiver;
    // FailingReceiver is a plain struct, so the sender also serves as the context object that the
    // connection needs.
    QObject::connect(&sender, &QObject::objectNameChanged, &sender, guardedSlot(&receiver, &FailingReceiver::Named));

    ReportBoxAnswerer answerer;
    // The failure stops in the slot: the signal returns here.
    sender.setObjectName(QStringLiteral("Memo1"));

    QCOMPARE(receiver.received, QStringLiteral("Memo1"));
    QVERIFY(answerer.seen.seen);
    QCOMPARE(answerer.seen.text, QStringLiteral("Renamed to Memo1."));
}

QTEST_MAIN(TestErrorReport)
#include "tst_errorreport.moc"
