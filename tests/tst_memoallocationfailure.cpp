// The text area's model when memory runs out in the middle of an edit:
// every allocation from a size on fails, as malloc does when memory is
// exhausted, and the model must come out with its text and its undo history
// still in step.

#include "platform/core/memo/MemoModel.h"

#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <limits>
#include <new>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_realloc(void *pointer, size_t size);
}

namespace {

std::atomic<size_t> failingFrom{std::numeric_limits<size_t>::max()};

/** Until it goes, every allocation of at least bytes fails. */
class AllocationsFail
{
public:
    explicit AllocationsFail(size_t bytes) { failingFrom = bytes; }
    ~AllocationsFail() { failingFrom = std::numeric_limits<size_t>::max(); }
    AllocationsFail(const AllocationsFail &) = delete;
    AllocationsFail &operator=(const AllocationsFail &) = delete;
};

} // namespace

// The same allocator, with a door that can be shut: QByteArray and operator
// new both take their memory from here.
extern "C" void *malloc(size_t size)
{
    if (size >= failingFrom.load(std::memory_order_relaxed)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}

extern "C" void *realloc(void *pointer, size_t size)
{
    if (size >= failingFrom.load(std::memory_order_relaxed)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(pointer, size);
}

class TestMemoAllocationFailure : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failedEditChangesNothing_data();
    void failedEditChangesNothing();
    void lineIndexWithoutRoomIsMadeWhenAsked_data();
    void lineIndexWithoutRoomIsMadeWhenAsked();
};

namespace {

enum class Failing { Insert, Replace, TypeWhileSaved, UndoWhileSaved, RedoWhileSaved };
enum class WholeText { Load, ReadAgain, ReplaceAll };

constexpr size_t Limit = 256 * 1024;

} // namespace

Q_DECLARE_METATYPE(Failing)
Q_DECLARE_METATYPE(WholeText)

void TestMemoAllocationFailure::failedEditChangesNothing_data()
{
    QTest::addColumn<Failing>("failing");

    QTest::newRow("an insertion that grows the text") << Failing::Insert;
    QTest::newRow("a replacement that grows the text") << Failing::Replace;
    // The text handed out for a save shares the storage: the next edit copies it.
    QTest::newRow("a key after a save") << Failing::TypeWhileSaved;
    QTest::newRow("an undo after a save") << Failing::UndoWhileSaved;
    QTest::newRow("a redo after a save") << Failing::RedoWhileSaved;
}

void TestMemoAllocationFailure::failedEditChangesNothing()
{
    QFETCH(Failing, failing);

    const QByteArray large(qsizetype(Limit), 'L');
    MemoModel model;
    model.ReplaceAll(QByteArray(qsizetype(2 * Limit), 'a'));
    QVERIFY(model.Insert("first step ", MemoModel::EditKind::Block));
    if (failing == Failing::RedoWhileSaved)
        model.Undo();
    const QByteArray before = model.Text();
    const bool couldUndo = model.CanUndo();
    const bool couldRedo = model.CanRedo();
    int reported = 0;
    model.changed = [&](const MemoModel::Change &) { ++reported; };

    const auto edit = [&] {
        switch (failing) {
        case Failing::Insert:
            model.Replace(10, 0, large, MemoModel::EditKind::Block);
            break;
        case Failing::Replace:
            model.Replace(10, 100, large, MemoModel::EditKind::Block);
            break;
        case Failing::TypeWhileSaved:
            model.Replace(model.Size(), 0, "x", MemoModel::EditKind::Typing);
            break;
        case Failing::UndoWhileSaved:
            model.Undo();
            break;
        case Failing::RedoWhileSaved:
            model.Redo();
            break;
        }
    };
    {
        const QByteArray saved = model.Text();
        AllocationsFail outOfMemory(Limit);
        QVERIFY_THROWS_EXCEPTION(std::bad_alloc, edit());
    }
    QVERIFY(model.Text() == before);
    QCOMPARE(model.CanUndo(), couldUndo);
    QCOMPARE(model.CanRedo(), couldRedo);
    QCOMPARE(reported, 0);

    // With memory again, the same edit is made, and undo takes back exactly it.
    edit();
    QVERIFY(model.Text() != before);
    QCOMPARE(reported, 1);
    if (failing == Failing::UndoWhileSaved)
        model.Redo();
    else
        model.Undo();
    QVERIFY(model.Text() == before);
    // Nothing of the failed edit was left in the history.
    while (model.CanUndo())
        model.Undo();
    QVERIFY(model.Text() == QByteArray(qsizetype(2 * Limit), 'a'));
}

void TestMemoAllocationFailure::lineIndexWithoutRoomIsMadeWhenAsked_data()
{
    QTest::addColumn<WholeText>("how");
    QTest::newRow("a load") << WholeText::Load;
    QTest::newRow("a file read again") << WholeText::ReadAgain;
    QTest::newRow("Replace All") << WholeText::ReplaceAll;
}

void TestMemoAllocationFailure::lineIndexWithoutRoomIsMadeWhenAsked()
{
    QFETCH(WholeText, how);
    // 400 blocks of 64 KiB, each line of 1024 bytes with its CR LF.
    constexpr int Blocks = 400;
    QByteArray text = QByteArray(1022, 'a').append("\r\n").repeated(Blocks * 64);
    LineBreakCounts breaks;
    breaks.textSize = text.size();
    breaks.perBlock.assign(Blocks, 64);
    int reported = 0;
    MemoModel model;
    model.ReplaceAll("before\r\n");
    QCOMPARE(model.LineCount(), 2);
    model.changed = [&](const MemoModel::Change &) { ++reported; };
    {
        // The text's storage is taken over, the history's record is made; the index's blocks find no room.
        AllocationsFail outOfMemory(1024);
        switch (how) {
        case WholeText::Load:
            model.ReplaceAll(std::move(text), breaks);
            break;
        case WholeText::ReadAgain:
            QVERIFY(model.ReplaceAllAsStep(std::move(text), breaks));
            break;
        case WholeText::ReplaceAll:
            model.ApplyReplacements(std::move(text), nullptr, 0, breaks);
            break;
        }
    }
    QCOMPARE(reported, 1);
    QCOMPARE(model.Size(), Blocks * 64 * 1024);
    QVERIFY(!model.Lines().Built());
    QCOMPARE(model.LineCount(), Blocks * 64 + 1);
    QCOMPARE(model.StartOfLine(Blocks * 64), model.Size());
    if (how != WholeText::Load) {
        // The text before comes back with its own index.
        model.Undo();
        QCOMPARE(model.Text(), QByteArray("before\r\n"));
        QVERIFY(model.Lines().Built());
        QCOMPARE(model.LineCount(), 2);
    }
}

QTEST_GUILESS_MAIN(TestMemoAllocationFailure)
#include "tst_memoallocationfailure.moc"
