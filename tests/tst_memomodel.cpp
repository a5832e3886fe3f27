#include "platform/core/Exceptions.h"
#include "platform/core/MemoModel.h"
#include "platform/core/TextFile.h"

#include <QRandomGenerator>
#include <QTest>

#include <vector>

/** The text area's model without a window: the edit path, CR LF rules, moves, undo, notification. */
class TestMemoModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void takesTheTextOverAndHandsItBackUncopied();
    void replaces_data();
    void replaces();
    void keepsLineBreaksWhole_data();
    void keepsLineBreaksWhole();
    void movesTheCaret_data();
    void movesTheCaret();
    void movesByWords_data();
    void movesByWords();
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

MemoModel modelWith(const QByteArray &text)
{
    MemoModel model;
    model.replaceAll(QByteArray(text));
    return model;
}

/** Types bytes one at a time, as keys do. */
void type(MemoModel &model, const QByteArray &keys)
{
    for (char key : keys)
        QVERIFY(model.insert(QByteArray(1, key), MemoModel::EditKind::Typing));
}

enum class Move { Next, Previous, LineStart, LineEnd, Set };

} // namespace

Q_DECLARE_METATYPE(Move)

void TestMemoModel::takesTheTextOverAndHandsItBackUncopied()
{
    QByteArray loaded(1 << 20, 'a');
    const char *const storage = loaded.constData();
    MemoModel model;
    model.replaceAll(std::move(loaded));
    QCOMPARE(model.text().constData(), storage);

    // A removal is copied once: the change, the history and a redo share it.
    QByteArray reported;
    model.changed = [&](const MemoModel::Change &change) { reported = change.removedBytes; };
    model.selectAll();
    model.removeSelection();
    const QByteArray removed = reported;
    QCOMPARE(removed.size(), 1 << 20);
    model.undo();
    QCOMPARE(model.size(), 1 << 20);
    model.redo();
    QVERIFY(reported.isSharedWith(removed));
    QCOMPARE(model.size(), 0);
}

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
    QTest::newRow("lone LF becomes CR LF") << QByteArray("ab") << qsizetype(1) << qsizetype(0) << QByteArray("\n") << QByteArray("a\r\nb") << qsizetype(3);
    QTest::newRow("lone CR becomes CR LF") << QByteArray("ab") << qsizetype(1) << qsizetype(0) << QByteArray("x\ry") << QByteArray("ax\r\nyb") << qsizetype(5);
    QTest::newRow("LF CR is two breaks") << QByteArray("") << qsizetype(0) << qsizetype(0) << QByteArray("\n\r") << QByteArray("\r\n\r\n") << qsizetype(4);
    QTest::newRow("CR LF stays") << QByteArray("") << qsizetype(0) << qsizetype(0) << QByteArray("a\r\nb") << QByteArray("a\r\nb") << qsizetype(4);
    QTest::newRow("cut at the first NUL") << QByteArray("ab") << qsizetype(1) << qsizetype(0) << QByteArray("x\0y\0", 4) << QByteArray("axb") << qsizetype(2);
    QTest::newRow("NUL first: a removal only") << QByteArray("abc") << qsizetype(1) << qsizetype(1) << QByteArray("\0y", 2) << QByteArray("ac") << qsizetype(1);
    QTest::newRow("clamped past the end") << QByteArray("ab") << qsizetype(9) << qsizetype(3) << QByteArray("c") << QByteArray("abc") << qsizetype(3);
    QTest::newRow("insertion in a break goes before it") << QByteArray("a\r\nb") << qsizetype(2) << qsizetype(0) << QByteArray("x") << QByteArray("ax\r\nb") << qsizetype(2);
    QTest::newRow("removing the LF removes the break") << QByteArray("a\r\nb") << qsizetype(2) << qsizetype(1) << QByteArray() << QByteArray("ab") << qsizetype(1);
    QTest::newRow("removing the CR removes the break") << QByteArray("a\r\nb") << qsizetype(1) << qsizetype(1) << QByteArray() << QByteArray("ab") << qsizetype(1);
    QTest::newRow("range ending in a break widens to its end") << QByteArray("ab\r\n\r\nc") << qsizetype(0) << qsizetype(5) << QByteArray("x") << QByteArray("xc") << qsizetype(1);
    QTest::newRow("range starting in a break widens to its start") << QByteArray("a\r\nbc") << qsizetype(2) << qsizetype(2) << QByteArray("-") << QByteArray("a-c") << qsizetype(2);
}

void TestMemoModel::replaces()
{
    QFETCH(QByteArray, text);
    QFETCH(qsizetype, position);
    QFETCH(qsizetype, length);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);
    QFETCH(qsizetype, caret);

    MemoModel model = modelWith(text);
    QVERIFY(model.replace(position, length, bytes, MemoModel::EditKind::Block));
    QCOMPARE(model.text(), expected);
    QCOMPARE(model.caret(), caret);
    QVERIFY(!model.hasSelection());
    model.undo();
    QCOMPARE(model.text(), text);
}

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
    QTest::newRow("a caret put inside a break types before it") << QByteArray("a\r\nb") << qsizetype(2) << QByteArray("type") << QByteArray("ax\r\nb") << qsizetype(2);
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
    model.setCaret(caret);
    if (operation == "return")
        QVERIFY(model.insertLineBreak());
    else if (operation == "backspace")
        model.deleteBackward();
    else if (operation == "delete")
        model.deleteForward();
    else
        type(model, "x");
    QCOMPARE(model.text(), expected);
    QCOMPARE(model.caret(), caretAfter);
}

void TestMemoModel::movesTheCaret_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<Move>("move");
    QTest::addColumn<qsizetype>("expected");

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
        QCOMPARE(model.nextPosition(start), expected);
        break;
    case Move::Previous:
        QCOMPARE(model.previousPosition(start), expected);
        break;
    case Move::LineStart:
        QCOMPARE(model.lineStart(start), expected);
        break;
    case Move::LineEnd:
        QCOMPARE(model.lineEnd(start), expected);
        break;
    case Move::Set:
        model.setCaret(start);
        QCOMPARE(model.caret(), expected);
        QCOMPARE(model.anchor(), expected);
        break;
    }
}

void TestMemoModel::movesByWords_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<qsizetype>("nextEnd");
    QTest::addColumn<qsizetype>("previousStart");

    // "Привет, мир 42" in the code page: letters 0..5, ", " 6..7, "мир" 8..10, " ", "42" 12..13.
    const QByteArray cyrillic("\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0 42");
    QTest::newRow("from the start of a Cyrillic word") << cyrillic << qsizetype(0) << qsizetype(6) << qsizetype(0);
    QTest::newRow("from inside a Cyrillic word") << cyrillic << qsizetype(3) << qsizetype(6) << qsizetype(0);
    QTest::newRow("from after punctuation") << cyrillic << qsizetype(7) << qsizetype(11) << qsizetype(0);
    QTest::newRow("digits are a word") << cyrillic << qsizetype(11) << qsizetype(14) << qsizetype(8);
    QTest::newRow("at the end") << cyrillic << qsizetype(14) << qsizetype(14) << qsizetype(12);
    QTest::newRow("capital IO and small io are letters") << QByteArray("\xa8\xb8 x") << qsizetype(0) << qsizetype(2) << qsizetype(0);
    QTest::newRow("over line breaks") << QByteArray("ab\r\n\r\ncd") << qsizetype(2) << qsizetype(8) << qsizetype(0);
    QTest::newRow("back over line breaks") << QByteArray("ab\r\n\r\ncd") << qsizetype(6) << qsizetype(8) << qsizetype(0);
    QTest::newRow("underscore and signs are no letters") << QByteArray("a_b\xb9\x39") << qsizetype(0) << qsizetype(1) << qsizetype(0);
    QTest::newRow("only spaces after") << QByteArray("ab   ") << qsizetype(2) << qsizetype(5) << qsizetype(0);
}

void TestMemoModel::movesByWords()
{
    QFETCH(QByteArray, text);
    QFETCH(qsizetype, start);
    QFETCH(qsizetype, nextEnd);
    QFETCH(qsizetype, previousStart);

    const MemoModel model = modelWith(text);
    QCOMPARE(model.nextWordEnd(start), nextEnd);
    QCOMPARE(model.previousWordStart(start), previousStart);
}

void TestMemoModel::selectsTheWordClicked_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qsizetype>("position");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<qsizetype>("end");

    const QByteArray text("one \xf1\xeb\xee\xe2\xee  ..\r\nx");
    //                     0123 4 5 6 7 8 9 10 12 14  16
    QTest::newRow("inside a word") << text << qsizetype(1) << qsizetype(0) << qsizetype(3);
    QTest::newRow("just after a word") << text << qsizetype(3) << qsizetype(0) << qsizetype(3);
    QTest::newRow("a Cyrillic word") << text << qsizetype(6) << qsizetype(4) << qsizetype(9);
    QTest::newRow("a run of spaces") << text << qsizetype(10) << qsizetype(9) << qsizetype(11);
    QTest::newRow("punctuation") << text << qsizetype(12) << qsizetype(11) << qsizetype(13);
    QTest::newRow("a line break") << text << qsizetype(13) << qsizetype(13) << qsizetype(15);
    QTest::newRow("the end of the text") << text << qsizetype(16) << qsizetype(15) << qsizetype(16);
}

void TestMemoModel::selectsTheWordClicked()
{
    QFETCH(QByteArray, text);
    QFETCH(qsizetype, position);
    QFETCH(qsizetype, start);
    QFETCH(qsizetype, end);

    const MemoModel model = modelWith(text);
    QCOMPARE(model.wordStart(position), start);
    QCOMPARE(model.wordEnd(position), end);
}

void TestMemoModel::deletesByWords()
{
    MemoModel model = modelWith("\xf1\xeb\xee\xe2\xee one, two");
    model.setCaret(9);
    model.deleteWordBackward();
    QCOMPARE(model.text(), QByteArray("\xf1\xeb\xee\xe2\xee , two"));
    QCOMPARE(model.caret(), 6);
    model.deleteWordBackward();
    QCOMPARE(model.text(), QByteArray(", two"));
    QCOMPARE(model.caret(), 0);
    model.deleteWordForward();
    QCOMPARE(model.text(), QByteArray(""));

    // Backward and forward runs are steps of their own.
    model.undo();
    QCOMPARE(model.text(), QByteArray(", two"));
    QCOMPARE(model.caret(), 0);
    model.undo();
    QCOMPARE(model.text(), QByteArray("\xf1\xeb\xee\xe2\xee one, two"));
    QCOMPARE(model.caret(), 9);

    // With a selection, only the selection goes.
    model.setSelection(1, 3);
    model.deleteWordForward();
    QCOMPARE(model.text(), QByteArray("\xf1\xe2\xee one, two"));
}

void TestMemoModel::mergesTypingAndDeletionRuns()
{
    MemoModel model = modelWith("start");
    model.setCaret(5);
    type(model, " typed");
    model.insertLineBreak();
    type(model, "more");
    QCOMPARE(model.text(), QByteArray("start typed\r\nmore"));
    model.undo();
    QCOMPARE(model.text(), QByteArray("start"));
    QCOMPARE(model.caret(), 5);
    QVERIFY(!model.canUndo());

    model = modelWith("abcdefgh");
    model.setCaret(6);
    model.deleteBackward();
    model.deleteBackward();
    model.deleteBackward();
    QCOMPARE(model.text(), QByteArray("abcgh"));
    model.deleteForward();
    model.deleteForward();
    QCOMPARE(model.text(), QByteArray("abc"));
    model.undo();
    QCOMPARE(model.text(), QByteArray("abcgh"));
    QCOMPARE(model.caret(), 3);
    model.undo();
    QCOMPARE(model.text(), QByteArray("abcdefgh"));
    QCOMPARE(model.caret(), 6);
    QVERIFY(!model.canUndo());

    // Typing after deleting is a step of its own.
    model.setCaret(8);
    model.deleteBackward();
    type(model, "XY");
    model.undo();
    QCOMPARE(model.text(), QByteArray("abcdefg"));
    model.undo();
    QCOMPARE(model.text(), QByteArray("abcdefgh"));
}

void TestMemoModel::endsStepsAtMovesPastesAndCuts()
{
    MemoModel model = modelWith("");
    type(model, "ab");
    model.setCaret(0);
    type(model, "12");
    QVERIFY(model.insert("<paste>", MemoModel::EditKind::Block));
    type(model, "3");
    model.setSelection(0, 2);
    model.removeSelection();
    QCOMPARE(model.text(), QByteArray("<paste>3ab"));

    const QByteArray steps[] = {"12<paste>3ab", "12<paste>ab", "12ab", "ab", ""};
    for (const QByteArray &before : steps) {
        QVERIFY(model.canUndo());
        model.undo();
        QCOMPARE(model.text(), before);
    }
    QVERIFY(!model.canUndo());

    // Setting the caret where it is is no move: the run goes on.
    type(model, "xy");
    model.setCaret(model.caret());
    type(model, "z");
    model.undo();
    QCOMPARE(model.text(), QByteArray(""));
}

void TestMemoModel::redoesAndDropsTheRedoOnANewEdit()
{
    MemoModel model = modelWith("text");
    model.setSelection(1, 3);
    type(model, "XY");
    QCOMPARE(model.text(), QByteArray("tXYt"));

    model.undo();
    QCOMPARE(model.text(), QByteArray("text"));
    QCOMPARE(model.anchor(), 1);
    QCOMPARE(model.caret(), 3);
    QVERIFY(model.canRedo());
    model.redo();
    QCOMPARE(model.text(), QByteArray("tXYt"));
    QCOMPARE(model.caret(), 3);
    QVERIFY(!model.canRedo());
    model.redo();
    QCOMPARE(model.text(), QByteArray("tXYt"));

    model.undo();
    QVERIFY(model.canRedo());
    type(model, "!");
    QVERIFY(!model.canRedo());
    QCOMPARE(model.text(), QByteArray("t!t"));
    model.undo();
    QCOMPARE(model.text(), QByteArray("text"));
    QVERIFY(!model.canUndo());
    QVERIFY(model.canRedo());
}

void TestMemoModel::undoesAGroupAsOneStep()
{
    // A drag-move of "one " to the end.
    MemoModel model = modelWith("one two");
    model.setSelection(0, 4);
    const QByteArray moved = model.selectedText();
    model.beginUndoGroup();
    model.removeSelection();
    QVERIFY(model.replace(model.size(), 0, " " + moved.trimmed(), MemoModel::EditKind::Block));
    model.endUndoGroup();
    QCOMPARE(model.text(), QByteArray("two one"));

    model.undo();
    QCOMPARE(model.text(), QByteArray("one two"));
    QCOMPARE(model.selectionStart(), 0);
    QCOMPARE(model.selectionEnd(), 4);
    QVERIFY(!model.canUndo());
    model.redo();
    QCOMPARE(model.text(), QByteArray("two one"));

    // An empty group leaves no step.
    model.beginUndoGroup();
    model.endUndoGroup();
    model.undo();
    QCOMPARE(model.text(), QByteArray("one two"));
}

void TestMemoModel::replacingTheWholeTextClearsTheHistory()
{
    MemoModel model = modelWith("old");
    type(model, "x");
    model.setSelection(1, 2);
    model.replaceAll("new text");
    QCOMPARE(model.text(), QByteArray("new text"));
    QVERIFY(!model.canUndo());
    QVERIFY(!model.canRedo());
    QCOMPARE(model.caret(), 0);
    QCOMPARE(model.anchor(), 0);
}

void TestMemoModel::reportsEveryChange()
{
    MemoModel model = modelWith("abc\r\ndef");
    std::vector<MemoModel::Change> changes;
    model.changed = [&](const MemoModel::Change &change) { changes.push_back(change); };
    const auto expect = [&](qsizetype position, qsizetype removed, qsizetype inserted, const QByteArray &bytes) {
        QCOMPARE(changes.size(), size_t(1));
        QCOMPARE(changes[0].position, position);
        QCOMPARE(changes[0].removed, removed);
        QCOMPARE(changes[0].inserted, inserted);
        QCOMPARE(changes[0].removedBytes, bytes);
        QVERIFY(!changes[0].whole);
        changes.clear();
    };

    model.setCaret(5);
    model.deleteBackward();
    expect(3, 2, 0, "\r\n");
    QVERIFY(model.replace(1, 1, "XYZ", MemoModel::EditKind::Block));
    expect(1, 1, 3, "b");
    model.undo();
    expect(1, 3, 1, "XYZ");
    model.redo();
    expect(1, 1, 3, "b");

    // Nothing changed, nothing reported.
    QVERIFY(model.replace(2, 0, QByteArray(), MemoModel::EditKind::Block));
    model.setCaret(0);
    model.deleteBackward();
    QVERIFY(changes.empty());

    model.replaceAll("whole");
    QCOMPARE(changes.size(), size_t(1));
    QVERIFY(changes[0].whole);
    QCOMPARE(changes[0].position, 0);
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
    every.insert(100, "\r\n");
    MemoModel model = modelWith(every);
    model.setCaret(0);
    type(model, "ab");
    model.deleteBackward();
    QVERIFY(model.replace(model.size(), 0, "end", MemoModel::EditKind::Block));
    QCOMPARE(model.text(), "a" + every + "end");
    model.undo();
    model.undo();
    model.undo();
    QCOMPARE(model.text(), every);
}

void TestMemoModel::randomEditsMatchAPlainArray()
{
    QRandomGenerator random(1218);
    MemoModel model = modelWith("first line\r\nsecond line\r\n");
    QByteArray reference = model.text();
    std::vector<QByteArray> states{reference};
    for (int step = 0; step < 2000; ++step) {
        const int action = random.bounded(8);
        const qsizetype position = random.bounded(int(reference.size()) + 1);
        if (action <= 1) {
            model.setCaret(position, action == 1);
            continue;
        }
        if (action == 2 && model.canUndo()) {
            model.undo();
            states.pop_back();
            reference = states.back();
            QCOMPARE(model.text(), reference);
            continue;
        }
        QByteArray bytes(random.bounded(0, 6), Qt::Uninitialized);
        for (char &byte : bytes)
            byte = "a \r\n\xe0"[random.bounded(5)];
        qsizetype length = random.bounded(int(reference.size() - position) + 1) / 3;
        model.replace(position, length, bytes, MemoModel::EditKind::Block);

        // The reference does by hand what the model must do.
        qsizetype from = position;
        if (from > 0 && from < reference.size() && reference[from] == '\n') {
            --from;
            if (length > 0)
                ++length;
        }
        if (length > 0 && from + length < reference.size() && reference[from + length] == '\n')
            ++length;
        const QByteArray inserted = TextFile::normalizeLineBreaks(bytes);
        if (length > 0 || !inserted.isEmpty()) {
            reference.replace(from, length, inserted);
            states.push_back(reference);
        }
        QCOMPARE(model.text(), reference);
        QCOMPARE(model.caret(), from + inserted.size());
        // Every CR is followed by LF and every LF preceded by CR.
        QCOMPARE(reference.count("\r\n"), reference.count('\r'));
        QCOMPARE(reference.count('\r'), reference.count('\n'));
    }
    while (model.canUndo()) {
        model.undo();
        states.pop_back();
    }
    QCOMPARE(model.text(), states.back());
}

void TestMemoModel::randomRunsUndoAndRedoThroughTheirStates()
{
    // Keys, word deletions, pastes and caret moves at random; whatever merged,
    // undo walks back through states the text had, in order, to the start,
    // and redo walks forward again to the end.
    QRandomGenerator random(42);
    MemoModel model = modelWith("\xcf\xf0\xe8\xe2\xe5\xf2 world\r\nline two\r\n");
    std::vector<QByteArray> states{model.text()};
    model.changed = [&](const MemoModel::Change &) { states.push_back(model.text()); };
    for (int step = 0; step < 1500; ++step) {
        switch (random.bounded(9)) {
        case 0:
            model.setCaret(random.bounded(int(model.size()) + 1), random.bounded(4) == 0);
            break;
        case 1:
            model.deleteBackward();
            break;
        case 2:
            model.deleteForward();
            break;
        case 3:
            random.bounded(2) ? model.deleteWordBackward() : model.deleteWordForward();
            break;
        case 4:
            model.insert("pasted\nbit", MemoModel::EditKind::Block);
            break;
        case 5:
            model.insertLineBreak();
            break;
        default:
            type(model, QByteArray(1, "ab \xe0\xff"[random.bounded(5)]));
            break;
        }
    }
    const QByteArray final = model.text();
    model.changed = nullptr;

    qsizetype index = qsizetype(states.size()) - 1;
    while (model.canUndo()) {
        model.undo();
        const QByteArray text = model.text();
        do
            --index;
        while (index >= 0 && states[size_t(index)] != text);
        QVERIFY2(index >= 0, "undo reached a text the edits never made");
    }
    QCOMPARE(model.text(), states.front());
    while (model.canRedo()) {
        model.redo();
        const QByteArray text = model.text();
        do
            ++index;
        while (index < qsizetype(states.size()) && states[size_t(index)] != text);
        QVERIFY2(index < qsizetype(states.size()), "redo reached a text the edits never made");
    }
    QCOMPARE(model.text(), final);
}

void TestMemoModel::refusesTextBeyondCapacity()
{
    MemoModel model = modelWith("kept");
    QCOMPARE(TextFile::capacityMessage(), QStringLiteral("Text exceeds memo capacity"));
    try {
        model.replaceAll(QByteArray(MemoModel::Capacity + 1, 'a'));
        QFAIL("no failure");
    } catch (const EInvalidOperation &failure) {
        QCOMPARE(failure.Message(), QStringLiteral("Text exceeds memo capacity"));
    }
    QCOMPARE(model.text(), QByteArray("kept"));

    model.replaceAll(QByteArray(MemoModel::Capacity - 1, 'a'));
    QCOMPARE(model.size(), MemoModel::Capacity - 1);
    model.setCaret(0);
    // A break brought to CR LF would be one byte too many.
    QVERIFY(!model.insert("\n", MemoModel::EditKind::Typing));
    QCOMPARE(model.size(), MemoModel::Capacity - 1);
    QVERIFY(!model.canUndo());
    QVERIFY(model.insert("b", MemoModel::EditKind::Typing));
    QCOMPARE(model.size(), MemoModel::Capacity);
    // A replacement that keeps the size still fits.
    QVERIFY(model.replace(1, 1, "c", MemoModel::EditKind::Block));
    QVERIFY(!model.insert("d", MemoModel::EditKind::Typing));
    QCOMPARE(model.buffer().at(0), 'b');
    QCOMPARE(model.buffer().at(1), 'c');
}

QTEST_GUILESS_MAIN(TestMemoModel)
#include "tst_memomodel.moc"
