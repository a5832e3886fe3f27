#include "platform/core/memo/MemoLineIndex.h"
#include "platform/core/memo/MemoModel.h"

#include <QRandomGenerator>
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

QTEST_GUILESS_MAIN(TestMemoLineIndex)
#include "tst_memolineindex.moc"
