#include "platform/core/errors/Exceptions.h"
#include "platform/core/memo/MemoModel.h"
#include "platform/core/files/TextFile.h"

#include <QRandomGenerator>
#include <QTest>

#include <vector>

/** The text area's model without a window: the edit path, CR LF rules, moves, undo, notification. */
class TestMemoModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void removesAndRestoresALargeText();
    void replaces_data();
    void replaces();
    void keepsLineBreaksWhole_data();
    void keepsLineBreaksWhole();
    void movesTheCaret_data();
    void movesTheCaret();
    void movesByWords_data();
    void movesByWords();
    void movesToTheNextWordAsQtsWidgetsDo();
    void selectsTheWordClicked_data();
    void selectsTheWordClicked();
    void deletesByWords();
    void mergesTypingAndDeletionRuns();
    void endsStepsAtMovesPastesAndCuts();
    void redoesAndDropsTheRedoOnANewEdit();
    void undoesAGroupAsOneStep();
    void replacingTheWholeTextClearsTheHistory();
    void reportsEveryChange();
    void keepsEveryByteThroughAnEditElsewhere();
    void randomEditsMatchAPlainArray();
    void randomRunsUndoAndRedoThroughTheirStates();
    void refusesTextBeyondCapacity();
};

namespace {

// ReplaceAll clears the history and puts the caret at 0, so a test starts with nothing to undo and
// has to place the caret itself when it needs it elsewhere.
MemoModel modelWith(const QByteArray &text)
{
    MemoModel model;
    model.ReplaceAll(QByteArray(text));
    return model;
}

/** Types bytes one at a time, as keys do. */
void type(MemoModel &model, const QByteArray &keys)
{
    // A failing QVERIFY returns from this helper only. The test is then marked failed, but the
    // calling function goes on with the keys typed so far.
    for (char key : keys)
        QVERIFY(model.Insert(QByteArray(1, key), MemoModel::EditKind::Typing));
}

// Names the model call that a row of movesTheCaret_data() is about, so one table can serve five
// different functions.
enum class Move { Next, Previous, LineStart, LineEnd, Set };

} // namespace

// Lets a Move travel through a test data column. The macro specialises a Qt template, so it has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Move)

void TestMemoModel::removesAndRestoresALargeText()
{
    const QByteArray loaded = QByteArray(1 << 20, 'a') + "\r\nend";
    MemoModel model;
    model.ReplaceAll(QByteArray(loaded));
    QCOMPARE(model.Text(), loaded);

    // The change carries the bytes removed; undo and redo bring them back and take them away.
    QByteArray reported;
    model.changed = [&](const MemoModel::Change &change) { reported = change.removedBytes; };
    model.SelectAll();
    model.RemoveSelection();
    QCOMPARE(reported, loaded);
    QCOMPARE(model.Size(), 0);
    model.Undo();
    QCOMPARE(model.Text(), loaded);
    model.Redo();
    QCOMPARE(reported, loaded);
    QCOMPARE(model.Size(), 0);
}

// The caret column is the offset expected after the edit: the start of the range once adjusted,
// plus the number of bytes really inserted, which may differ from the number passed in.
void TestMemoModel::replaces_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qsizetype>("position");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<qsizetype>("caret");

    QTest::newRow("insert") << QByteArray("ac") << qsizetype(1) << qsizetype(0) << QByteArray("b") << QByteArray("abc") << qsizetype(2);
    QTest::newRow("replace") << QByteArray("a123c") << qsizetype(1) << qsizetype(3) << QByteArray("b") << QByteArray("abc") << qsizetype(2);
    QTest::newRow("remove") << QByteArray("abc") << qsizetype(0) << qsizetype(2) << QByteArray() << QByteArray("c") << qsizetype(0);
    // One byte goes in as two, so the caret ends at 1 + 2 = 3.
    QTest::newRow("lone LF becomes CR LF") << QByteArray("ab") << qsizetype(1) << qsizetype(0) << QByteArray("\n") << QByteArray("a\r\nb") << qsizetype(3);
    // The three bytes passed become four, x CR LF y, and the caret ends at 1 + 4 = 5.
    QTest::newRow("lone CR becomes CR LF") << QByteArray("ab") << qsizetype(1) << qsizetype(0) << QByteArray("x\ry") << QByteArray("ax\r\nyb") << qsizetype(5);
    // Only CR followed by LF is one break. In the reverse order each byte is completed on its own,
    // giving four bytes.
    QTest::newRow("LF CR is two breaks") << QByteArray("") << qsizetype(0) << qsizetype(0) << QByteArray("\n\r") << QByteArray("\r\n\r\n") << qsizetype(4);
    QTest::newRow("CR LF stays") << QByteArray("") << qsizetype(0) << qsizetype(0) << QByteArray("a\r\nb") << QByteArray("a\r\nb") << qsizetype(4);
    // The explicit length 4 is needed, as a QByteArray made from a plain literal would itself stop
    // at the first NUL and the model would never see the rest.
    QTest::newRow("cut at the first NUL") << QByteArray("ab") << qsizetype(1) << qsizetype(0) << QByteArray("x\0y\0", 4) << QByteArray("axb") << qsizetype(2);
    // Nothing is left to insert once the bytes are cut, but the range is still removed: "b" goes
    // and the caret stays at 1.
    QTest::newRow("NUL first: a removal only") << QByteArray("abc") << qsizetype(1) << qsizetype(1) << QByteArray("\0y", 2) << QByteArray("ac") << qsizetype(1);
    // Position 9 becomes 2, the size of the text, which leaves nothing for the length 3 to cover.
    // The "c" is appended.
    QTest::newRow("clamped past the end") << QByteArray("ab") << qsizetype(9) << qsizetype(3) << QByteArray("c") << QByteArray("abc") << qsizetype(3);
    // Offset 2 lies between CR and LF, so the insertion moves back to 1. The caret ends at 1 + 1 =
    // 2, in front of the break.
    QTest::newRow("insertion in a break goes before it") << QByteArray("a\r\nb") << qsizetype(2) << qsizetype(0) << QByteArray("x") << QByteArray("ax\r\nb") << qsizetype(2);
    // The range starts inside the break and is pulled back to 1, so it covers both bytes instead
    // of leaving a lone CR.
    QTest::newRow("removing the LF removes the break") << QByteArray("a\r\nb") << qsizetype(2) << qsizetype(1) << QByteArray() << QByteArray("ab") << qsizetype(1);
    QTest::newRow("removing the CR removes the break") << QByteArray("a\r\nb") << qsizetype(1) << qsizetype(1) << QByteArray() << QByteArray("ab") << qsizetype(1);
    // The bytes are a 0, b 1, CR 2, LF 3, CR 4, LF 5, c 6. A range of 0 to 5 would split the
    // second break, so its end moves to 6 and only "c" remains.
    QTest::newRow("range ending in a break widens to its end") << QByteArray("ab\r\n\r\nc") << qsizetype(0) << qsizetype(5) << QByteArray("x") << QByteArray("xc") << qsizetype(1);
    // The range 2 to 4 starts on the LF and grows to 1 to 4, taking CR, LF and "b". The dash then
    // goes in at 1, hence the caret at 2.
    QTest::newRow("range starting in a break widens to its start") << QByteArray("a\r\nbc") << qsizetype(2) << qsizetype(2) << QByteArray("-") << QByteArray("a-c") << qsizetype(2);
}

// Every row changes the text, so there is always one step to undo. Undoing must bring back the
// exact original, including bytes that were only removed because the range was widened.
void TestMemoModel::replaces()
{
    QFETCH(QByteArray, text);
    QFETCH(qsizetype, position);
    QFETCH(qsizetype, length);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);
    QFETCH(qsizetype, caret);

    MemoModel model = modelWith(text);
    QVERIFY(model.Replace(position, length, bytes, MemoModel::EditKind::Block));
    QCOMPARE(model.Text(), expected);
    QCOMPARE(model.Caret(), caret);
    QVERIFY(!model.HasSelection());
    model.Undo();
    QCOMPARE(model.Text(), text);
}

// The caret column is what the test asks for, which SetCaret may move before the operation runs;
// caretAfter is the offset once the operation is done.
void TestMemoModel::keepsLineBreaksWhole_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qsizetype>("caret");
    QTest::addColumn<QByteArray>("operation");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<qsizetype>("caretAfter");

    QTest::newRow("Return types CR LF") << QByteArray("ab") << qsizetype(1) << QByteArray("return") << QByteArray("a\r\nb") << qsizetype(3);
    QTest::newRow("Backspace after a break removes both bytes") << QByteArray("a\r\nb") << qsizetype(3) << QByteArray("backspace") << QByteArray("ab") << qsizetype(1);
    QTest::newRow("Delete before a break removes both bytes") << QByteArray("a\r\nb") << qsizetype(1) << QByteArray("delete") << QByteArray("ab") << qsizetype(1);
    QTest::newRow("Backspace of a break at the start") << QByteArray("\r\nb") << qsizetype(2) << QByteArray("backspace") << QByteArray("b") << qsizetype(0);
    QTest::newRow("Delete of a break at the end") << QByteArray("a\r\n") << qsizetype(1) << QByteArray("delete") << QByteArray("a") << qsizetype(1);
    QTest::newRow("Backspace at the start does nothing") << QByteArray("ab") << qsizetype(0) << QByteArray("backspace") << QByteArray("ab") << qsizetype(0);
    QTest::newRow("Delete at the end does nothing") << QByteArray("ab") << qsizetype(2) << QByteArray("delete") << QByteArray("ab") << qsizetype(2);
    // SetCaret(2) lands on 1, before the CR, so the typed byte goes between "a" and the break.
    QTest::newRow("a caret put inside a break types before it") << QByteArray("a\r\nb") << qsizetype(2) << QByteArray("type") << QByteArray("ax\r\nb") << qsizetype(2);
    // Offset 3 is between CR and LF and becomes 2. Backspace then removes the "b" before the
    // break, not the break itself.
    QTest::newRow("Backspace from inside a break") << QByteArray("ab\r\n") << qsizetype(3) << QByteArray("backspace") << QByteArray("a\r\n") << qsizetype(1);
}

void TestMemoModel::keepsLineBreaksWhole()
{
    QFETCH(QByteArray, text);
    QFETCH(qsizetype, caret);
    QFETCH(QByteArray, operation);
    QFETCH(QByteArray, expected);
    QFETCH(qsizetype, caretAfter);

    MemoModel model = modelWith(text);
    model.SetCaret(caret);
    // Any operation name without a branch of its own ends in the last one and types "x", so a new
    // kind of row needs a new branch here.
    if (operation == "return")
        QVERIFY(model.InsertLineBreak());
    else if (operation == "backspace")
        model.DeleteBackward();
    else if (operation == "delete")
        model.DeleteForward();
    else
        type(model, "x");
    QCOMPARE(model.Text(), expected);
    QCOMPARE(model.Caret(), caretAfter);
}

// Next, Previous, LineStart and LineEnd take a position and return one, while Set goes through the
// caret. The start column serves as the argument in both cases.
void TestMemoModel::movesTheCaret_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<Move>("move");
    QTest::addColumn<qsizetype>("expected");

    // The breaks start at 2, 6 and 8, "ef" stands at 10 and 11, and the text is 12 bytes long. The
    // line between the breaks at 6 and 8 is empty, so offset 8 is both its start and its end.
    const QByteArray lines("ab\r\ncd\r\n\r\nef");
    //                      0123 4567 89
    QTest::newRow("next steps one byte") << lines << qsizetype(0) << Move::Next << qsizetype(1);
    QTest::newRow("next steps over CR LF") << lines << qsizetype(2) << Move::Next << qsizetype(4);
    QTest::newRow("next over an empty line") << lines << qsizetype(6) << Move::Next << qsizetype(8);
    QTest::newRow("next at the end stays") << lines << qsizetype(12) << Move::Next << qsizetype(12);
    QTest::newRow("previous steps over CR LF") << lines << qsizetype(4) << Move::Previous << qsizetype(2);
    QTest::newRow("previous between two breaks") << lines << qsizetype(10) << Move::Previous << qsizetype(8);
    QTest::newRow("previous at the start stays") << lines << qsizetype(0) << Move::Previous << qsizetype(0);
    QTest::newRow("set inside a break goes to its start") << lines << qsizetype(3) << Move::Set << qsizetype(2);
    QTest::newRow("set past the end goes to the end") << lines << qsizetype(99) << Move::Set << qsizetype(12);
    QTest::newRow("set before the start goes to the start") << lines << qsizetype(-5) << Move::Set << qsizetype(0);
    QTest::newRow("line start of the first line") << lines << qsizetype(1) << Move::LineStart << qsizetype(0);
    QTest::newRow("line start after a break") << lines << qsizetype(6) << Move::LineStart << qsizetype(4);
    QTest::newRow("line start of an empty line") << lines << qsizetype(8) << Move::LineStart << qsizetype(8);
    QTest::newRow("line start of the last line") << lines << qsizetype(12) << Move::LineStart << qsizetype(10);
    QTest::newRow("line end stops at the CR") << lines << qsizetype(4) << Move::LineEnd << qsizetype(6);
    QTest::newRow("line end of an empty line") << lines << qsizetype(8) << Move::LineEnd << qsizetype(8);
    QTest::newRow("line end of the last line") << lines << qsizetype(10) << Move::LineEnd << qsizetype(12);
    // Offset 3 is the LF of the first break. The position is taken back to the start of the break,
    // which is the end of the first line, rather than counted to the next line.
    QTest::newRow("line end from inside a break") << lines << qsizetype(3) << Move::LineEnd << qsizetype(2);
}

void TestMemoModel::movesTheCaret()
{
    QFETCH(QByteArray, text);
    QFETCH(qsizetype, start);
    QFETCH(Move, move);
    QFETCH(qsizetype, expected);

    MemoModel model = modelWith(text);
    switch (move) {
    case Move::Next:
        QCOMPARE(model.NextPosition(start), expected);
        break;
    case Move::Previous:
        QCOMPARE(model.PreviousPosition(start), expected);
        break;
    case Move::LineStart:
        QCOMPARE(model.LineStart(start), expected);
        break;
    case Move::LineEnd:
        QCOMPARE(model.LineEnd(start), expected);
        break;
    // A plain SetCaret leaves no selection behind, so the anchor has to follow the caret to the
    // same adjusted offset.
    case Move::Set:
        model.SetCaret(start);
        QCOMPARE(model.Caret(), expected);
        QCOMPARE(model.Anchor(), expected);
        break;
    }
}

void TestMemoModel::movesByWords_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<qsizetype>("nextStart");
    QTest::addColumn<qsizetype>("previousStart");

    // "Привет, мир 42" in the code page: letters 0..5, ", " 6..7, "мир" 8..10, " ", "42" 12..13.
    const QByteArray cyrillic("\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0 42");
    QTest::newRow("from the start of a Cyrillic word") << cyrillic << qsizetype(0) << qsizetype(6) << qsizetype(0);
    QTest::newRow("from inside a Cyrillic word") << cyrillic << qsizetype(3) << qsizetype(6) << qsizetype(0);
    QTest::newRow("punctuation and the spaces after it") << cyrillic << qsizetype(6) << qsizetype(8) << qsizetype(0);
    QTest::newRow("from a space") << cyrillic << qsizetype(7) << qsizetype(8) << qsizetype(6);
    QTest::newRow("digits are a word") << cyrillic << qsizetype(12) << qsizetype(14) << qsizetype(8);
    QTest::newRow("at the end") << cyrillic << qsizetype(14) << qsizetype(14) << qsizetype(12);
    QTest::newRow("capital IO and small io are letters") << QByteArray("\xa8\xb8 x") << qsizetype(0) << qsizetype(3)
                                                         << qsizetype(0);
    QTest::newRow("stops at a line's end") << QByteArray("ab  \r\ncd") << qsizetype(0) << qsizetype(4) << qsizetype(0);
    QTest::newRow("from a line's end to the next line") << QByteArray("ab\r\n\r\ncd") << qsizetype(2) << qsizetype(4)
                                                        << qsizetype(0);
    QTest::newRow("back over one line break") << QByteArray("ab\r\n\r\ncd") << qsizetype(6) << qsizetype(8) << qsizetype(4);
    QTest::newRow("underscore and signs belong to the word") << QByteArray("a_b\xb9\x39 \xab\x97") << qsizetype(0)
                                                             << qsizetype(6) << qsizetype(0);
    QTest::newRow("only spaces after") << QByteArray("ab   ") << qsizetype(2) << qsizetype(5) << qsizetype(0);
}

void TestMemoModel::movesByWords()
{
    QFETCH(QByteArray, text);
    QFETCH(qsizetype, start);
    QFETCH(qsizetype, nextStart);
    QFETCH(qsizetype, previousStart);

    const MemoModel model = modelWith(text);
    QCOMPARE(model.NextWordStart(start), nextStart);
    QCOMPARE(model.PreviousWordStart(start), previousStart);
}

void TestMemoModel::movesToTheNextWordAsQtsWidgetsDo()
{
    // Qt's own text widgets stop at the next word's start and at a line's end.
    const MemoModel model = modelWith("Hello world\r\nsecond line");
    QList<qsizetype> stops;
    for (qsizetype position = 0; position < model.Size();) {
        position = model.NextWordStart(position);
        stops.append(position);
    }
    QCOMPARE(stops, (QList<qsizetype>{6, 11, 13, 20, 24}));
}

// The start and end columns bound the run of like characters around the position, with end one
// past the last byte. WordStart and WordEnd must agree on which run that is when the position
// touches two.
void TestMemoModel::selectsTheWordClicked_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qsizetype>("position");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<qsizetype>("end");

    const QByteArray text("one \xf1\xeb\xee\xe2\xee  ..\r\nx");
    //                     0123 4 5 6 7 8 9 10 12 14  16
    QTest::newRow("inside a word") << text << qsizetype(1) << qsizetype(0) << qsizetype(3);
    // Offset 3 is already the space, yet the word that ends there wins. A click just behind "one"
    // selects 0 to 3 and not the space.
    QTest::newRow("just after a word") << text << qsizetype(3) << qsizetype(0) << qsizetype(3);
    QTest::newRow("a Cyrillic word") << text << qsizetype(6) << qsizetype(4) << qsizetype(9);
    QTest::newRow("a run of spaces") << text << qsizetype(10) << qsizetype(9) << qsizetype(11);
    QTest::newRow("punctuation") << text << qsizetype(12) << qsizetype(11) << qsizetype(13);
    // Offset 13 also touches the dots before it, but only a word is preferred over what follows,
    // so the break is taken, and taken whole.
    QTest::newRow("a line break") << text << qsizetype(13) << qsizetype(13) << qsizetype(15);
    // Nothing follows offset 16, so the run before it is used.
    QTest::newRow("the end of the text") << text << qsizetype(16) << qsizetype(15) << qsizetype(16);
}

void TestMemoModel::selectsTheWordClicked()
{
    QFETCH(QByteArray, text);
    QFETCH(qsizetype, position);
    QFETCH(qsizetype, start);
    QFETCH(qsizetype, end);

    const MemoModel model = modelWith(text);
    QCOMPARE(model.WordStart(position), start);
    QCOMPARE(model.WordEnd(position), end);
}

void TestMemoModel::deletesByWords()
{
    MemoModel model = modelWith("\xf1\xeb\xee\xe2\xee one, two");
    model.SetCaret(9);
    model.DeleteWordBackward();
    QCOMPARE(model.Text(), QByteArray("\xf1\xeb\xee\xe2\xee , two"));
    QCOMPARE(model.Caret(), 6);
    model.DeleteWordBackward();
    QCOMPARE(model.Text(), QByteArray(", two"));
    QCOMPARE(model.Caret(), 0);
    model.DeleteWordForward();
    QCOMPARE(model.Text(), QByteArray("two"));
    model.DeleteWordForward();
    QCOMPARE(model.Text(), QByteArray(""));

    // Backward and forward runs are steps of their own.
    model.Undo();
    QCOMPARE(model.Text(), QByteArray(", two"));
    QCOMPARE(model.Caret(), 0);
    model.Undo();
    QCOMPARE(model.Text(), QByteArray("\xf1\xeb\xee\xe2\xee one, two"));
    QCOMPARE(model.Caret(), 9);

    // With a selection, only the selection goes.
    model.SetSelection(1, 3);
    model.DeleteWordForward();
    QCOMPARE(model.Text(), QByteArray("\xf1\xe2\xee one, two"));
}

void TestMemoModel::mergesTypingAndDeletionRuns()
{
    MemoModel model = modelWith("start");
    model.SetCaret(5);
    type(model, " typed");
    QVERIFY(model.InsertLineBreak());
    type(model, "more");
    QCOMPARE(model.Text(), QByteArray("start typed\r\nmore"));
    // A Return ends the typing: a line at a time, the break with the line it ends.
    model.Undo();
    QCOMPARE(model.Text(), QByteArray("start typed\r\n"));
    model.Undo();
    QCOMPARE(model.Text(), QByteArray("start"));
    QCOMPARE(model.Caret(), 5);
    QVERIFY(!model.CanUndo());

    model = modelWith("abcdefgh");
    model.SetCaret(6);
    model.DeleteBackward();
    model.DeleteBackward();
    model.DeleteBackward();
    QCOMPARE(model.Text(), QByteArray("abcgh"));
    model.DeleteForward();
    model.DeleteForward();
    QCOMPARE(model.Text(), QByteArray("abc"));
    model.Undo();
    QCOMPARE(model.Text(), QByteArray("abcgh"));
    QCOMPARE(model.Caret(), 3);
    model.Undo();
    QCOMPARE(model.Text(), QByteArray("abcdefgh"));
    QCOMPARE(model.Caret(), 6);
    QVERIFY(!model.CanUndo());

    // Typing after deleting is a step of its own.
    model.SetCaret(8);
    model.DeleteBackward();
    type(model, "XY");
    model.Undo();
    QCOMPARE(model.Text(), QByteArray("abcdefg"));
    model.Undo();
    QCOMPARE(model.Text(), QByteArray("abcdefgh"));
}

void TestMemoModel::endsStepsAtMovesPastesAndCuts()
{
    MemoModel model = modelWith("");
    // Five steps are built here: "ab", "12" after the move, the paste, the "3" after it, and the
    // removal of the selected "12". Were any two merged, the list of texts below would not match.
    type(model, "ab");
    model.SetCaret(0);
    type(model, "12");
    QVERIFY(model.Insert("<paste>", MemoModel::EditKind::Block));
    type(model, "3");
    model.SetSelection(0, 2);
    model.RemoveSelection();
    QCOMPARE(model.Text(), QByteArray("<paste>3ab"));

    // The texts in the order undo meets them, newest first, each being the state before the step
    // just undone.
    const QByteArray steps[] = {"12<paste>3ab", "12<paste>ab", "12ab", "ab", ""};
    for (const QByteArray &before : steps) {
        QVERIFY(model.CanUndo());
        model.Undo();
        QCOMPARE(model.Text(), before);
    }
    QVERIFY(!model.CanUndo());

    // Setting the caret where it is is no move: the run goes on.
    type(model, "xy");
    model.SetCaret(model.Caret());
    type(model, "z");
    model.Undo();
    QCOMPARE(model.Text(), QByteArray(""));
}

void TestMemoModel::redoesAndDropsTheRedoOnANewEdit()
{
    MemoModel model = modelWith("text");
    model.SetSelection(1, 3);
    // The first key replaces the selected "ex" and the second joins it in the same step. One undo
    // therefore restores the selection as well, with the anchor at 1 and the caret at 3.
    type(model, "XY");
    QCOMPARE(model.Text(), QByteArray("tXYt"));

    model.Undo();
    QCOMPARE(model.Text(), QByteArray("text"));
    QCOMPARE(model.Anchor(), 1);
    QCOMPARE(model.Caret(), 3);
    QVERIFY(model.CanRedo());
    model.Redo();
    QCOMPARE(model.Text(), QByteArray("tXYt"));
    QCOMPARE(model.Caret(), 3);
    QVERIFY(!model.CanRedo());
    // With nothing left to redo the call must change nothing.
    model.Redo();
    QCOMPARE(model.Text(), QByteArray("tXYt"));

    model.Undo();
    QVERIFY(model.CanRedo());
    // Undo has brought the selection back, so the new key replaces "ex" once more. The undone "XY"
    // step no longer fits this text and is dropped.
    type(model, "!");
    QVERIFY(!model.CanRedo());
    QCOMPARE(model.Text(), QByteArray("t!t"));
    model.Undo();
    QCOMPARE(model.Text(), QByteArray("text"));
    QVERIFY(!model.CanUndo());
    QVERIFY(model.CanRedo());
}

void TestMemoModel::undoesAGroupAsOneStep()
{
    // A drag-move of "one " to the end.
    MemoModel model = modelWith("one two");
    model.SetSelection(0, 4);
    // The bytes have to be read before the removal, after which nothing is selected.
    const QByteArray moved = model.SelectedText();
    model.BeginUndoGroup();
    model.RemoveSelection();
    // Size() is read after the removal, when the text is "two", so the insertion goes to 3.
    // Trimming the moved word and putting a space before it gives "two one".
    QVERIFY(model.Replace(model.Size(), 0, " " + moved.trimmed(), MemoModel::EditKind::Block));
    model.EndUndoGroup();
    QCOMPARE(model.Text(), QByteArray("two one"));

    model.Undo();
    QCOMPARE(model.Text(), QByteArray("one two"));
    QCOMPARE(model.SelectionStart(), 0);
    QCOMPARE(model.SelectionEnd(), 4);
    QVERIFY(!model.CanUndo());
    model.Redo();
    QCOMPARE(model.Text(), QByteArray("two one"));

    // An empty group leaves no step.
    model.BeginUndoGroup();
    model.EndUndoGroup();
    // Had the empty group left a step, this undo would use it up and the text would stay "two
    // one".
    model.Undo();
    QCOMPARE(model.Text(), QByteArray("one two"));
}

void TestMemoModel::replacingTheWholeTextClearsTheHistory()
{
    MemoModel model = modelWith("old");
    type(model, "x");
    model.SetSelection(1, 2);
    model.ReplaceAll("new text");
    QCOMPARE(model.Text(), QByteArray("new text"));
    QVERIFY(!model.CanUndo());
    QVERIFY(!model.CanRedo());
    QCOMPARE(model.Caret(), 0);
    QCOMPARE(model.Anchor(), 0);
}

void TestMemoModel::reportsEveryChange()
{
    MemoModel model = modelWith("abc\r\ndef");
    std::vector<MemoModel::Change> changes;
    model.changed = [&](const MemoModel::Change &change) { changes.push_back(change); };
    // Checks that one operation gave one report, then empties the list for the next. A failed
    // comparison returns from the lambda before that, leaving the old report in the list.
    const auto expect = [&](qsizetype position, qsizetype removed, qsizetype inserted, const QByteArray &bytes) {
        QCOMPARE(changes.size(), size_t(1));
        QCOMPARE(changes[0].position, position);
        QCOMPARE(changes[0].removed, removed);
        QCOMPARE(changes[0].inserted, inserted);
        QCOMPARE(changes[0].removedBytes, bytes);
        QVERIFY(!changes[0].whole);
        changes.clear();
    };

    // Moving the caret must not be reported, or the first check would find two entries. Offset 5
    // is just behind the break at 3, which gives position 3 and two bytes removed.
    model.SetCaret(5);
    model.DeleteBackward();
    expect(3, 2, 0, "\r\n");
    QVERIFY(model.Replace(1, 1, "XYZ", MemoModel::EditKind::Block));
    expect(1, 1, 3, "b");
    model.Undo();
    // Undo is reported as an edit of its own with the roles exchanged: three bytes leave and one
    // comes back.
    expect(1, 3, 1, "XYZ");
    model.Redo();
    expect(1, 1, 3, "b");

    // Nothing changed, nothing reported.
    QVERIFY(model.Replace(2, 0, QByteArray(), MemoModel::EditKind::Block));
    model.SetCaret(0);
    model.DeleteBackward();
    QVERIFY(changes.empty());

    model.ReplaceAll("whole");
    QCOMPARE(changes.size(), size_t(1));
    QVERIFY(changes[0].whole);
    QCOMPARE(changes[0].position, 0);
    // The text before was "aXYZcdef", 8 bytes, and "whole" has 5.
    QCOMPARE(changes[0].removed, 8);
    QCOMPARE(changes[0].inserted, 5);
}

void TestMemoModel::keepsEveryByteThroughAnEditElsewhere()
{
    // Every byte but NUL, with CR and LF only as CR LF.
    QByteArray every;
    for (int b = 1; b < 256; ++b) {
        if (b != '\r' && b != '\n')
            every.append(char(b));
    }
    // 253 single bytes and this pair make 255. Lone CR or LF bytes are left out above because they
    // could not come back unchanged.
    every.insert(100, "\r\n");
    MemoModel model = modelWith(every);
    model.SetCaret(0);
    type(model, "ab");
    model.DeleteBackward();
    QVERIFY(model.Replace(model.Size(), 0, "end", MemoModel::EditKind::Block));
    QCOMPARE(model.Text(), "a" + every + "end");
    // Three steps are undone: the appended "end", the Backspace, and the typed "ab".
    model.Undo();
    model.Undo();
    model.Undo();
    QCOMPARE(model.Text(), every);
}

void TestMemoModel::randomEditsMatchAPlainArray()
{
    // A fixed seed gives the same sequence on each run, so a failure can be repeated.
    QRandomGenerator random(1218);
    MemoModel model = modelWith("first line\r\nsecond line\r\n");
    QByteArray reference = model.Text();
    // Works as a shadow of the undo history: the last entry is the present text and each entry
    // before it is one step back.
    std::vector<QByteArray> states{reference};
    for (int step = 0; step < 2000; ++step) {
        const int action = random.bounded(8);
        const qsizetype position = random.bounded(int(reference.size()) + 1);
        if (action <= 1) {
            model.SetCaret(position, action == 1);
            continue;
        }
        // When there is nothing to undo, the step falls through and makes an edit instead.
        if (action == 2 && model.CanUndo()) {
            model.Undo();
            states.pop_back();
            reference = states.back();
            QCOMPARE(model.Text(), reference);
            continue;
        }
        // Zero to five bytes. They need no initial value, as the loop below writes each one,
        // drawing on CR and LF often enough to hit the line break rules.
        QByteArray bytes(random.bounded(0, 6), Qt::Uninitialized);
        for (char &byte : bytes)
            byte = "a \r\n\xe0"[random.bounded(5)];
        // At most a third of what follows the position, so that removals do not keep emptying the
        // text.
        qsizetype length = random.bounded(int(reference.size() - position) + 1) / 3;
        model.Replace(position, length, bytes, MemoModel::EditKind::Block);

        // The reference does by hand what the model must do.
        qsizetype from = position;
        // The start lies inside a break and moves back to its CR. The length grows by one with it,
        // so the end stays put: position 2 and length 2 become 1 and 3.
        if (from > 0 && from < reference.size() && reference[from] == '\n') {
            --from;
            if (length > 0)
                ++length;
        }
        // Measured from the adjusted start. A range ending just before an LF would split the
        // break, while a pure insertion has no end to widen.
        if (length > 0 && from + length < reference.size() && reference[from + length] == '\n')
            ++length;
        const QByteArray inserted = TextFile::normalizeLineBreaks(bytes);
        // An edit that neither removes nor inserts makes no undo step, so it must not add a state
        // either. The caret still goes to the adjusted start.
        if (length > 0 || !inserted.isEmpty()) {
            reference.replace(from, length, inserted);
            states.push_back(reference);
        }
        QCOMPARE(model.Text(), reference);
        QCOMPARE(model.Caret(), from + inserted.size());
        // Every CR is followed by LF and every LF preceded by CR.
        QCOMPARE(reference.count("\r\n"), reference.count('\r'));
        QCOMPARE(reference.count('\r'), reference.count('\n'));
    }
    while (model.CanUndo()) {
        model.Undo();
        states.pop_back();
    }
    QCOMPARE(model.Text(), states.back());
}

void TestMemoModel::randomRunsUndoAndRedoThroughTheirStates()
{
    // Keys, word deletions, pastes and caret moves at random; whatever merged,
    // undo walks back through states the text had, in order, to the start,
    // and redo walks forward again to the end.
    QRandomGenerator random(42);
    MemoModel model = modelWith("\xcf\xf0\xe8\xe2\xe5\xf2 world\r\nline two\r\n");
    std::vector<QByteArray> states{model.Text()};
    // Relies on the callback running after the text has changed, so each entry is the new text. It
    // records single changes, of which several may end up in one undo step.
    model.changed = [&](const MemoModel::Change &) { states.push_back(model.Text()); };
    for (int step = 0; step < 1500; ++step) {
        // Values 6 to 8 go to the default branch, so a third of the steps are keys and runs long
        // enough to merge do occur.
        switch (random.bounded(9)) {
        case 0:
            model.SetCaret(random.bounded(int(model.Size()) + 1), random.bounded(4) == 0);
            break;
        case 1:
            model.DeleteBackward();
            break;
        case 2:
            model.DeleteForward();
            break;
        case 3:
            random.bounded(2) ? model.DeleteWordBackward() : model.DeleteWordForward();
            break;
        case 4:
            model.Insert("pasted\nbit", MemoModel::EditKind::Block);
            break;
        case 5:
            model.InsertLineBreak();
            break;
        default:
            type(model, QByteArray(1, "ab \xe0\xff"[random.bounded(5)]));
            break;
        }
    }
    const QByteArray final = model.Text();
    // Recording stops here; otherwise the undos and redos below would add to the very list they
    // are checked against.
    model.changed = nullptr;

    // Starts at the last recorded text. Each undo moves back at least one entry and on past the
    // states swallowed by a merged step, so the order is checked as well as the texts.
    qsizetype index = qsizetype(states.size()) - 1;
    while (model.CanUndo()) {
        model.Undo();
        const QByteArray text = model.Text();
        do
            --index;
        while (index >= 0 && states[size_t(index)] != text);
        QVERIFY2(index >= 0, "undo reached a text the edits never made");
    }
    QCOMPARE(model.Text(), states.front());
    // Goes on from the index undo reached, so the search forward retraces the same list.
    while (model.CanRedo()) {
        model.Redo();
        const QByteArray text = model.Text();
        do
            ++index;
        while (index < qsizetype(states.size()) && states[size_t(index)] != text);
        QVERIFY2(index < qsizetype(states.size()), "redo reached a text the edits never made");
    }
    QCOMPARE(model.Text(), final);
}

void TestMemoModel::refusesTextBeyondCapacity()
{
    MemoModel model = modelWith("kept");
    QCOMPARE(TextFile::capacityMessage(), QStringLiteral("Text exceeds memo capacity"));
    try {
        // One byte too many makes ReplaceAll throw, and the text held before must survive. Replace
        // and Insert, further down, report the same limit by returning false.
        model.ReplaceAll(QByteArray(MemoModel::Capacity + 1, 'a'));
        QFAIL("no failure");
    } catch (const EInvalidOperation &failure) {
        QCOMPARE(failure.Message(), QStringLiteral("Text exceeds memo capacity"));
    }
    QCOMPARE(model.Text(), QByteArray("kept"));

    model.ReplaceAll(QByteArray(MemoModel::Capacity - 1, 'a'));
    QCOMPARE(model.Size(), MemoModel::Capacity - 1);
    model.SetCaret(0);
    // A break brought to CR LF would be one byte too many.
    QVERIFY(!model.Insert("\n", MemoModel::EditKind::Typing));
    QCOMPARE(model.Size(), MemoModel::Capacity - 1);
    QVERIFY(!model.CanUndo());
    QVERIFY(model.Insert("b", MemoModel::EditKind::Typing));
    QCOMPARE(model.Size(), MemoModel::Capacity);
    // A replacement that keeps the size still fits.
    QVERIFY(model.Replace(1, 1, "c", MemoModel::EditKind::Block));
    QVERIFY(!model.Insert("d", MemoModel::EditKind::Typing));
    // The first two bytes show that both accepted edits went in where they should, which the size
    // alone would not tell.
    QCOMPARE(model.Buffer().At(0), 'b');
    QCOMPARE(model.Buffer().At(1), 'c');
}

// Runs the tests with a QCoreApplication only, which is enough as nothing here needs a screen.
QTEST_GUILESS_MAIN(TestMemoModel)
#include "tst_memomodel.moc"
