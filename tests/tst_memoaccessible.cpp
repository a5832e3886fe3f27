// The text area as accessibility clients see it: what they read, how they
// edit it, and what they are told when it changes.

#include "ChildUnit/ChildUnit.h"
#include "platform/core/text/CodePage.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/MemoAccessible.h"
#include "support/Keyboard.h"
#include "support/ProgramFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QTest>

// Switching accessibility on as a screen reader would has no public API.
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <vector>

namespace {

/** What one accessibility event told, copied while it was sent. */
struct Told
{
    QAccessible::Event type = QAccessible::InvalidEvent;
    // Used only to compare addresses in the filters below, so it does no harm if the widget is
    // destroyed while its entry is still in the list.
    QObject *object = nullptr;
    int position = -1; ///< where the text changed; the caret for a caret event
    // Numbers keep -1 when the event at hand does not carry them, so a field read for the wrong
    // kind of event shows up as -1.
    int cursor = -1;
    QString inserted;
    QString removed;
    // From start up to but not including end. A selection event sent because the selection was
    // cleared also reports -1 here, so check the type first.
    int selectionStart = -1;
    int selectionEnd = -1;
};

// The update handler is a plain function without a context argument, so its results go to this one
// list shared by all tests. It is built on first use and grows until someone clears it.
std::vector<Told> &toldEvents()
{
    static std::vector<Told> events;
    return events;
}

// Qt calls an installed update handler in place of passing the event on to the platform. The event
// belongs to its sender and need not outlive the call, so everything a test wants is copied out
// here.
void record(QAccessibleEvent *event)
{
    Told told;
    told.type = event->type();
    told.object = event->object();
    switch (event->type()) {
    case QAccessible::TextInserted: {
        // The casts in this switch rely on Qt's pairing of event type and event class; each case
        // may cast only to the class that belongs to its type.
        const auto *insert = static_cast<QAccessibleTextInsertEvent *>(event);
        told.position = insert->changePosition();
        told.inserted = insert->textInserted();
        told.cursor = insert->cursorPosition();
        break;
    }
    case QAccessible::TextRemoved: {
        const auto *remove = static_cast<QAccessibleTextRemoveEvent *>(event);
        told.position = remove->changePosition();
        told.removed = remove->textRemoved();
        told.cursor = remove->cursorPosition();
        break;
    }
    // An update carries both texts: typing x over the selected "bc" in "abcd" gives removed "bc",
    // inserted "x", position 1 and cursor 2.
    case QAccessible::TextUpdated: {
        const auto *update = static_cast<QAccessibleTextUpdateEvent *>(event);
        told.position = update->changePosition();
        told.inserted = update->textInserted();
        told.removed = update->textRemoved();
        told.cursor = update->cursorPosition();
        break;
    }
    case QAccessible::TextCaretMoved:
        // Only cursor is filled; position keeps its -1, so tests of caret moves compare cursor.
        told.cursor = static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition();
        break;
    case QAccessible::TextSelectionChanged: {
        const auto *selection = static_cast<QAccessibleTextSelectionEvent *>(event);
        told.selectionStart = selection->selectionStart();
        told.selectionEnd = selection->selectionEnd();
        told.cursor = selection->cursorPosition();
        break;
    }
    // Focus, state and other events are kept with type and object alone; the filters below leave
    // them out.
    default:
        break;
    }
    toldEvents().push_back(told);
}

// Like the update handler, a root object handler stands in for Qt's own forwarding to the
// platform, so the announcement of the root object ends here.
void ignoreRootObject(QObject *) {}

// Counts all three kinds together, so an edit told as a removal plus an insertion shows up as two
// changes where a test expects one.
bool isTextChange(QAccessible::Event type)
{
    return type == QAccessible::TextInserted || type == QAccessible::TextRemoved || type == QAccessible::TextUpdated;
}

// Returns copies in the order they were sent, so back() is the latest, and the result stays usable
// after toldEvents() is cleared. Matching the object keeps out what other widgets tell.
std::vector<Told> toldAbout(const QObject *object, QAccessible::Event type)
{
    std::vector<Told> found;
    for (const Told &told : toldEvents())
        if (told.object == object && told.type == type)
            found.push_back(told);
    return found;
}

// Same as toldAbout(), but for any kind of text change, so that a test can demand exactly one.
std::vector<Told> textChangesOf(const QObject *object)
{
    std::vector<Told> found;
    for (const Told &told : toldEvents())
        if (told.object == object && isTextChange(told.type))
            found.push_back(told);
    return found;
}

/** Text of the code page, written readably in the source. */
QByteArray bytes(const char *utf8)
{
    // The expected offsets count a Cyrillic letter as one, although it takes two bytes in UTF-8.
    // Characters the code page lacks come out as "?", as the row "insert, code page only" expects.
    return CodePage::encode(QString::fromUtf8(utf8));
}

// Gives null while there is no document window; prepared() hands that on, and the tests stop at
// their QVERIFY(memo).
TMemo *documentMemo()
{
    return ChildForm ? ChildForm->Memo1 : nullptr;
}

// QAccessible caches the interface and owns it, so callers must not delete it.
QAccessibleInterface *accessibleOf(TMemo *memo)
{
    return QAccessible::queryAccessibleInterface(memo);
}

/** A text area holding text, focused, its modified flag cleared and nothing told yet. */
TMemo *prepared(const QByteArray &text)
{
    TMemo *memo = documentMemo();
    if (!memo)
        return nullptr;
    memo->Lines.SetText(text);
    // Set after loading, so that a mark left by SetText() does not count; editing() later expects
    // the edit alone to bring it to 1.
    memo->Tag = 0;
    // Focus arrives only once the window is active, which may take a few turns of the event loop.
    // Tests that send keys therefore wait for hasFocus() themselves.
    memo->setFocus();
    // Must stay last: loading and focusing can send events of their own, and entries of an earlier
    // test may carry the address of a memo that no longer exists.
    toldEvents().clear();
    return memo;
}

// Picks textAtOffset(), textBeforeOffset() or textAfterOffset() in textRanges().
enum class Unit { At, Before, After };

// "Hello, мир" CR LF "12 ab" CR LF CR LF "end": offsets 0-11, 12-18, 19-20, 21-23.
const char *const sample = "Hello, \xd0\xbc\xd0\xb8\xd1\x80\r\n12 ab\r\n\r\nend";

// Insert uses only the start column as its offset, and Delete ignores the text column; Replace
// uses all three.
enum class Edit { Insert, Delete, Replace };

// Only Type reads the typed column; the others press a single key.
enum class Key { Type, Backspace, Delete, Return };

} // namespace

// Lets these types serve as test data columns for addColumn() and QFETCH. The macro has to stand
// at global scope, hence after the unnamed namespace is closed.
Q_DECLARE_METATYPE(QAccessible::TextBoundaryType)
Q_DECLARE_METATYPE(QAccessible::Event)
Q_DECLARE_METATYPE(Unit)
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(Key)

class TestMemoAccessible : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once, before the first init(), so accessibility is already on when the
    // program starts for the first time.
    void initTestCase();
    // Runs before every test function and every data row, with cleanup() after each, so no row
    // sees the text, undo history or selection of another. If it fails, the test function is not
    // run.
    void init() { QVERIFY(ProgramFixture::start()); }
    void cleanup() { ProgramFixture::stop(); }

    void isEditableMultiLineText();
    void textRanges_data();
    void textRanges();
    void linesAreTheRowsShown();
    void caretAndSelection();
    void characterRectsMapBack();
    void scrollsToASubstring();
    void editing_data();
    void editing();
    void eventsOfEdits_data();
    void eventsOfEdits();
    void eventsOfCaretAndSelection();
    void largeChangesAreToldWithoutTheirText_data();
    void largeChangesAreToldWithoutTheirText();
    void attributesUseNamesTheBridgePasses_data();
    void attributesUseNamesTheBridgePasses();
};

void TestMemoAccessible::initTestCase()
{
    // Done before any memo is queried, because QAccessible caches the interface it first finds for
    // an object.
    installMemoAccessibility();
    // Both handlers go in before accessibility is switched on, so that events reach record() from
    // the start.
    QAccessible::installUpdateHandler(record);
    QAccessible::installRootObjectHandler(ignoreRootObject);
    QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration();
    // A platform plugin may come without accessibility support. Failing here keeps the null
    // pointer from being used below and skips the whole test case.
    QVERIFY(integration && integration->accessibility());
    // QAccessible::isActive() answers from this platform object, so the switch is thrown here and
    // then read back through the public call.
    integration->accessibility()->setActive(true);
    QVERIFY(QAccessible::isActive());
}

void TestMemoAccessible::attributesUseNamesTheBridgePasses_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    // Qt's AT-SPI bridge passes on only the attribute names it knows and
    // drops the rest: the underline reaches a screen reader by its type.
    const QStringList styled{QStringLiteral("text-underline-type"), QStringLiteral("text-line-through-type"),
                             QStringLiteral("font-style")};
    QTest::newRow("plain") << 0 << QStringList{QStringLiteral("font-weight:400")} << styled;
    QTest::newRow("bold") << int(fsBold) << QStringList{QStringLiteral("font-weight:700")} << styled;
    QTest::newRow("italic") << int(fsItalic) << QStringList{QStringLiteral("font-style:italic")}
                            << QStringList{QStringLiteral("text-underline-type")};
    QTest::newRow("underline") << int(fsUnderline) << QStringList{QStringLiteral("text-underline-type:single")}
                               << QStringList{QStringLiteral("text-line-through-type")};
    QTest::newRow("strike-out") << int(fsStrikeOut) << QStringList{QStringLiteral("text-line-through-type:single")}
                                << QStringList{QStringLiteral("text-underline-type")};
}

void TestMemoAccessible::attributesUseNamesTheBridgePasses()
{
    QFETCH(int, style);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);

    TMemo *memo = prepared(bytes(sample));
    QVERIFY(memo);
    TFont font = memo->Font();
    font.Style = TFontStyles::fromInt(style);
    memo->SetFont(font);
    int start = -1;
    int end = -1;
    const QString attributes = accessibleOf(memo)->textInterface()->attributes(3, &start, &end);
    QCOMPARE(start, 0);
    QCOMPARE(end, 24);
    // name:value pairs, each ended by a semicolon.
    for (const QString &pair : attributes.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        QVERIFY2(pair.count(QLatin1Char(':')) == 1, qPrintable(attributes));
    for (const QString &name : present)
        QVERIFY2(attributes.contains(name + QLatin1Char(';')) || attributes.contains(name + QLatin1Char(':')),
                 qPrintable(attributes));
    for (const QString &name : absent)
        QVERIFY2(!attributes.contains(name), qPrintable(attributes));
    QVERIFY2(attributes.contains(QStringLiteral("font-family:")), qPrintable(attributes));
}

void TestMemoAccessible::isEditableMultiLineText()
{
    TMemo *memo = prepared(bytes(sample));
    QVERIFY(memo);
    QAccessibleInterface *accessible = accessibleOf(memo);
    QVERIFY(accessible && accessible->isValid());
    QCOMPARE(accessible->object(), memo);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(accessible->textInterface());
    QVERIFY(accessible->editableTextInterface());

    QTRY_VERIFY(memo->hasFocus());
    // A snapshot: it does not follow later focus changes, which is why state() is asked again
    // after clearFocus().
    QAccessible::State state = accessible->state();
    QVERIFY(state.multiLine);
    QVERIFY(state.editable);
    QVERIFY(state.focusable);
    QVERIFY(state.focused);
    QVERIFY(!state.readOnly);
    memo->clearFocus();
    QTRY_VERIFY(!accessible->state().focused);
    // Losing the focus must clear focused alone; the area can still take it again.
    QVERIFY(accessible->state().focusable);

    QAccessibleTextInterface *text = accessible->textInterface();
    // 10 + 2 for the first line and its break, 5 + 2 for the second, 2 for the empty line and 3
    // for "end". CR and LF count separately, and each Cyrillic letter counts as one.
    QCOMPARE(text->characterCount(), 24);
    QCOMPARE(text->text(0, text->characterCount()), QString::fromUtf8(sample));
    QCOMPARE(text->text(7, 10), QString::fromUtf8("мир"));
    // An end of -1 stands for the end of the text.
    QCOMPARE(text->text(21, -1), QStringLiteral("end"));
    QCOMPARE(text->text(10, 12), QStringLiteral("\r\n"));
    // text() takes offsets literally: starting at 20 it returns the LF without its CR, unlike the
    // character boundary, which keeps a break whole. The end of 99 is cut back to 24.
    QCOMPARE(text->text(20, 99), QStringLiteral("\nend"));
}

void TestMemoAccessible::textRanges_data()
{
    // Each row expects the range from start up to but not including end. An empty range at 0 or 24
    // means the offset is valid but there is no such unit there; -1 and -1 mean the offset was
    // refused.
    QTest::addColumn<QAccessible::TextBoundaryType>("boundary");
    QTest::addColumn<Unit>("unit");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");

    const auto Char = QAccessible::CharBoundary;
    const auto Word = QAccessible::WordBoundary;
    const auto Line = QAccessible::LineBoundary;
    const auto Paragraph = QAccessible::ParagraphBoundary;
    // clang-format off
    QTest::newRow("char at the start")          << Char << Unit::At << 0 << 0 << 1;
    // CR and LF form one character for clients: offsets 10 and 11 both give 10 to 12, so stepping
    // by character never stops between them.
    QTest::newRow("char: a break is one")       << Char << Unit::At << 10 << 10 << 12;
    QTest::newRow("char inside a break")        << Char << Unit::At << 11 << 10 << 12;
    QTest::newRow("char at the end")            << Char << Unit::At << 24 << 24 << 24;
    QTest::newRow("char at -1, the end")        << Char << Unit::At << -1 << 24 << 24;
    QTest::newRow("char before the start")      << Char << Unit::Before << 0 << 0 << 0;
    QTest::newRow("char before a break's end")  << Char << Unit::Before << 12 << 10 << 12;
    QTest::newRow("char before the end")        << Char << Unit::Before << 24 << 23 << 24;
    QTest::newRow("char after a letter")        << Char << Unit::After << 9 << 10 << 12;
    QTest::newRow("char after the last")        << Char << Unit::After << 23 << 24 << 24;
    // 24, just past the last character, is still a valid offset; 25 is not. Below zero only -1 has
    // a meaning, so -3 is refused too.
    QTest::newRow("char beyond the end")        << Char << Unit::At << 25 << -1 << -1;
    QTest::newRow("char at a negative offset")  << Char << Unit::At << -3 << -1 << -1;
    QTest::newRow("word: Latin letters")        << Word << Unit::At << 2 << 0 << 5;
    QTest::newRow("word: its last letter")      << Word << Unit::At << 4 << 0 << 5;
    // What lies between words is a unit of its own: the comma and space at 5 and 6 give 5 to 7,
    // and walking by words leaves no gaps.
    QTest::newRow("word: the run between")      << Word << Unit::At << 6 << 5 << 7;
    QTest::newRow("word: Cyrillic letters")     << Word << Unit::At << 8 << 7 << 10;
    QTest::newRow("word: a break between")      << Word << Unit::At << 11 << 10 << 12;
    QTest::newRow("word: digits")               << Word << Unit::At << 12 << 12 << 14;
    // At the very end the word, paragraph and line are the last ones, 21 to 24, whereas the
    // character there is empty.
    QTest::newRow("word at the end")            << Word << Unit::At << 24 << 21 << 24;
    QTest::newRow("word after a word")          << Word << Unit::After << 1 << 5 << 7;
    QTest::newRow("word after the run")         << Word << Unit::After << 5 << 7 << 10;
    QTest::newRow("word before Cyrillic")       << Word << Unit::Before << 9 << 5 << 7;
    QTest::newRow("word before the first")      << Word << Unit::Before << 3 << 0 << 0;
    QTest::newRow("word after the last")        << Word << Unit::After << 22 << 24 << 24;
    // A paragraph includes the break that ends it, so its range runs to 12 and not to 10.
    QTest::newRow("paragraph with its break")   << Paragraph << Unit::At << 3 << 0 << 12;
    QTest::newRow("paragraph at its CR")        << Paragraph << Unit::At << 10 << 0 << 12;
    QTest::newRow("paragraph inside its break") << Paragraph << Unit::At << 11 << 0 << 12;
    // An empty line consists of its break alone, 19 to 21, and is still a paragraph to be visited.
    QTest::newRow("paragraph: an empty line")   << Paragraph << Unit::At << 19 << 19 << 21;
    QTest::newRow("paragraph: the last")        << Paragraph << Unit::At << 22 << 21 << 24;
    QTest::newRow("paragraph at the end")       << Paragraph << Unit::At << 24 << 21 << 24;
    QTest::newRow("paragraph after the first")  << Paragraph << Unit::After << 0 << 12 << 19;
    QTest::newRow("paragraph after the second") << Paragraph << Unit::After << 15 << 19 << 21;
    QTest::newRow("paragraph before the last")  << Paragraph << Unit::Before << 23 << 19 << 21;
    QTest::newRow("paragraph before the first") << Paragraph << Unit::Before << 5 << 0 << 0;
    QTest::newRow("paragraph after the last")   << Paragraph << Unit::After << 21 << 24 << 24;
    // This line is too short to wrap, so its row equals its paragraph; linesAreTheRowsShown()
    // covers wrapped rows.
    QTest::newRow("line: a short line unwrapped") << Line << Unit::At << 14 << 12 << 19;
    QTest::newRow("line inside a break")        << Line << Unit::At << 18 << 12 << 19;
    QTest::newRow("line before the empty one")  << Line << Unit::Before << 20 << 12 << 19;
    QTest::newRow("line after the first")       << Line << Unit::After << 2 << 12 << 19;
    QTest::newRow("line at the end")            << Line << Unit::At << 24 << 21 << 24;
    QTest::newRow("the whole text")             << QAccessible::NoBoundary << Unit::At << 5 << 0 << 24;
    // clang-format on
}

void TestMemoAccessible::textRanges()
{
    QFETCH(QAccessible::TextBoundaryType, boundary);
    QFETCH(Unit, unit);
    QFETCH(int, offset);
    QFETCH(int, start);
    QFETCH(int, end);

    TMemo *memo = prepared(bytes(sample));
    QVERIFY(memo);
    QAccessibleTextInterface *text = accessibleOf(memo)->textInterface();
    // -2 is neither an offset nor the -1 of a refusal, so a call that leaves its outputs untouched
    // fails the comparison.
    int gotStart = -2;
    int gotEnd = -2;
    QString got;
    switch (unit) {
    case Unit::At:
        got = text->textAtOffset(offset, boundary, &gotStart, &gotEnd);
        break;
    case Unit::Before:
        got = text->textBeforeOffset(offset, boundary, &gotStart, &gotEnd);
        break;
    case Unit::After:
        got = text->textAfterOffset(offset, boundary, &gotStart, &gotEnd);
        break;
    }
    QCOMPARE(gotStart, start);
    QCOMPARE(gotEnd, end);
    const QString whole = QString::fromUtf8(sample);
    // The expected text is cut from the sample by the expected range: "char inside a break" takes
    // 2 characters from 10, which is CR LF. A refused offset expects empty text.
    QCOMPARE(got, start < 0 ? QString() : whole.mid(start, end - start));
}

void TestMemoAccessible::linesAreTheRowsShown()
{
    // One logical line of words, long enough to wrap in any window, then a short one.
    QByteArray line;
    // 600 times five characters, exactly 3000, each word followed by a space at which the line can
    // wrap.
    while (line.size() < 3000)
        line += "word ";
    TMemo *memo = prepared(line + "\r\nshort");
    QVERIFY(memo);
    QAccessibleTextInterface *text = accessibleOf(memo)->textInterface();
    // Two lines without wrapping would make two rows, so more than two proves that the first one
    // wrapped and the walk below tests something.
    QVERIFY(memo->VisualLineCount() > 2);

    // Walking by lines visits every row once, in order, and leaves nothing out.
    QString walked;
    int rows = 0;
    int start = 0;
    int end = 0;
    QString row = text->textAtOffset(0, QAccessible::LineBoundary, &start, &end);
    int previousTop = -1;
    while (!row.isEmpty()) {
        // Each row must begin where the text gathered so far ends; a gap or an overlap between
        // rows fails here.
        QCOMPARE(start, walked.size());
        walked += row;
        ++rows;
        const int top = text->characterRect(start).top();
        // Tops must grow strictly, so two ranges cannot be parts of one displayed row.
        QVERIFY2(top > previousTop, qPrintable(QStringLiteral("row %1 at offset %2").arg(rows).arg(start)));
        previousTop = top;
        // Wrapped rows end where the next begins; only a line's last row takes its break.
        QVERIFY(!row.chopped(1).contains(QLatin1Char('\n')));
        int atStart = -1;
        int atEnd = -1;
        // Asking from the last character of a row must give the same row, not the next one; for a
        // row that ends in a break that character is its LF.
        QCOMPARE(text->textAtOffset(end - 1, QAccessible::LineBoundary, &atStart, &atEnd), row);
        // The offset is passed by value before the call writes to start, so using start as both
        // input and output is sound. After the last row the text comes back empty and ends the
        // loop.
        row = text->textAfterOffset(start, QAccessible::LineBoundary, &start, &end);
    }
    QCOMPARE(rows, memo->VisualLineCount());
    QCOMPARE(walked, text->text(0, text->characterCount()));

    // A wrapped row is less than its paragraph.
    int paragraphStart = -1;
    int paragraphEnd = -1;
    text->textAtOffset(10, QAccessible::ParagraphBoundary, &paragraphStart, &paragraphEnd);
    text->textAtOffset(10, QAccessible::LineBoundary, &start, &end);
    QCOMPARE(paragraphStart, 0);
    // 3000 characters and the two of the break: 3002.
    QCOMPARE(paragraphEnd, int(line.size()) + 2);
    QCOMPARE(start, 0);
    QVERIFY(end < paragraphEnd);
}

void TestMemoAccessible::caretAndSelection()
{
    TMemo *memo = prepared(bytes(sample));
    QVERIFY(memo);
    QAccessibleTextInterface *text = accessibleOf(memo)->textInterface();

    text->setCursorPosition(8);
    QCOMPARE(memo->CaretPosition(), 8);
    QCOMPARE(text->cursorPosition(), 8);
    QCOMPARE(text->selectionCount(), 0);
    int start = -1;
    int end = -1;
    // Both variables held -1, so the zeros show that the call fills them even when there is no
    // selection.
    text->selection(0, &start, &end);
    QCOMPARE(start, 0);
    QCOMPARE(end, 0);

    // The caret never rests inside a break.
    text->setCursorPosition(11);
    QCOMPARE(memo->CaretPosition(), 10);

    // The interface takes a start and an end, the memo reports a start and a length: 7 to 10
    // becomes 7 and 3.
    text->setSelection(0, 7, 10);
    QCOMPARE(memo->SelStart(), 7);
    QCOMPARE(memo->SelLength(), 3);
    QCOMPARE(memo->SelText(), QString::fromUtf8("мир"));
    QCOMPARE(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    QCOMPARE(start, 7);
    QCOMPARE(end, 10);

    // One selection only: another takes its place.
    text->addSelection(12, 14);
    QCOMPARE(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    QCOMPARE(start, 12);
    QCOMPARE(end, 14);
    QCOMPARE(memo->SelText(), QStringLiteral("12"));

    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);
    QCOMPARE(memo->SelLength(), 0);
    // Moving the caret and selecting must leave the text as it was.
    QVERIFY(memo->Lines.Text() == bytes(sample));
}

void TestMemoAccessible::characterRectsMapBack()
{
    TMemo *memo = prepared(bytes("first line\r\nsecond \xd0\xb6 line\r\n\r\nlast"));
    QVERIFY(memo);
    // Positions on the screen mean something only once the window is shown.
    QVERIFY(QTest::qWaitForWindowExposed(memo->window()));
    QAccessibleTextInterface *text = accessibleOf(memo)->textInterface();
    // Covers first, inner and last letters, the Cyrillic letter at 19, the break after the second
    // line at 25, and the empty line at 27, whose only character is its break.
    for (const int offset : {0, 3, 9, 12, 19, 25, 27, 29}) {
        const QRect rect = text->characterRect(offset);
        QVERIFY2(rect.isValid(), qPrintable(QString::number(offset)));
        // The center is used because a corner or edge may touch the neighbouring character.
        QCOMPARE(text->offsetAtPoint(rect.center()), offset);
        // The interface answers in screen coordinates, the memo in its own, hence mapToGlobal().
        QCOMPARE(rect.topLeft(), memo->mapToGlobal(memo->CharacterRect(offset).topLeft()));
    }
    QVERIFY(text->characterRect(12).top() > text->characterRect(0).top());
    QVERIFY(!text->characterRect(-1).isValid());
    // The end is a valid offset for textAtOffset(), but no character stands there, so there is no
    // rectangle.
    QVERIFY(!text->characterRect(text->characterCount()).isValid());
    QCOMPARE(text->offsetAtPoint(memo->mapToGlobal(QPoint(-5, -5))), -1);
}

void TestMemoAccessible::scrollsToASubstring()
{
    QByteArray lines;
    for (int line = 0; line < 500; ++line)
        lines += "line " + QByteArray::number(line) + "\r\n";
    TMemo *memo = prepared(lines + "the end");
    QVERIFY(memo);
    QVERIFY(QTest::qWaitForWindowExposed(memo->window()));
    QAccessibleTextInterface *text = accessibleOf(memo)->textInterface();
    const int last = text->characterCount() - 1;
    // True only when the whole character lies inside the visible contents, not when it is partly
    // cut off.
    const auto shown = [&](int offset) {
        const QRect rect = memo->CharacterRect(offset);
        return rect.isValid() && memo->contentsRect().contains(rect);
    };
    QVERIFY(shown(0));
    // Makes sure that the 501 lines do not fit in the view; otherwise the scrolling below would
    // prove nothing.
    QVERIFY(!shown(last));

    // The seven characters of "the end"; the end offset is exclusive, hence last + 1.
    text->scrollToSubstring(last - 6, last + 1);
    QVERIFY(shown(last - 6));
    QVERIFY(shown(last));
    QVERIFY(!shown(0));
    // Only the view moved.
    QCOMPARE(memo->CaretPosition(), 0);
    QCOMPARE(memo->SelLength(), 0);

    // A range taller than the view shows its start.
    text->scrollToSubstring(100, last);
    QVERIFY(shown(100));
    text->scrollToSubstring(0, 1);
    QVERIFY(shown(0));
    QCOMPARE(memo->CaretPosition(), 0);
}

void TestMemoAccessible::editing_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("after");

    // clang-format off
    QTest::newRow("insert")                  << QByteArray("one two") << Edit::Insert << 3 << 0
                                             << QStringLiteral("X") << QByteArray("oneX two");
    QTest::newRow("insert at -1, the end")   << QByteArray("one two") << Edit::Insert << -1 << 0
                                             << QStringLiteral("!") << QByteArray("one two!");
    QTest::newRow("insert, code page only")  << QByteArray("one") << Edit::Insert << 0 << 0
                                             << QString::fromUtf8("\xe2\x9c\x93\xe2\x82\xac") << bytes("?€one");
    // A bare LF is stored as CR LF, the only form of break the offsets in these tests know.
    QTest::newRow("insert a line break")     << QByteArray("ab") << Edit::Insert << 1 << 0
                                             << QStringLiteral("\n") << QByteArray("a\r\nb");
    QTest::newRow("delete")                  << QByteArray("one two") << Edit::Delete << 3 << 7
                                             << QString() << QByteArray("one");
    QTest::newRow("delete, ends reversed")   << QByteArray("one two") << Edit::Delete << 7 << 3
                                             << QString() << QByteArray("one");
    // The range 1 to 2 covers only the CR, but the LF goes with it, so no half of a break stays
    // behind.
    QTest::newRow("delete half a break")     << QByteArray("a\r\nb") << Edit::Delete << 1 << 2
                                             << QString() << QByteArray("ab");
    QTest::newRow("replace")                 << QByteArray("one two") << Edit::Replace << 4 << 7
                                             << QString::fromUtf8("три") << bytes("one три");
    // clang-format on
}

void TestMemoAccessible::editing()
{
    QFETCH(QByteArray, before);
    QFETCH(Edit, edit);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, text);
    QFETCH(QByteArray, after);

    TMemo *memo = prepared(before);
    QVERIFY(memo);
    QAccessibleEditableTextInterface *editable = accessibleOf(memo)->editableTextInterface();
    QVERIFY(editable);
    switch (edit) {
    case Edit::Insert:
        editable->insertText(start, text);
        break;
    case Edit::Delete:
        editable->deleteText(start, end);
        break;
    case Edit::Replace:
        editable->replaceText(start, end, text);
        break;
    }
    QCOMPARE(memo->Lines.Text(), after);
    // The document window learnt of the change as it does of typing.
    QCOMPARE(memo->Tag, 1);
    QVERIFY(memo->CanUndo());
    // A single Undo() has to restore the text. For Replace this means that removing "two" and
    // inserting "три" form one step.
    memo->Undo();
    QCOMPARE(memo->Lines.Text(), before);
}

void TestMemoAccessible::eventsOfEdits_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionLength");
    QTest::addColumn<Key>("key");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QAccessible::Event>("type");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("inserted");
    // Where the caret must be after the key; it is compared with the memo and with the cursor in
    // the event.
    QTest::addColumn<int>("caret");

    const QString none;
    // clang-format off
    QTest::newRow("a letter typed")     << QByteArray("abcd") << 2 << 0 << Key::Type << QStringLiteral("x")
                                        << QAccessible::TextInserted << 2 << none << QStringLiteral("x") << 3;
    QTest::newRow("a Cyrillic letter")  << QByteArray("abcd") << 0 << 0 << Key::Type << QString::fromUtf8("ж")
                                        << QAccessible::TextInserted << 0 << none << QString::fromUtf8("ж") << 1;
    // The caret goes from 1 to 3, since the inserted break takes two offsets.
    QTest::newRow("Return")             << QByteArray("abcd") << 1 << 0 << Key::Return << none
                                        << QAccessible::TextInserted << 1 << none << QStringLiteral("\r\n") << 3;
    QTest::newRow("Backspace")          << QByteArray("abcd") << 2 << 0 << Key::Backspace << none
                                        << QAccessible::TextRemoved << 1 << QStringLiteral("b") << none << 1;
    QTest::newRow("Delete, Cyrillic")   << bytes("a\xd0\xb6z") << 1 << 0 << Key::Delete << none
                                        << QAccessible::TextRemoved << 1 << QString::fromUtf8("ж") << none << 1;
    // One key press removes both characters of the break, and this is told as one removal.
    QTest::newRow("Delete of a break")  << QByteArray("ab\r\ncd") << 2 << 0 << Key::Delete << none
                                        << QAccessible::TextRemoved << 2 << QStringLiteral("\r\n") << none << 2;
    // Replacing the selected "bc" is told as one update, not as a removal followed by an
    // insertion.
    QTest::newRow("typed over a selection") << QByteArray("abcd") << 1 << 2 << Key::Type << QStringLiteral("x")
                                        << QAccessible::TextUpdated << 1 << QStringLiteral("bc") << QStringLiteral("x") << 2;
    // clang-format on
}

void TestMemoAccessible::eventsOfEdits()
{
    QFETCH(QByteArray, before);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionLength);
    QFETCH(Key, key);
    QFETCH(QString, typed);
    QFETCH(QAccessible::Event, type);
    QFETCH(int, position);
    QFETCH(QString, removed);
    QFETCH(QString, inserted);
    QFETCH(int, caret);

    TMemo *memo = prepared(before);
    QVERIFY(memo);
    QTRY_VERIFY(memo->hasFocus());
    memo->SetSelection(selectionStart, selectionLength);
    const int caretBefore = memo->CaretPosition();
    // SetSelection() may send caret and selection events itself, so the list is emptied after it
    // and right before the key.
    toldEvents().clear();
    switch (key) {
    case Key::Type:
        Keyboard::typeText(memo, typed);
        break;
    case Key::Backspace:
        QTest::keyClick(memo, Qt::Key_Backspace);
        break;
    case Key::Delete:
        QTest::keyClick(memo, Qt::Key_Delete);
        break;
    case Key::Return:
        QTest::keyClick(memo, Qt::Key_Return);
        break;
    }
    QCOMPARE(memo->CaretPosition(), caret);

    const std::vector<Told> changes = textChangesOf(memo);
    QCOMPARE(changes.size(), std::size_t(1));
    QCOMPARE(changes[0].type, type);
    QCOMPARE(changes[0].position, position);
    QCOMPARE(changes[0].removed, removed);
    QCOMPARE(changes[0].inserted, inserted);
    QCOMPARE(changes[0].cursor, caret);

    // A caret that stays (Delete) is told only by the change.
    const std::vector<Told> moves = toldAbout(memo, QAccessible::TextCaretMoved);
    if (caret == caretBefore) {
        QVERIFY(moves.empty());
    } else {
        QVERIFY(!moves.empty());
        // Several caret events are allowed as long as the last one names the final position.
        QCOMPARE(moves.back().cursor, caret);
    }
}

void TestMemoAccessible::eventsOfCaretAndSelection()
{
    TMemo *memo = prepared(QByteArray("abcd efgh"));
    QVERIFY(memo);
    QTRY_VERIFY(memo->hasFocus());
    memo->SetSelection(1, 0);
    toldEvents().clear();

    QTest::keyClick(memo, Qt::Key_Right);
    std::vector<Told> moves = toldAbout(memo, QAccessible::TextCaretMoved);
    QCOMPARE(moves.size(), std::size_t(1));
    QCOMPARE(moves[0].cursor, 2);
    // Moving the caret with nothing selected before or after must not be told as a change of
    // selection.
    QVERIFY(toldAbout(memo, QAccessible::TextSelectionChanged).empty());

    toldEvents().clear();
    QTest::keyClick(memo, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(memo, Qt::Key_Right, Qt::ShiftModifier);
    std::vector<Told> selections = toldAbout(memo, QAccessible::TextSelectionChanged);
    // One event for each key press: the selection grows from 2 to 3 and then to 4, while its start
    // stays where the caret was.
    QCOMPARE(selections.size(), std::size_t(2));
    QCOMPARE(selections.back().selectionStart, 2);
    QCOMPARE(selections.back().selectionEnd, 4);
    QCOMPARE(selections.back().cursor, 4);
    moves = toldAbout(memo, QAccessible::TextCaretMoved);
    QVERIFY(!moves.empty());
    QCOMPARE(moves.back().cursor, 4);

    // Clearing the selection is a change of it too.
    toldEvents().clear();
    QTest::keyClick(memo, Qt::Key_Home);
    selections = toldAbout(memo, QAccessible::TextSelectionChanged);
    QCOMPARE(selections.size(), std::size_t(1));
    QCOMPARE(selections[0].selectionStart, -1);
    QCOMPARE(toldAbout(memo, QAccessible::TextCaretMoved).back().cursor, 0);
    QVERIFY(textChangesOf(memo).empty());
}

void TestMemoAccessible::largeChangesAreToldWithoutTheirText_data()
{
    // before and replacement are sizes in bytes. With pasted set, the replacement is added to the
    // old text; otherwise it takes its place.
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("replacement");
    QTest::addColumn<bool>("pasted");

    const int large = 3 * 1024 * 1024;
    QTest::newRow("a large text loaded") << 0 << large << false;
    QTest::newRow("a large text replaced") << large << large << false;
    QTest::newRow("a large text emptied") << large << 0 << false;
    // Twenty bytes are told without their text too, so replacing through Lines.SetText() is told
    // this way at small sizes as well as large ones.
    QTest::newRow("a small text replaced") << 10 << 20 << false;
    QTest::newRow("a large text pasted") << 10 << 2 * 1024 * 1024 << true;
}

void TestMemoAccessible::largeChangesAreToldWithoutTheirText()
{
    QFETCH(int, before);
    QFETCH(int, replacement);
    QFETCH(bool, pasted);

    // Repeats a 22-byte line and cuts it to exactly size bytes; 10 gives "some words". The sizes
    // used here all end within a line's words, whereas 21 would leave a lone CR at the end.
    const auto text = [](int size) {
        QByteArray lines;
        lines.reserve(size);
        while (lines.size() < size)
            lines += "some words in a line\r\n";
        lines.truncate(size);
        return lines;
    };
    TMemo *memo = prepared(text(before));
    QVERIFY(memo);
    QByteArray next = text(replacement);
    if (!next.isEmpty())
        next[0] = 'S';
    if (pasted) {
        QApplication::clipboard()->setText(QString::fromLatin1(next));
        memo->SetSelection(5, 0);
        // Drops what placing the caret told. The other branch needs no such step, as prepared()
        // has just emptied the list.
        toldEvents().clear();
        memo->PasteFromClipboard();
    } else {
        memo->Lines.SetText(next);
    }
    // The paste goes in at an empty selection, so none of the old text is lost: 10 + 2097152
    // bytes.
    QCOMPARE(memo->Lines.Text().size(), qsizetype(pasted ? before + replacement : replacement));

    const std::vector<Told> changes = textChangesOf(memo);
    QCOMPARE(changes.size(), std::size_t(1));
    QCOMPARE(changes[0].type, QAccessible::TextUpdated);
    QVERIFY(changes[0].inserted.isEmpty());
    QVERIFY(changes[0].removed.isEmpty());
    // A paste is told at the caret where it went in; a replaced text is told from its beginning.
    QCOMPARE(changes[0].position, pasted ? 5 : 0);
    // Told where the caret is, even where it stayed, the clients read anew from there.
    const std::vector<Told> moves = toldAbout(memo, QAccessible::TextCaretMoved);
    QVERIFY(!moves.empty());
    QCOMPARE(moves.back().cursor, memo->CaretPosition());
}

// Supplies main() with a QApplication, which the widgets need. The generated file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMemoAccessible)

#include "tst_memoaccessible.moc"
