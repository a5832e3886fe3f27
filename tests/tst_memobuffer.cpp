#include "platform/core/memo/MemoBuffer.h"

#include <QRandomGenerator>
#include "support/GapBuffer.h"

#include <QTest>

/** The gap buffer against a plain QByteArray: edits, reads, searches, storage taken over. */
class TestMemoBuffer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wholeTextOutlivesLaterEdits();
    void linesEndAtTheirCr_data();
    void linesEndAtTheirCr();
    void edits_data();
    void edits();
    void searchesBothSides_data();
    void searchesBothSides();
    void largeInsertionsGrowTheGap();
    void randomEditsMatchAPlainArray();
};

namespace {

QByteArray contentOf(const MemoBuffer &buffer)
{
    // Left uninitialized because Read() is expected to fill all Size() bytes. This copies the text
    // out without going through Bytes(), so the two ways of reading can be checked separately.
    QByteArray out(buffer.Size(), Qt::Uninitialized);
    buffer.Read(0, buffer.Size(), out.data());
    return out;
}

} // namespace

void TestMemoBuffer::wholeTextOutlivesLaterEdits()
{
    MemoBuffer buffer = GapBuffer::withGapAt("abcdef", 2);
    buffer.Insert(3, "XY", 2);
    const QByteArray saved = buffer.Bytes();
    QCOMPARE(saved, QByteArray("abcXYdef"));
    QCOMPARE(saved.constData()[saved.size()], '\0');
    QVERIFY(buffer.Equals(saved));

    // An edit afterwards leaves what was handed out as it was.
    buffer.Insert(0, "1", 1);
    buffer.Remove(4, 2);
    QCOMPARE(saved, QByteArray("abcXYdef"));
    QCOMPARE(contentOf(buffer), QByteArray("1abcdef"));
    QVERIFY(!buffer.Equals(saved));
    QVERIFY(buffer.Equals("1abcdef"));
    QVERIFY(!buffer.Equals("1abcdeF"));
    QCOMPARE(MemoBuffer().Bytes(), QByteArray());
}

void TestMemoBuffer::linesEndAtTheirCr_data()
{
    QTest::addColumn<qsizetype>("position");
    QTest::addColumn<qsizetype>("reach");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<qsizetype>("end");

    // "ab" CR LF "cd" CR LF CR LF "ef": bytes 0-1, 4-5, an empty line at 8, 10-11.
    // reach: how far from position a start or an end is looked for, -1 for the whole text.
    QTest::newRow("first line") << qsizetype(1) << qsizetype(-1) << qsizetype(0) << qsizetype(2);
    QTest::newRow("at a line's CR") << qsizetype(2) << qsizetype(-1) << qsizetype(0) << qsizetype(2);
    QTest::newRow("inside a break: the line before") << qsizetype(3) << qsizetype(-1) << qsizetype(0) << qsizetype(2);
    QTest::newRow("a line's start") << qsizetype(4) << qsizetype(-1) << qsizetype(4) << qsizetype(6);
    QTest::newRow("an empty line") << qsizetype(8) << qsizetype(-1) << qsizetype(8) << qsizetype(8);
    QTest::newRow("inside the empty line's break") << qsizetype(9) << qsizetype(-1) << qsizetype(8) << qsizetype(8);
    QTest::newRow("the last line ends with the text") << qsizetype(12) << qsizetype(-1) << qsizetype(10) << qsizetype(12);
    QTest::newRow("no reach") << qsizetype(5) << qsizetype(0) << qsizetype(5) << qsizetype(5);
    QTest::newRow("a reach past the line changes nothing") << qsizetype(5) << qsizetype(5) << qsizetype(4)
                                                           << qsizetype(6);
    QTest::newRow("a reach into a break starts past it") << qsizetype(5) << qsizetype(2) << qsizetype(4)
                                                          << qsizetype(6);
}

void TestMemoBuffer::linesEndAtTheirCr()
{
    QFETCH(qsizetype, position);
    QFETCH(qsizetype, reach);
    QFETCH(qsizetype, start);
    QFETCH(qsizetype, end);

    const QByteArray text("ab\r\ncd\r\n\r\nef");
    // Wherever the gap is, even inside the break.
    for (qsizetype gapAt : {qsizetype(0), qsizetype(3), qsizetype(9), text.size()}) {
        const MemoBuffer buffer = GapBuffer::withGapAt(text, gapAt);
        if (reach < 0) {
            QCOMPARE(buffer.LineStart(position), start);
            QCOMPARE(buffer.LineEnd(position), end);
        } else {
            QCOMPARE(buffer.LineStart(position, position - reach), start);
            QCOMPARE(buffer.LineEnd(position, position + reach), end);
        }
        QCOMPARE(buffer.InsideBreak(position), text.mid(position - 1, 2) == "\r\n");
        if (reach < 0)
            QCOMPARE(buffer.PastBreak(end), end == text.size() ? end : end + 2);
    }
}

// Qt Test runs edits() once per row. Each row removes first and inserts second at the same
// position, so a replacement is both at once: "a123b" loses three bytes at 1 to become "ab", then
// gains "XY" to become "aXYb".
void TestMemoBuffer::edits_data()
{
    QTest::addColumn<QByteArray>("initial");
    QTest::addColumn<qsizetype>("position");
    QTest::addColumn<qsizetype>("removed");
    QTest::addColumn<QByteArray>("inserted");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("insert into empty") << QByteArray() << qsizetype(0) << qsizetype(0) << QByteArray("abc") << QByteArray("abc");
    QTest::newRow("insert at start") << QByteArray("world") << qsizetype(0) << qsizetype(0) << QByteArray("hello ") << QByteArray("hello world");
    QTest::newRow("insert at end") << QByteArray("hello") << qsizetype(5) << qsizetype(0) << QByteArray("!") << QByteArray("hello!");
    QTest::newRow("insert inside") << QByteArray("ac") << qsizetype(1) << qsizetype(0) << QByteArray("b") << QByteArray("abc");
    QTest::newRow("remove at start") << QByteArray("abc") << qsizetype(0) << qsizetype(1) << QByteArray() << QByteArray("bc");
    QTest::newRow("remove at end") << QByteArray("abc") << qsizetype(2) << qsizetype(1) << QByteArray() << QByteArray("ab");
    QTest::newRow("remove everything") << QByteArray("abc") << qsizetype(0) << qsizetype(3) << QByteArray() << QByteArray();
    QTest::newRow("replace inside") << QByteArray("a123b") << qsizetype(1) << qsizetype(3) << QByteArray("XY") << QByteArray("aXYb");
    // The explicit sizes are needed because a QByteArray built from a bare literal would stop at
    // the first NUL.
    QTest::newRow("NUL and high bytes are bytes") << QByteArray("a\xff") << qsizetype(1) << qsizetype(0) << QByteArray("\0\x80", 2) << QByteArray("a\0\x80\xff", 4);
}

void TestMemoBuffer::edits()
{
    QFETCH(QByteArray, initial);
    QFETCH(qsizetype, position);
    QFETCH(qsizetype, removed);
    QFETCH(QByteArray, inserted);
    QFETCH(QByteArray, expected);

    // The same edit with the gap before, at and after it.
    for (qsizetype gapAt : {qsizetype(0), position, initial.size()}) {
        MemoBuffer buffer = GapBuffer::withGapAt(initial, gapAt);
        buffer.Remove(position, removed);
        buffer.Insert(position, inserted);
        QCOMPARE(buffer.Size(), expected.size());
        QCOMPARE(contentOf(buffer), expected);
        QCOMPARE(buffer.Bytes(), expected);
        for (qsizetype i = 0; i < expected.size(); ++i)
            QCOMPARE(buffer.At(i), expected.at(i));
    }
}

// Ranges are half open, and a "to" of -1 stands for the end of the text. In "range after the gap",
// 3 to 8 finds only the LF at 5, since the one at 8 is just outside; -1 as a result means no hit.
void TestMemoBuffer::searchesBothSides_data()
{
    QTest::addColumn<qsizetype>("gapAt");
    QTest::addColumn<qsizetype>("from");
    QTest::addColumn<qsizetype>("to");
    QTest::addColumn<qsizetype>("first");
    QTest::addColumn<qsizetype>("last");

    // Text "ab\ncd\nef\n": LFs at 2, 5, 8.
    QTest::newRow("whole text, gap in the middle") << qsizetype(4) << qsizetype(0) << qsizetype(-1) << qsizetype(2) << qsizetype(8);
    QTest::newRow("whole text, gap at the start") << qsizetype(0) << qsizetype(0) << qsizetype(-1) << qsizetype(2) << qsizetype(8);
    QTest::newRow("whole text, gap at the end") << qsizetype(9) << qsizetype(0) << qsizetype(-1) << qsizetype(2) << qsizetype(8);
    QTest::newRow("range after the gap") << qsizetype(1) << qsizetype(3) << qsizetype(8) << qsizetype(5) << qsizetype(5);
    QTest::newRow("range before the gap") << qsizetype(8) << qsizetype(0) << qsizetype(6) << qsizetype(2) << qsizetype(5);
    QTest::newRow("range across the gap, hit only before") << qsizetype(4) << qsizetype(1) << qsizetype(5) << qsizetype(2) << qsizetype(2);
    QTest::newRow("range across the gap, hit only after") << qsizetype(3) << qsizetype(3) << qsizetype(6) << qsizetype(5) << qsizetype(5);
    QTest::newRow("gap right after the hit") << qsizetype(3) << qsizetype(0) << qsizetype(3) << qsizetype(2) << qsizetype(2);
    QTest::newRow("no hit") << qsizetype(4) << qsizetype(3) << qsizetype(5) << qsizetype(-1) << qsizetype(-1);
    QTest::newRow("empty range") << qsizetype(4) << qsizetype(5) << qsizetype(5) << qsizetype(-1) << qsizetype(-1);
}

void TestMemoBuffer::searchesBothSides()
{
    QFETCH(qsizetype, gapAt);
    QFETCH(qsizetype, from);
    QFETCH(qsizetype, to);
    QFETCH(qsizetype, first);
    QFETCH(qsizetype, last);

    const MemoBuffer buffer = GapBuffer::withGapAt("ab\ncd\nef\n", gapAt);
    QCOMPARE(buffer.IndexOf('\n', from, to), first);
    QCOMPARE(buffer.LastIndexOf('\n', to < 0 ? buffer.Size() : to, from), last);
}

void TestMemoBuffer::largeInsertionsGrowTheGap()
{
    MemoBuffer buffer(QByteArray(300 * 1024, 'a'));
    QByteArray reference(300 * 1024, 'a');
    const QByteArray block(200 * 1024, 'b');
    // Each position must lie within the text as it has grown so far: the last one, 400 KiB, is
    // past the original 300 KiB but inside the 700 KiB reached by then. The final size is 900 KiB.
    for (qsizetype position : {qsizetype(0), qsizetype(1000), qsizetype(400 * 1024)}) {
        buffer.Insert(position, block);
        reference.insert(position, block);
    }
    QCOMPARE(buffer.Size(), reference.size());
    QVERIFY(buffer.Equals(reference));
    QCOMPARE(buffer.Mid(999, 3), reference.mid(999, 3));
}

void TestMemoBuffer::randomEditsMatchAPlainArray()
{
    QRandomGenerator random(20261218);
    QByteArray reference("line one\nline two\n");
    MemoBuffer buffer{QByteArray(reference)};
    for (int step = 0; step < 3000; ++step) {
        const qsizetype position = random.bounded(int(reference.size()) + 1);
        const int kind = random.bounded(4);
        const qsizetype length = random.bounded(int(reference.size() - position) + 1) / 4;
        QByteArray piece(random.bounded(1, 12), Qt::Uninitialized);
        for (char &byte : piece)
            byte = "ab \n\xe0"[random.bounded(5)];
        if (kind == 0) {
            buffer.Remove(position, length);
            reference.remove(position, length);
        } else if (kind == 1) {
            buffer.Replace(position, length, piece);
            reference.replace(position, length, piece);
        } else {
            buffer.Insert(position, piece);
            reference.insert(position, piece);
        }
        QCOMPARE(buffer.Size(), reference.size());
        const qsizetype from = random.bounded(int(reference.size()) + 1);
        QCOMPARE(buffer.IndexOf('\n', from), reference.indexOf('\n', from));
        QCOMPARE(buffer.LastIndexOf('\n', from), from == 0 ? -1 : reference.lastIndexOf('\n', from - 1));
        const qsizetype readLength = random.bounded(int(reference.size() - from) + 1);
        QCOMPARE(buffer.Mid(from, readLength), reference.mid(from, readLength));
        QByteArray pieces;
        for (const QByteArrayView piece : buffer.PiecesOf(from, readLength))
            pieces += piece;
        QCOMPARE(pieces, reference.mid(from, readLength));
    }
    QCOMPARE(buffer.Bytes(), reference);
}

// Provides a main() with a QCoreApplication, so no display is needed. The .moc include has to
// follow because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestMemoBuffer)
#include "tst_memobuffer.moc"
