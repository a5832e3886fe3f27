// The document window: its text area, the modified flag and the close query.

#include "ChildUnit/ChildUnit.h"
#include "MainUnit/MainUnit.h"
#include "platform/widgets/Application.h"
#include "platform/core/errors/Exceptions.h"
#include "platform/widgets/Memo.h"
#include "platform/core/memo/MemoModel.h"
#include "platform/core/files/TextFile.h"
#include "support/Keyboard.h"
#include "support/MessageBoxAnswerer.h"
#include "support/ProgramFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMdiArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QAbstractScrollArea>

namespace {

// One value for each row of modifiedFlag_data(); the switch in modifiedFlag() carries out the edit
// it stands for.
enum Edit {
    TypeOne,
    TypeAndDelete,
    TypeAndUndo,
    ChangeFont,
    SetSameText,
    SetOtherText,
    PasteText,
    CutSelection,
    CopySelection,
    MoveAndSelect,
};

// Yields a raw pointer, so tests that wait for the window to be destroyed hold it in a QPointer of
// their own.
TChildForm *startupDocument()
{
    return ChildForm.data();
}

} // namespace

// QTest keeps row values in metatypes, so addColumn<Edit>() and QFETCH need this declaration. The
// macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Edit)

class TestDocumentWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls init() and cleanup() around every test function and every data row, so each row
    // works on a freshly started program.
    void init() { QVERIFY(ProgramFixture::start()); }
    void cleanup() { ProgramFixture::stop(); }

    void newWindowIsUntitledEmptyAndFocused();
    void textAreaLooksAndWrapsAsDesigned();
    void modifiedFlag_data();
    void modifiedFlag();
    void wholeTextReplacementNotifiesOnce();
    void textBeyondTheCapacityIsRefused();
    void keepsOnlyCodePageCharacters_data();
    void keepsOnlyCodePageCharacters();
    void tabAndShiftReturn();
    void closeWithoutChangesAsksNothing();
    void closeQueryAnswers_data();
    void closeQueryAnswers();
    void saveQuestionLooksAsDesigned();
    void ctrlF4AsksTheSameQuestion();
};

void TestDocumentWindow::newWindowIsUntitledEmptyAndFocused()
{
    TChildForm *document = startupDocument();
    QVERIFY(document);
    QCOMPARE(document->Caption(), QStringLiteral("Безимянный"));
    QCOMPARE(document->windowTitle(), QStringLiteral("Безимянный"));
    QCOMPARE(document->Memo1->Lines.Text(), QByteArray());
    // Tag holds the modified flag: 0 for unchanged, 1 once the text has been edited.
    QCOMPARE(document->Memo1->Tag, 0);
    QCOMPARE(MainForm->ActiveMDIChild(), document);
    // Focus can arrive only after events have been processed, hence the retrying comparison.
    QTRY_COMPARE(QApplication::focusWidget(), document->Memo1);
    // QIcon has no equality operator; equal cache keys show that both icons share the same data.
    QCOMPARE(document->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
}

void TestDocumentWindow::textAreaLooksAndWrapsAsDesigned()
{
    TMemo *memo = startupDocument()->Memo1;
    // With no bar shown the text area alone fills the window.
    QWidget *pane = startupDocument()->widget();
    QCOMPARE(memo->parentWidget(), pane);
    QCOMPARE(pane->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly), QList<QWidget *>{memo});
    QCOMPARE(memo->geometry(), pane->rect());
    // Its own frame, sunken, and no scroll bars: the view follows the caret.
    QCOMPARE(memo->frameShadow(), QFrame::Sunken);
    QVERIFY(memo->frameWidth() > 0);
    QVERIFY(memo->findChildren<QScrollBar *>().isEmpty());
    QVERIFY(!qobject_cast<QAbstractScrollArea *>(memo));
    QCOMPARE(memo->Font().Name, QStringLiteral("Arial"));
    QCOMPARE(memo->Font().Height, -15);
    QCOMPARE(memo->Font().Charset, RUSSIAN_CHARSET);
    QCOMPARE(memo->font().pixelSize(), 15);
    QCOMPARE(memo->inputMethodQuery(Qt::ImReadOnly).toBool(), false);

    // A long line wraps on screen and stays one line in the text.
    const QByteArray longLine(400, 'w');
    memo->Lines.SetText(QByteArray("word ").repeated(80));
    QVERIFY(memo->VisualLineCount() > 1);
    memo->Lines.SetText(longLine);
    QCOMPARE(memo->Lines.Text(), longLine);
    QVERIFY(memo->VisualLineCount() > 1);
}

// The second column is the Tag expected after the edit. The flag records that an edit took place,
// not that the text differs, so typing that is deleted or undone still gives 1.
void TestDocumentWindow::modifiedFlag_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<int>("expected");

    QTest::newRow("typing a character") << TypeOne << 1;
    QTest::newRow("typing then deleting it") << TypeAndDelete << 1;
    QTest::newRow("typing then undoing it") << TypeAndUndo << 1;
    QTest::newRow("changing the font") << ChangeFont << 0;
    QTest::newRow("whole text replaced by the same text") << SetSameText << 0;
    QTest::newRow("whole text replaced by another") << SetOtherText << 1;
    QTest::newRow("paste") << PasteText << 1;
    QTest::newRow("cut") << CutSelection << 1;
    QTest::newRow("copy") << CopySelection << 0;
    QTest::newRow("moving the caret and selecting") << MoveAndSelect << 0;
}

void TestDocumentWindow::modifiedFlag()
{
    QFETCH(Edit, edit);
    QFETCH(int, expected);

    TMemo *memo = startupDocument()->Memo1;
    memo->Lines.SetText("one\r\ntwo");
    // Replacing the text with another sets the flag, so it is cleared here to let the final check
    // see only the edit under test.
    memo->Tag = 0;
    QApplication::clipboard()->setText(QStringLiteral("pasted"));

    switch (edit) {
    case TypeOne:
        QTest::keyClicks(memo, QStringLiteral("x"));
        break;
    case TypeAndDelete:
        QTest::keyClicks(memo, QStringLiteral("x"));
        QTest::keyClick(memo, Qt::Key_Backspace);
        // The text is back to its starting value, so the expected flag of 1 can come only from the
        // edits themselves.
        QCOMPARE(memo->Lines.Text(), QByteArray("one\r\ntwo"));
        break;
    case TypeAndUndo:
        QTest::keyClicks(memo, QStringLiteral("x"));
        memo->Undo();
        QCOMPARE(memo->Lines.Text(), QByteArray("one\r\ntwo"));
        break;
    case ChangeFont: {
        TFont font;
        font.Name = QStringLiteral("Courier New");
        font.Height = -20;
        font.Style = fsBold | fsItalic;
        memo->SetFont(font);
        QCOMPARE(memo->font().pixelSize(), 20);
        break;
    }
    case SetSameText:
        // The lone LF is stored as CR LF, which makes this equal to the text already there; it
        // therefore counts as no change.
        memo->Lines.SetText("one\ntwo");
        break;
    case SetOtherText:
        memo->Lines.SetText("three");
        break;
    case PasteText:
        memo->PasteFromClipboard();
        QVERIFY(memo->Lines.Text().contains("pasted"));
        break;
    case CutSelection:
        memo->SelectAll();
        memo->CutToClipboard();
        QCOMPARE(memo->Lines.Text(), QByteArray());
        // The clipboard text is expected with LF between the lines, although the memo itself holds
        // CR LF.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("one\ntwo"));
        break;
    case CopySelection:
        memo->SelectAll();
        memo->CopyToClipboard();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("one\ntwo"));
        break;
    case MoveAndSelect:
        QTest::keyClick(memo, Qt::Key_End);
        // End followed by Shift+Home selects back to the start of the line, which moves the caret
        // and makes a selection without touching the text.
        QTest::keyClick(memo, Qt::Key_Home, Qt::ShiftModifier);
        QVERIFY(memo->SelLength() > 0);
        break;
    }
    QCOMPARE(memo->Tag, expected);
}

void TestDocumentWindow::wholeTextReplacementNotifiesOnce()
{
    TMemo *memo = startupDocument()->Memo1;
    QSignalSpy changes(memo, &TMemo::OnChange);

    memo->Lines.SetText("a\nb\rc\r\n");
    // LF, CR and CR LF each become one CR LF, and the whole replacement sends a single
    // notification however many lines it has.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(memo->Lines.Text(), QByteArray("a\r\nb\r\nc\r\n"));

    // A NUL ends the text; the rest is dropped.
    memo->Lines.SetText(QByteArray("kept\0dropped", 12));
    QCOMPARE(changes.count(), 2);
    QCOMPARE(memo->Lines.Text(), QByteArray("kept"));

    // Setting the text already held sends no signal, so the count stays at 2.
    memo->Lines.SetText("kept");
    QCOMPARE(changes.count(), 2);
}

void TestDocumentWindow::textBeyondTheCapacityIsRefused()
{
    TMemo *memo = startupDocument()->Memo1;
    memo->Lines.SetText("before");
    memo->Tag = 0;
    QSignalSpy changes(memo, &TMemo::OnChange);

    // Too many bytes, or too many once every line break is CR LF; made one
    // at a time, since the capacity is large.
    const std::pair<qsizetype, char> tooMuch[] = {{MemoModel::Capacity + 1, 'a'}, {MemoModel::Capacity / 2 + 1, '\n'}};
    for (const auto &[size, byte] : tooMuch) {
        try {
            memo->Lines.SetText(QByteArray(size, byte));
            QFAIL("no failure");
        } catch (const EInvalidOperation &failure) {
            QCOMPARE(failure.Message(), QStringLiteral("Text exceeds memo capacity"));
        }
    }
    QCOMPARE(memo->Lines.Text(), QByteArray("before"));
    QCOMPARE(changes.count(), 0);
    QCOMPARE(memo->Tag, 0);

    // Pasting what would not fit is refused whole (two line breaks are four
    // bytes), with a beep; so is every key and an accessibility client's
    // edit, with a beep and nothing else: no error box comes up.
    QSignalSpy refused(memo, &TMemo::EditRefused);
    const QByteArray nearlyFull(MemoModel::Capacity - 3, 'a');
    memo->Lines.SetText(nearlyFull);
    memo->Tag = 0;
    QApplication::clipboard()->setText(QStringLiteral("\n\n"));
    memo->PasteFromClipboard();
    QVERIFY(memo->Lines.Text() == nearlyFull);
    QCOMPARE(memo->Tag, 0);
    QCOMPARE(refused.count(), 1);

    memo->SetSelection(int(nearlyFull.size()), 0);
    QTest::keyClicks(memo, QStringLiteral("xyz"));
    QCOMPARE(memo->Model().Size(), MemoModel::Capacity);
    QCOMPARE(refused.count(), 1);
    memo->Tag = 0;
    QTest::keyClicks(memo, QStringLiteral("w"));
    QTest::keyClick(memo, Qt::Key_Return);
    QCOMPARE(refused.count(), 3);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(memo);
    QVERIFY(accessible && accessible->editableTextInterface());
    MessageBoxAnswerer answerer({MessageBoxAnswerer::click(QMessageBox::Ok)});
    accessible->editableTextInterface()->insertText(0, QStringLiteral("v"));
    QCOMPARE(refused.count(), 4);
    QVERIFY(answerer.seen().isEmpty());
    QCOMPARE(memo->Model().Size(), MemoModel::Capacity);
    QVERIFY(memo->Lines.Text().endsWith("xyz"));
    QCOMPARE(memo->Tag, 0);
    memo->Lines.SetText({});
}

// Each row gives Unicode input and the single-byte text the memo should hold; characters outside
// the code page turn into a question mark.
void TestDocumentWindow::keepsOnlyCodePageCharacters_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("Cyrillic") << QStringLiteral("Щука") << QByteArray("\xD9\xF3\xEA\xE0");
    QTest::newRow("euro sign is in the code page") << QStringLiteral("€") << QByteArray("\x88");
    // The byte literal is split because a hex escape takes in every hex digit that follows, and
    // the letter b is one.
    QTest::newRow("no-break space is kept") << QStringLiteral("a\u00A0b") << QByteArray("a\xA0" "b");
    QTest::newRow("Chinese becomes ?") << QStringLiteral("a\u4E2Db") << QByteArray("a?b");
    // The emoji is two UTF-16 code units, yet one question mark is expected, so a surrogate pair
    // has to be converted as one character.
    QTest::newRow("emoji becomes one ?") << QStringLiteral("x\U0001F600") << QByteArray("x?");
}

// Runs the same input through typing and through pasting, since both ways must convert characters
// alike.
void TestDocumentWindow::keepsOnlyCodePageCharacters()
{
    QFETCH(QString, input);
    QFETCH(QByteArray, bytes);

    TMemo *memo = startupDocument()->Memo1;
    Keyboard::typeText(memo, input);
    QCOMPARE(memo->Lines.Text(), bytes);

    // Emptied so that the second comparison sees only the pasted text.
    memo->Lines.SetText({});
    QApplication::clipboard()->setText(input);
    memo->PasteFromClipboard();
    QCOMPARE(memo->Lines.Text(), bytes);
}

// Tab adds nothing to the text, while Shift+Return breaks the line just as Return does.
void TestDocumentWindow::tabAndShiftReturn()
{
    TMemo *memo = startupDocument()->Memo1;
    QTest::keyClicks(memo, QStringLiteral("a"));
    QTest::keyClick(memo, Qt::Key_Tab);
    QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(memo, QStringLiteral("b"));
    QTest::keyClick(memo, Qt::Key_Return);
    QCOMPARE(memo->Lines.Text(), QByteArray("a\r\nb\r\n"));
    // Key events are sent straight to the memo, so the text would look right even if Tab had moved
    // the focus; this check covers that.
    QCOMPARE(QApplication::focusWidget(), memo);
}

void TestDocumentWindow::closeWithoutChangesAsksNothing()
{
    // The QPointer becomes null when the window is destroyed, which a raw pointer could not show.
    QPointer<TChildForm> document = startupDocument();
    // The answer stands ready in case a question appears; the test expects it to stay unused.
    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Cancel)});
    QVERIFY(document->Close());
    ProgramFixture::settle();
    QVERIFY(boxes.seen().isEmpty());
    QVERIFY(document.isNull());
    // Closing the last document leaves the main window open and the program running.
    QCOMPARE(MainForm->MDIChildCount(), 0);
    QVERIFY(MainForm->isVisible());
    QVERIFY(!Application.Terminated);
}

void TestDocumentWindow::closeQueryAnswers_data()
{
    QTest::addColumn<MessageBoxAnswerer::Answer>("answer");
    QTest::addColumn<bool>("closes");

    QTest::newRow("No") << MessageBoxAnswerer::click(QMessageBox::No) << true;
    QTest::newRow("Cancel") << MessageBoxAnswerer::click(QMessageBox::Cancel) << false;
    // NoButton goes with the ways of dismissing the box that click nothing. Both Escape and the
    // close button must act like Cancel and keep the window.
    QTest::newRow("Escape") << MessageBoxAnswerer::Answer{QMessageBox::NoButton, MessageBoxAnswerer::Escape} << false;
    QTest::newRow("close button")
        << MessageBoxAnswerer::Answer{QMessageBox::NoButton, MessageBoxAnswerer::CloseButton} << false;
}

// Typing sets the flag, so Close() has to ask once, and its result must agree with whether the
// window is really destroyed afterwards.
void TestDocumentWindow::closeQueryAnswers()
{
    QFETCH(MessageBoxAnswerer::Answer, answer);
    QFETCH(bool, closes);

    QPointer<TChildForm> document = startupDocument();
    QTest::keyClicks(document->Memo1, QStringLiteral("changed"));
    MessageBoxAnswerer boxes({answer});
    QCOMPARE(document->Close(), closes);
    QCOMPARE(boxes.seen().size(), 1);
    // Destruction waits until the event that closed the window is over.
    QVERIFY(!document.isNull());
    ProgramFixture::settle();
    QCOMPARE(document.isNull(), closes);
    // The pointer is null once the window has closed, so the contents can be examined only when it
    // stayed open.
    if (!closes) {
        QCOMPARE(document->Memo1->Lines.Text(), QByteArray("changed"));
        QCOMPARE(document->Memo1->Tag, 1);
        QCOMPARE(document->Caption(), QStringLiteral("Безимянный"));
    }
}

void TestDocumentWindow::saveQuestionLooksAsDesigned()
{
    QTest::keyClicks(startupDocument()->Memo1, QStringLiteral("x"));
    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Cancel)});
    startupDocument()->Close();
    // Checked before first(), which must not be called on an empty list.
    QCOMPARE(boxes.seen().size(), 1);
    const MessageBoxAnswerer::Seen &box = boxes.seen().first();
    QCOMPARE(box.text, QStringLiteral("Вы желаете сохранить изменения?"));
    QCOMPARE(box.title, QStringLiteral("Вопрос"));
    QCOMPARE(box.icon, QMessageBox::Question);
    // The extra parentheses keep the macro from taking the commas in the braces as argument
    // separators.
    QCOMPARE(box.buttons, (QList<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}));
    QCOMPARE(box.defaultButton, QMessageBox::Yes);
    QCOMPARE(box.modality, Qt::ApplicationModal);
    QVERIFY(!box.hasParent);
}

// Asks twice in one window: Cancel keeps it with its changes, so the second Ctrl+F4 must ask
// again, and No then closes it.
void TestDocumentWindow::ctrlF4AsksTheSameQuestion()
{
    QPointer<TChildForm> document = startupDocument();
    QTest::keyClicks(document->Memo1, QStringLiteral("x"));
    {
        // The inner scopes end each answerer before the next is created, so each one counts just
        // its own question.
        MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Cancel)});
        QTest::keyClick(document->Memo1, Qt::Key_F4, Qt::ControlModifier);
        // The question need not have been answered when keyClick() returns, so the count is
        // polled.
        QTRY_COMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen().first().text, QStringLiteral("Вы желаете сохранить изменения?"));
    }
    ProgramFixture::settle();
    QVERIFY(!document.isNull());
    {
        MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::No)});
        QTest::keyClick(document->Memo1, Qt::Key_F4, Qt::ControlModifier);
        QTRY_COMPARE(boxes.seen().size(), 1);
    }
    ProgramFixture::settle();
    QVERIFY(document.isNull());
}

// Supplies main(). The moc file is included below because the Q_OBJECT class is declared in this
// source file and not in a header.
QTEST_MAIN(TestDocumentWindow)
#include "tst_documentwindow.moc"
