#include "platform/core/files/TextFile.h"
#include "platform/core/find/FindMatcher.h"
#include "platform/core/find/ReplaceAllPass.h"
#include "platform/core/memo/MemoLineIndex.h"
#include "platform/core/memo/MemoModel.h"
#include "platform/core/text/CodePage.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

/** Lines by number, kept through every kind of edit, against a plain count of the text's breaks. */
class TestMemoLineIndex : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void countsBreaks_data();
    void countsBreaks();
    void findsLines_data();
    void findsLines();
    void followsEdits();
    void isBuiltOnlyWhenAsked();
    void comesWithTheLoad_data();
    void comesWithTheLoad();
    void comesWithAFileReadAgain();
    void comesWithReplaceAllAndSwapsWithItsText_data();
    void comesWithReplaceAllAndSwapsWithItsText();

private:
    /** The text of a file of these bytes as TextFile::load reads it, with the breaks it counted. */
    QByteArray load(const QByteArray &bytes, LineBreakCounts &breaks);

    QTemporaryDir dir_;
};

namespace {

/** Every line's start, counted the plain way. */
QList<qsizetype> lineStarts(const QByteArray &text)
{
    QList<qsizetype> starts{0};
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '\r' && text[i + 1] == '\n')
            starts.append(i + 2);
    }
    return starts;
}

void compareWithText(const MemoModel &model)
{
    const QByteArray text = model.Text();
    const QList<qsizetype> starts = lineStarts(text);
    QCOMPARE(model.LineCount(), starts.size());
    for (qsizetype line = 0; line < starts.size(); ++line)
        QCOMPARE(model.StartOfLine(line), starts[line]);
    QCOMPARE(model.StartOfLine(starts.size() + 5), starts.back());
    // Positions: every line's start and end, the middle of its break, and a few in between.
    for (qsizetype line = 0; line < starts.size(); ++line) {
        const qsizetype start = starts[line];
        const qsizetype end = line + 1 < starts.size() ? starts[line + 1] - 2 : text.size();
        for (const qsizetype position : {start, (start + end) / 2, end})
            QCOMPARE(model.LineOf(position), line);
        if (line + 1 < starts.size())
            QCOMPARE(model.LineOf(end + 1), line); // between CR and LF
    }
}

QByteArray linesOf(int count, int length)
{
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += "\r\n";
        text += QByteArray(length + i % 7, char('a' + i % 26));
    }
    return text;
}

} // namespace

void TestMemoLineIndex::countsBreaks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("none") << QByteArray("abc");
    QTest::newRow("short") << QByteArray("a\r\nb\r\n");
    QTest::newRow("over 255 rounds of 16") << QByteArray(16 * 300 + 7, '\r');
    QTest::newRow("mixed") << linesOf(500, 3);
}

void TestMemoLineIndex::countsBreaks()
{
    QFETCH(QByteArray, bytes);
    for (qsizetype offset = 0; offset < 17 && offset <= bytes.size(); ++offset)
        QCOMPARE(MemoLineIndex::CountBreaks(bytes.constData() + offset, bytes.size() - offset),
                 qsizetype(bytes.mid(offset).count('\r')));
}

void TestMemoLineIndex::findsLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one line") << QByteArray("abc");
    QTest::newRow("a last empty line") << QByteArray("a\r\nb\r\n");
    QTest::newRow("only breaks") << QByteArray("\r\n\r\n\r\n");
    QTest::newRow("many blocks of short lines") << linesOf(60000, 4);
    QTest::newRow("one long line in many blocks") << QByteArray(300 * 1024, 'x') + "\r\nend";
    // A break split between two blocks: its CR the last byte of one.
    QTest::newRow("break on a block's edge") << QByteArray(64 * 1024 - 1, 'x') + "\r\n" + QByteArray(10, 'y');
}

void TestMemoLineIndex::findsLines()
{
    QFETCH(QByteArray, text);
    MemoModel model;
    model.ReplaceAll(QByteArray(text));
    compareWithText(model);
}

void TestMemoLineIndex::followsEdits()
{
    MemoModel model;
    model.ReplaceAll(linesOf(20000, 5));
    QCOMPARE(model.LineCount(), 20000); // built now, kept from here on
    QRandomGenerator random(20240601);
    const QByteArray inserts[] = {"k", "\r\n", "ab\r\ncd\r\n", linesOf(3000, 9), QByteArray(200 * 1024, 'z')};
    for (int step = 0; step < 300; ++step) {
        const qsizetype size = model.Size();
        const qsizetype position = random.bounded(size + 1);
        const int kind = random.bounded(10);
        if (kind < 4) {
            model.Replace(position, 0, inserts[random.bounded(3)], MemoModel::EditKind::Typing);
        } else if (kind < 7) {
            model.Replace(position, std::min<qsizetype>(size - position, random.bounded(8)), QByteArray(),
                          MemoModel::EditKind::Deleting);
        } else if (kind == 7) {
            // Larger than a block: blocks are counted again, some split.
            model.Replace(position, std::min<qsizetype>(size - position, random.bounded(200000)),
                          inserts[3 + random.bounded(2)], MemoModel::EditKind::Block);
        } else if (kind == 8 && model.CanUndo()) {
            model.Undo();
        } else if (model.CanRedo()) {
            model.Redo();
        }
        if (step % 25 == 0)
            compareWithText(model);
    }
    compareWithText(model);
}

void TestMemoLineIndex::isBuiltOnlyWhenAsked()
{
    MemoModel model;
    model.ReplaceAll(linesOf(1000, 5));
    model.Replace(10, 0, "\r\n", MemoModel::EditKind::Typing);
    QVERIFY(!model.Lines().Built());
    QCOMPARE(model.LineCount(), 1001);
    QVERIFY(model.Lines().Built());
    // A whole new text drops it.
    model.ReplaceAll(QByteArray("a\r\nb"));
    QVERIFY(!model.Lines().Built());
    QCOMPARE(model.LineCount(), 2);
}

QByteArray TestMemoLineIndex::load(const QByteArray &bytes, LineBreakCounts &breaks)
{
    const QString name = dir_.filePath(QStringLiteral("lines.txt"));
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(name));
    file.close();
    return TextFile::load(name, MemoModel::Capacity, TextFile::ReadHooks(), breaks);
}

void TestMemoLineIndex::comesWithTheLoad_data()
{
    QTest::addColumn<QByteArray>("bytes");
    constexpr qsizetype Block = 64 * 1024;
    QByteArray mixed;
    QRandomGenerator random(1251);
    const char pieces[] = {'a', 'b', ' ', '\r', '\n'};
    for (int i = 0; i < 300000; ++i)
        mixed += pieces[random.bounded(int(sizeof pieces))];
    const QByteArray lfLines = QByteArray(linesOf(30000, 4)).replace("\r\n", "\n");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("no break") << QByteArray("abc");
    QTest::newRow("no break, in many blocks") << QByteArray(3 * Block + 5, 'x');
    QTest::newRow("CR LF") << linesOf(30000, 4);
    QTest::newRow("lone LF") << lfLines;
    QTest::newRow("lone CR") << QByteArray(lfLines).replace('\n', '\r');
    QTest::newRow("mixed") << mixed;
    QTest::newRow("a CR LF last") << QByteArray("ab\r\ncd\r\n");
    QTest::newRow("a lone CR last") << QByteArray("ab\r\ncd\r");
    QTest::newRow("a lone LF last") << QByteArray("ab\ncd\n");
    QTest::newRow("only breaks") << QByteArray("\n\r\r\n\n\r");
    // A CR LF split between two blocks: of the bytes and of the text alike, of the text alone
    // (ten lone LFs before it grow it by ten), and of the bytes alone.
    QTest::newRow("CR LF on the edge of a block") << QByteArray(Block - 1, 'x') + "\r\n" + QByteArray(10, 'y');
    QTest::newRow("CR LF on the edge of a block of the text")
        << QByteArray("a\n").repeated(10) + QByteArray(Block - 1 - 30, 'x') + "\r\n" + "y";
    QTest::newRow("CR LF on the edge of a block of the bytes")
        << QByteArray("a\n").repeated(10) + QByteArray(Block - 1 - 20, 'x') + "\r\n" + "y";
    QTest::newRow("a lone LF grown onto the edge of a block")
        << QByteArray("a\n").repeated(10) + QByteArray(Block - 1 - 30, 'x') + "\n" + "y";
    QTest::newRow("a text of whole blocks, its break last") << QByteArray(2 * Block - 2, 'x') + "\r\n";
    QTest::newRow("a text of whole blocks, grown to them") << QByteArray(2 * Block - 2, 'x') + "\n";
    QTest::newRow("cut at a NUL") << linesOf(30000, 4) + QByteArray(1, '\0') + "more\r\nlines";
    QTest::newRow("cut at a NUL first") << QByteArray(1, '\0') + "a\r\nb";
}

void TestMemoLineIndex::comesWithTheLoad()
{
    QFETCH(QByteArray, bytes);
    LineBreakCounts breaks;
    const QByteArray text = load(bytes, breaks);
    QCOMPARE(text, TextFile::normalizeLineBreaks(bytes));
    // The load's counts are those of the text it gives, block for block.
    QCOMPARE(breaks.textSize, text.size());
    QCOMPARE(qsizetype(breaks.perBlock.size()), LineBreakCounts::BlocksOf(text.size()));
    for (size_t block = 0; block < breaks.perBlock.size(); ++block)
        QCOMPARE(qsizetype(breaks.perBlock[block]),
                 qsizetype(text.mid(qsizetype(block) * LineBreakCounts::BlockSize, LineBreakCounts::BlockSize).count('\r')));
    // Counted afresh in the text (as the start-up restore counts what it rebuilt), they are the same.
    const LineBreakCounts counted = MemoLineIndex::CountsOf(text);
    QCOMPARE(counted.textSize, breaks.textSize);
    QVERIFY(counted.perBlock == breaks.perBlock);

    // The text area takes the text cut at a NUL: counts of the whole text no longer fit it.
    const QByteArray cut = TextFile::cutAtNul(text);
    MemoModel model;
    model.ReplaceAll(QByteArray(cut), breaks);
    QCOMPARE(model.Lines().Built(), cut.size() == text.size());
    compareWithText(model);

    // Kept from there by edits: within a block, across the edge of one, a block's worth.
    const qsizetype edge = std::min<qsizetype>(LineBreakCounts::BlockSize, model.Size());
    model.Replace(edge, 0, "\r\n", MemoModel::EditKind::Typing);
    model.Replace(model.Size(), 0, "k\r\n", MemoModel::EditKind::Typing);
    model.Replace(edge / 2, std::min<qsizetype>(model.Size() - edge / 2, 200), "a\r\nb", MemoModel::EditKind::Block);
    model.Replace(0, 0, linesOf(9000, 5), MemoModel::EditKind::Block);
    QVERIFY(model.Lines().Built());
    compareWithText(model);
    model.Undo();
    compareWithText(model);
}

void TestMemoLineIndex::comesWithAFileReadAgain()
{
    MemoModel model;
    model.ReplaceAll(linesOf(5000, 3));
    LineBreakCounts breaks;
    QVERIFY(model.ReplaceAllAsStep(load(QByteArray(linesOf(40000, 2)).replace("\r\n", "\n"), breaks), breaks));
    QVERIFY(model.Lines().Built());
    compareWithText(model);
    // Its undo gives the text before back with its index, which was never made.
    model.Undo();
    QVERIFY(!model.Lines().Built());
    compareWithText(model);
    model.Redo();
    QVERIFY(model.Lines().Built());
    compareWithText(model);
    // Made by the question just before, the index of the text before comes back with it.
    model.Undo();
    QVERIFY(model.Lines().Built());
    compareWithText(model);
    // Counts of another text are left unused.
    model.ReplaceAll(linesOf(100, 3), breaks);
    QVERIFY(!model.Lines().Built());
    compareWithText(model);
}

void TestMemoLineIndex::comesWithReplaceAllAndSwapsWithItsText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QByteArray>("replacement");
    constexpr qsizetype Block = LineBreakCounts::BlockSize;
    const QByteArray dom = CodePage::encode(QStringLiteral("дом"));
    // Lines of 150 to 250 bytes over four blocks, "дом" in each.
    QByteArray lines;
    for (int i = 0; lines.size() < 4 * Block; ++i)
        lines += QByteArray(150 + i * 37 % 100, char('a' + i % 26)) + dom + "\r\n";

    QTest::newRow("growing") << lines << QStringLiteral("дом") << CodePage::encode(QStringLiteral("домик"));
    QTest::newRow("shrinking") << lines << QStringLiteral("дом") << QByteArray("d");
    QTest::newRow("removing line breaks") << lines << QStringLiteral("\r\n") << QByteArray();
    QTest::newRow("adding line breaks") << lines << QStringLiteral("дом") << QByteArray("\r\n\r\n");
    QTest::newRow("a block's worth each") << QByteArray("a") + dom + QByteArray(Block, 'y') + dom + "b"
                                          << QStringLiteral("дом") << linesOf(300, 220);
    QTest::newRow("to nothing") << dom << QStringLiteral("дом") << QByteArray();
    // Exactly two blocks after it, a break last; a break moved onto a block's edge (its CR the last byte of one).
    QTest::newRow("to whole blocks") << QByteArray(2 * Block - 5, 'x') + dom + "\r\n" << QStringLiteral("дом")
                                     << QByteArray();
    QTest::newRow("a break onto a block's edge") << QByteArray(Block - 3, 'x') + dom + "\r\n" + QByteArray(10, 'y')
                                                 << QStringLiteral("дом") << QByteArray("do");
    QTest::newRow("a break off a block's edge") << QByteArray(Block - 4, 'x') + dom + "\r\n" + QByteArray(10, 'y')
                                                << QStringLiteral("дом") << QByteArray("d");
}

void TestMemoLineIndex::comesWithReplaceAllAndSwapsWithItsText()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, pattern);
    QFETCH(QByteArray, replacement);
    MemoModel model;
    model.ReplaceAll(QByteArray(text));
    QCOMPARE(model.LineCount(), lineStarts(text).size());
    // Keys in one place: the index holds their counts aside, as yet outside its tree.
    const qsizetype typedAt = std::min<qsizetype>(text.size(), 3 * LineBreakCounts::BlockSize + 10);
    for (const char *key : {"k", "\r\n", "k"})
        model.Replace(typedAt, 0, key, MemoModel::EditKind::Typing);
    const QByteArray typed = model.Text();

    FindMatcher matcher{FindPattern(pattern, FindOptions())};
    ReplaceAllPass pass = ReplaceAllPass::Run(model.Buffer(), matcher, replacement, model.Caret(), MemoModel::Capacity);
    QCOMPARE(pass.outcome, ReplaceAllPass::Outcome::Done);
    QVERIFY(pass.replacements->Count() > 0);
    const QByteArray after = pass.text;
    QCOMPARE(qsizetype(pass.breaks.perBlock.size()), LineBreakCounts::BlocksOf(after.size()));
    for (size_t block = 0; block < pass.breaks.perBlock.size(); ++block)
        QCOMPARE(qsizetype(pass.breaks.perBlock[block]),
                 qsizetype(after.mid(qsizetype(block) * LineBreakCounts::BlockSize, LineBreakCounts::BlockSize).count('\r')));
    model.ApplyReplacements(std::move(pass.text), pass.replacements, pass.caret, pass.breaks);
    QVERIFY(model.Lines().Built());
    compareWithText(model);

    // Keys in the result, then back to the text before: its index comes back with it, the keys held aside included.
    const qsizetype typedAfter = model.Size() / 2;
    model.SetCaret(typedAfter);
    for (const char *key : {"\r\n", "z"})
        model.Replace(model.Caret(), 0, key, MemoModel::EditKind::Typing);
    model.Undo();
    QCOMPARE(model.Text(), after);
    model.Undo();
    QCOMPARE(model.Text(), typed);
    QVERIFY(model.Lines().Built());
    compareWithText(model);
    // Forth again, with the index of the result as the undo of its keys left it.
    model.Redo();
    QCOMPARE(model.Text(), after);
    QVERIFY(model.Lines().Built());
    compareWithText(model);
    model.Redo();
    compareWithText(model);
    // Back, and an edit there drops the way forth.
    model.Undo();
    model.Undo();
    model.Replace(0, 0, "\r\n", MemoModel::EditKind::Typing);
    QVERIFY(!model.CanRedo());
    QVERIFY(model.Lines().Built());
    compareWithText(model);
}

QTEST_GUILESS_MAIN(TestMemoLineIndex)
#include "tst_memolineindex.moc"
