#include "platform/core/memo/MemoHistory.h"

#include <QTest>

/** Undo steps and their records: what one undo takes back, what stays apart, what a group joins. */
class TestMemoHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneUndoTakesARunBack_data();
    void oneUndoTakesARunBack();
    void keepsRunsApart_data();
    void keepsRunsApart();
    void groupsRecordsIntoOneStep();
    void newRecordDropsTheRedo();
};

namespace {

using Record = MemoHistory::Record;
using Run = MemoHistory::Run;

// One caret value fills both caret fields, so the tests can tell which record of a merged run the
// caret came from.
Record record(qsizetype position, const QByteArray &removed, const QByteArray &inserted, qsizetype caret = 0)
{
    return Record{position, removed, inserted, caret, caret};
}

/** text as it was before step: its records taken back, the last first, as an undo does. */
QByteArray takenBack(QByteArray text, const MemoHistory::Step &step)
{
    for (auto record = step.rbegin(); record != step.rend(); ++record)
        text.replace(record->position, record->inserted.size(), record->removed);
    return text;
}

} // namespace

// This has to stand at global scope and ahead of the first addColumn<Run>, which needs the type
// registered.
Q_DECLARE_METATYPE(MemoHistory::Run)

void TestMemoHistory::oneUndoTakesARunBack_data()
{
    QTest::addColumn<Run>("run");
    QTest::addColumn<QByteArray>("after");

    // Three edits of one key each, from the text "abcdef" with the caret at 3.
    QTest::newRow("typing") << Run::Typing << QByteArray("abcxyzdef");
    QTest::newRow("Backspace") << Run::Backward << QByteArray("def");
    QTest::newRow("Delete") << Run::Forward << QByteArray("abc");
}

void TestMemoHistory::oneUndoTakesARunBack()
{
    QFETCH(Run, run);
    QFETCH(QByteArray, after);

    const QByteArray before("abcdef");
    QByteArray text = before;
    MemoHistory history;
    for (int key = 0; key < 3; ++key) {
        switch (run) {
        case Run::Typing:
            history.Add(record(3 + key, {}, QByteArray(1, "xyz"[key]), 3 + key), run);
            text.insert(3 + key, "xyz"[key]);
            break;
        case Run::Backward:
            history.Add(record(2 - key, text.mid(2 - key, 1), {}, 3 - key), run);
            text.remove(2 - key, 1);
            break;
        default:
            history.Add(record(3, text.mid(3, 1), {}, 3), run);
            text.remove(3, 1);
            break;
        }
    }
    QCOMPARE(text, after);
    const MemoHistory::Step &step = history.TakeUndo();
    QCOMPARE(takenBack(text, step), before);
    QCOMPARE(step.front().caretBefore, 3);
    QVERIFY(!history.CanUndo());
}

void TestMemoHistory::keepsRunsApart_data()
{
    QTest::addColumn<Run>("firstRun");
    QTest::addColumn<Run>("secondRun");
    QTest::addColumn<bool>("endStep");

    QTest::newRow("typing, then Backspace") << Run::Typing << Run::Backward << false;
    QTest::newRow("Backspace, then Delete") << Run::Backward << Run::Forward << false;
    // Both records are typing at adjoining positions, so EndStep alone keeps them apart here.
    QTest::newRow("typing ended by a caret move") << Run::Typing << Run::Typing << true;
    QTest::newRow("a paste after typing") << Run::Typing << Run::Block << false;
    QTest::newRow("typing after a paste") << Run::Block << Run::Typing << false;
    // Block does not merge even with another Block, unlike the other runs.
    QTest::newRow("two pastes") << Run::Block << Run::Block << false;
}

void TestMemoHistory::keepsRunsApart()
{
    QFETCH(Run, firstRun);
    QFETCH(Run, secondRun);
    QFETCH(bool, endStep);

    // Records placed so that they would merge by position if their runs allowed it.
    const auto edit = [](const QByteArray &text, Run run, bool second) {
        switch (run) {
        case Run::Backward:
            return second ? record(0, text.mid(0, 1), {}) : record(1, text.mid(1, 1), {});
        case Run::Forward:
            return record(1, text.mid(1, 1), {});
        default:
            return second ? record(1, {}, "b") : record(0, {}, "a");
        }
    };
    const auto apply = [](QByteArray text, const Record &edit) {
        return text.replace(edit.position, edit.removed.size(), edit.inserted);
    };
    const QByteArray before("xyz");
    const Record first = edit(before, firstRun, false);
    const QByteArray between = apply(before, first);
    const Record second = edit(between, secondRun, true);
    const QByteArray after = apply(between, second);
    MemoHistory history;
    history.Add(Record(first), firstRun);
    if (endStep)
        history.EndStep();
    history.Add(Record(second), secondRun);
    // Each undo takes back one edit.
    QCOMPARE(takenBack(after, history.TakeUndo()), between);
    QVERIFY(history.CanUndo());
    QCOMPARE(takenBack(between, history.TakeUndo()), before);
    QVERIFY(!history.CanUndo());
}

void TestMemoHistory::groupsRecordsIntoOneStep()
{
    // "one two" typed, "one " moved to the end as one step, then "!".
    MemoHistory history;
    history.Add(record(0, {}, "one two"), Run::Typing);
    history.BeginGroup();
    history.Add(record(0, "one ", {}), Run::Block);
    history.Add(record(3, {}, " one"), Run::Block);
    history.EndGroup();
    history.Add(record(7, {}, "!"), Run::Typing);

    QCOMPARE(takenBack("two one!", history.TakeUndo()), QByteArray("two one"));
    QCOMPARE(takenBack("two one", history.TakeUndo()), QByteArray("one two"));
    QCOMPARE(takenBack("one two", history.TakeUndo()), QByteArray(""));
    QVERIFY(!history.CanUndo());
}

void TestMemoHistory::newRecordDropsTheRedo()
{
    MemoHistory history;
    history.Add(record(0, {}, "a"), Run::Block);
    history.Add(record(1, {}, "b"), Run::Block);
    history.TakeUndo();
    history.TakeUndo();
    QVERIFY(history.CanRedo());
    // Only "a" is redone, so "b" is still waiting when "c" arrives and must be dropped, leaving
    // "a" and "c" to undo.
    history.TakeRedo();
    history.Add(record(1, {}, "c"), Run::Typing);
    QVERIFY(!history.CanRedo());
    QCOMPARE(history.TakeUndo().front().inserted, QByteArray("c"));
    QCOMPARE(history.TakeUndo().front().inserted, QByteArray("a"));
    QVERIFY(!history.CanUndo());

    // The undo side is already empty here, but two undone steps could still be redone, and Clear
    // must remove them too.
    history.Clear();
    QVERIFY(!history.CanUndo());
    QVERIFY(!history.CanRedo());
}

QTEST_APPLESS_MAIN(TestMemoHistory)
#include "tst_memohistory.moc"
