/*
 * Feeds edit records to MemoHistory and checks which of them come back as one undo step. Each
 * record goes in through Add with the kind of run it belongs to; neighbouring records of one
 * typing, Backspace or Delete run grow into a single record, while EndStep, a change of run or a
 * Block starts a new step. BeginGroup and EndGroup put several records into one step. TakeUndo
 * hands out the newest step and makes it available to TakeRedo, and a new record discards what
 * could be redone. No text buffer takes part, so positions matter only relative to each other.
 */
#include "platform/core/MemoHistory.h"

#include <QTest>

/** Undo steps and their records: what merges, what stays apart, what is shared. */
class TestMemoHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void growsOneRecordPerRun_data();
    void growsOneRecordPerRun();
    void keepsRunsApart_data();
    void keepsRunsApart();
    void sharesTheRemovedBytes();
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

} // namespace

// This has to stand at global scope and ahead of the first addColumn<Run>, which needs the type
// registered.
Q_DECLARE_METATYPE(MemoHistory::Run)

void TestMemoHistory::growsOneRecordPerRun_data()
{
    QTest::addColumn<Run>("run");
    QTest::addColumn<qsizetype>("position");
    QTest::addColumn<QByteArray>("removed");
    QTest::addColumn<QByteArray>("inserted");

    // Three edits of one key each, from the text "abcdef" with the caret at 3.
    QTest::newRow("typing") << Run::Typing << qsizetype(3) << QByteArray() << QByteArray("xyz");
    // Backspace at caret 3 removes c, b and a at positions 2, 1 and 0, so each new byte goes in
    // front and the merged record moves back to 0.
    QTest::newRow("Backspace") << Run::Backward << qsizetype(0) << QByteArray("abc") << QByteArray();
    // Delete leaves the position at 3 while d, e and f go in turn, so each new byte is appended.
    QTest::newRow("Delete") << Run::Forward << qsizetype(3) << QByteArray("def") << QByteArray();
}

void TestMemoHistory::growsOneRecordPerRun()
{
    QFETCH(Run, run);
    QFETCH(qsizetype, position);
    QFETCH(QByteArray, removed);
    QFETCH(QByteArray, inserted);

    MemoHistory history;
    for (int key = 0; key < 3; ++key) {
        switch (run) {
        case Run::Typing:
            history.Add(record(3 + key, {}, inserted.mid(key, 1), 3 + key), run);
            // Key 0 inserts "x" at 3 and key 1 inserts "y" at 4: each record begins where the one
            // before it ended.
            break;
        case Run::Backward:
            history.Add(record(2 - key, removed.mid(2 - key, 1), {}, 3 - key), run);
            break;
        default:
            history.Add(record(3, removed.mid(key, 1), {}, 3), run);
            break;
        }
    }
    const MemoHistory::Step &step = history.TakeUndo();
    QCOMPARE(step.size(), size_t(1));
    QCOMPARE(step[0].position, position);
    QCOMPARE(step[0].removed, removed);
    QCOMPARE(step[0].inserted, inserted);
    // The first key's caret must survive the merge. The later typing records carried 4 and 5, the
    // later Backspace ones 2 and 1.
    QCOMPARE(step[0].caretBefore, 3);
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
    const auto first = [](Run run) { return run == Run::Backward ? record(1, "a", {}) : record(0, {}, "a"); };
    const auto second = [](Run run) {
        switch (run) {
        case Run::Backward:
            return record(0, "b", {});
        case Run::Forward:
            return record(1, "b", {});
        default:
            return record(1, {}, "b");
        }
    };
    MemoHistory history;
    history.Add(first(firstRun), firstRun);
    if (endStep)
        history.EndStep();
    history.Add(second(secondRun), secondRun);
    QCOMPARE(history.TakeUndo().size(), size_t(1));
    // Had the records merged, the single TakeUndo above would have emptied the history.
    QVERIFY(history.CanUndo());
    QCOMPARE(history.TakeUndo().size(), size_t(1));
    QVERIFY(!history.CanUndo());
}

void TestMemoHistory::sharesTheRemovedBytes()
{
    const QByteArray large(1 << 20, 'x');
    MemoHistory history;
    history.Add(record(0, large, {}), Run::Block);
    // isSharedWith is true only while both arrays use the same storage, so a deep copy of this 1
    // MiB block on the way in, or on the move to redo, would fail here.
    QVERIFY(history.TakeUndo().front().removed.isSharedWith(large));
    QVERIFY(history.TakeRedo().front().removed.isSharedWith(large));
}

void TestMemoHistory::groupsRecordsIntoOneStep()
{
    MemoHistory history;
    history.Add(record(0, {}, "typed"), Run::Typing);
    history.BeginGroup();
    history.Add(record(0, "one ", {}), Run::Block);
    // Position 3 counts in the text left by the record before it: "one two" becomes "two", then
    // "two one". The records of a step therefore stay in the order they were made.
    history.Add(record(3, {}, " one"), Run::Block);
    history.EndGroup();
    // Typing after the group must open a step of its own, although typing also came before the
    // group.
    history.Add(record(7, {}, "!"), Run::Typing);

    QCOMPARE(history.TakeUndo().size(), size_t(1));
    const MemoHistory::Step &group = history.TakeUndo();
    QCOMPARE(group.size(), size_t(2));
    QCOMPARE(group[0].removed, QByteArray("one "));
    QCOMPARE(group[1].inserted, QByteArray(" one"));
    QCOMPARE(history.TakeUndo().front().inserted, QByteArray("typed"));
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
