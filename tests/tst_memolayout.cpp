#include "platform/core/memo/MemoBuffer.h"
#include "platform/core/memo/MemoLayout.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// One pixel in the units of the advance table, so that the tests can write widths in pixels.
constexpr qint32 Px = MemoAdvances::Unit;

MemoBuffer bufferOf(QByteArray bytes)
{
    return MemoBuffer(std::move(bytes));
}

/** Every row of the text, first to last, walking forward. */
std::vector<MemoRow> rowsForward(const MemoLayout &layout)
{
    // Even an empty text has one row, so the list is never empty. NextRow writes into a separate
    // variable because rows.back() refers into the vector, which push_back may move.
    std::vector<MemoRow> rows{layout.RowAt(0)};
    MemoRow next;
    while (layout.NextRow(rows.back(), next))
        rows.push_back(next);
    return rows;
}

/** Every row of the text, last to first, walking backward; returned first to last. */
std::vector<MemoRow> rowsBackward(const MemoLayout &layout, qsizetype size)
{
    // The text's size is a valid position and lies on the last row, where the walk back begins.
    std::vector<MemoRow> rows{layout.RowAt(size)};
    MemoRow previous;
    while (layout.PreviousRow(rows.back(), previous))
        rows.push_back(previous);
    std::reverse(rows.begin(), rows.end());
    return rows;
}

// A row's text leaves out its CR LF but keeps the spaces that hang past the edge.
QByteArrayList rowTexts(const MemoBuffer &text, const std::vector<MemoRow> &rows)
{
    QByteArrayList texts;
    for (const MemoRow &row : rows)
        texts.append(text.Mid(row.start, row.end - row.start));
    return texts;
}

/** Random words of letters split by runs of spaces, or (spaceless) one run of letters. */
QByteArray words(QRandomGenerator &random, qsizetype length, bool spaces)
{
    // About one pick in six is a space, and a quarter of those are three spaces at once. The text
    // never begins with a space and holds no tab or line break.
    QByteArray bytes;
    bytes.reserve(length);
    while (bytes.size() < length) {
        if (spaces && !bytes.isEmpty() && random.bounded(6) == 0)
            bytes.append(random.bounded(4) == 0 ? "   " : " ");
        else
            bytes.append(char('a' + random.bounded(26)));
    }
    // A triple space can overshoot: with 299 of 300 bytes filled it makes 302, and the cut brings
    // it back to 300.
    bytes.truncate(length);
    return bytes;
}

/**
 * The wrap rule written plainly for the tests, with nothing of the
 * layout's: per logical line, each row takes the bytes that fit; when the
 * next one does not, the row ends after the last space that fits (a run of
 * spaces at the edge hangs past it whole), else before that byte, and holds
 * at least one byte.
 */
std::vector<MemoRow> slowRows(const QByteArray &text, qint64 width, const MemoAdvances &advances)
{
    std::vector<MemoRow> rows;
    qsizetype lineStart = 0;
    for (;;) {
        const qsizetype cr = text.indexOf('\r', lineStart);
        const qsizetype lineEnd = cr < 0 ? text.size() : cr;
        qsizetype start = lineStart;
        do {
            qint64 x = 0;
            qsizetype fit = start;
            while (fit < lineEnd) {
                const qint64 advance = advances.AdvanceAt(static_cast<unsigned char>(text[fit]), x);
                if (x + advance > width)
                    break;
                x += advance;
                ++fit;
            }
            qsizetype end = fit;
            if (fit < lineEnd && text[fit] == ' ') {
                while (end < lineEnd && text[end] == ' ')
                    ++end;
            } else if (fit < lineEnd) {
                qsizetype space = fit - 1;
                while (space >= start && text[space] != ' ')
                    --space;
                end = space >= start ? space + 1 : std::max(fit, start + 1);
            }
            rows.push_back(MemoRow{start, end, lineStart, lineEnd});
            start = end;
        } while (start < lineEnd);
        if (lineEnd >= text.size())
            return rows;
        lineStart = lineEnd + 2;
    }
}

/** The row of rows that holds position (the later one at a wrap point). */
MemoRow rowHolding(const std::vector<MemoRow> &rows, qsizetype position)
{
    // A row's end is its own only on the last row of a line. With rows 0 to 5 and 5 to 9 of one
    // line, position 5 goes to the second row and 9 stays on it. A position between CR and LF
    // would fall through to the next line, so callers must not pass one.
    for (const MemoRow &row : rows) {
        if (position < row.end || (row.IsLast() && position <= row.end))
            return row;
    }
    return rows.back();
}

} // namespace

Q_DECLARE_METATYPE(MemoAdvances)

/** The wrap rule, rows over logical lines, the long-line cache after edits, hit-testing and the anchor. */
class TestMemoLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wrapsByTheRule_data();
    void wrapsByTheRule();
    void tabGoesToTheNextStopFromTheRowsLeft();
    void rowAtPicksTheRowEndOnRequest();
    void rowsForwardAndBackwardAgree_data();
    void rowsForwardAndBackwardAgree();
    void rewrapAfterEditsEqualsFreshWrap_data();
    void rewrapAfterEditsEqualsFreshWrap();
    void editCanMoveTheRowTwoAbove();
    void boundariesMapBackFromTheirX();
    void anchorStaysARowStartAcrossWidthAndFontChanges();
    void scrollRowsStopsAtTheEnds();
};

void TestMemoLayout::wrapsByTheRule_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("width"); // in px; every byte 1 px, tab stops every 4 px
    QTest::addColumn<QByteArrayList>("rows");

    QTest::newRow("empty text") << QByteArray() << 5 << QByteArrayList{""};
    QTest::newRow("fits") << QByteArray("abc") << 5 << QByteArrayList{"abc"};
    QTest::newRow("exactly full") << QByteArray("abcde") << 5 << QByteArrayList{"abcde"};
    QTest::newRow("one over") << QByteArray("abcdef") << 5 << QByteArrayList{"abcde", "f"};
    // "ab c" fits in 4 px but "d" does not, so the row goes back to just after the space and "cd "
    // starts the next one.
    QTest::newRow("after the last run of spaces that fits")
        << QByteArray("ab cd ef") << 4 << QByteArrayList{"ab ", "cd ", "ef"};
    QTest::newRow("spaces that fit exactly") << QByteArray("ab cd ef") << 6 << QByteArrayList{"ab cd ", "ef"};
    // The word fills the 5 px, and all four spaces stay on its row instead of starting the next
    // one.
    QTest::newRow("spaces hang past the edge")
        << QByteArray("abcde    fg") << 5 << QByteArrayList{"abcde    ", "fg"};
    QTest::newRow("trailing spaces hang on the last row") << QByteArray("abc      ") << 5 << QByteArrayList{"abc      "};
    QTest::newRow("word longer than the line")
        << QByteArray("abcdefghij kl") << 4 << QByteArrayList{"abcd", "efgh", "ij ", "kl"};
    QTest::newRow("long word after a short one")
        << QByteArray("ab cdefghij") << 4 << QByteArrayList{"ab ", "cdef", "ghij"};
    // The three spaces and "a" fit, but the word does not, so the break falls after the spaces
    // even though nothing else is on that row.
    QTest::newRow("leading spaces stay on their own row")
        << QByteArray("   abcdef") << 4 << QByteArrayList{"   ", "abcd", "ef"};
    QTest::newRow("tab within the row") << QByteArray("a\tb") << 5 << QByteArrayList{"a\tb"};
    // The tab begins at 5 px and would reach the stop at 8, past the 6 px edge. On the next row it
    // begins at 0 and ends at 4.
    QTest::newRow("tab that does not fit moves down")
        << QByteArray("abcde\tf") << 6 << QByteArrayList{"abcde", "\tf"};
    // The tab takes "abc" from 3 to 4 px, then "de" fills the row to 6. With no space to go back
    // to, the row is cut inside the word.
    QTest::newRow("tab is no break opportunity")
        << QByteArray("abc\tdefgh") << 6 << QByteArrayList{"abc\tde", "fgh"};
    QTest::newRow("control bytes are characters")
        << QByteArray("\x01\x02\x1f \x7f\x98") << 4 << QByteArrayList{"\x01\x02\x1f ", "\x7f\x98"};
    QTest::newRow("soft hyphen is no break opportunity")
        << QByteArray("ab\xad" "cdef") << 4 << QByteArrayList{"ab\xad" "c", "def"};
    // Four characters fill the first row and "d ef" fills the second exactly; a break after the
    // 0xA0 byte would have given "ab" its own row.
    QTest::newRow("no-break space is no space")
        << QByteArray("ab\xa0" "cd ef") << 4 << QByteArrayList{"ab\xa0" "c", "d ef"};
    QTest::newRow("CR LF at the edge") << QByteArray("abcde\r\nfg") << 5 << QByteArrayList{"abcde", "fg"};
    QTest::newRow("CR LF after hanging spaces")
        << QByteArray("abcde  \r\nfg") << 5 << QByteArrayList{"abcde  ", "fg"};
    // A break at the end of the text opens one more line, which has a single empty row.
    QTest::newRow("CR LF one past the edge")
        << QByteArray("abcdef\r\n") << 5 << QByteArrayList{"abcde", "f", ""};
    QTest::newRow("empty lines") << QByteArray("\r\n\r\nab\r\n") << 5 << QByteArrayList{"", "", "ab", ""};
    // A row takes at least one character even if it does not fit, or wrapping could not move on.
    QTest::newRow("narrower than one character") << QByteArray("abc") << 0 << QByteArrayList{"a", "b", "c"};
}

void TestMemoLayout::wrapsByTheRule()
{
    QFETCH(QByteArray, text);
    QFETCH(int, width);
    QFETCH(QByteArrayList, rows);

    MemoBuffer buffer = bufferOf(text);
    MemoLayout layout(buffer);
    layout.SetAdvances(MemoAdvances::Fixed(Px, 4 * Px));
    // A width of 0 in the table stands for half a pixel, less than any of the one-pixel
    // characters.
    layout.SetWidth(width == 0 ? Px / 2 : width * Px);

    const std::vector<MemoRow> forward = rowsForward(layout);
    QCOMPARE(rowTexts(buffer, forward), rows);
    QCOMPARE(rowTexts(buffer, rowsBackward(layout, buffer.Size())), rows);
    for (const MemoRow &row : forward) {
        // A wrap point is the end of one row and the start of the next; without the second
        // argument RowAt must choose the next.
        QCOMPARE(layout.RowAt(row.start), row);
        // An empty row has no byte to break after, so memoNextBreak is asked only about rows with
        // text.
        if (row.start < row.lineEnd)
            QCOMPARE(memoNextBreak(buffer, row.start, row.lineEnd, layout.Width(), layout.Advances()), row.end);
    }

    // The same wherever the buffer's gap splits the text.
    for (qsizetype gap = 0; gap <= buffer.Size(); ++gap) {
        // Inserting a byte and removing it again moves the gap here and leaves the text as it was,
        // which is why the layout is told of a change of 0 bytes.
        buffer.Insert(gap, "#", 1);
        buffer.Remove(gap, 1);
        layout.TextChanged(gap, 0, 0);
        QVERIFY2(rowsForward(layout) == forward, qPrintable(QStringLiteral("gap at %1").arg(gap)));
    }
}

void TestMemoLayout::tabGoesToTheNextStopFromTheRowsLeft()
{
    const MemoAdvances advances = MemoAdvances::Fixed(3 * Px, 8 * Px);
    QCOMPARE(advances.AdvanceAt('\t', 0), 8 * Px);
    QCOMPARE(advances.AdvanceAt('\t', 3 * Px), 5 * Px);
    // A tab that begins exactly on a stop goes on to the next one, so its advance is never zero
    // here.
    QCOMPARE(advances.AdvanceAt('\t', 8 * Px), 8 * Px);
    QCOMPARE(advances.AdvanceAt('\t', 8 * Px + 1), 8 * Px - 1);
    QCOMPARE(advances.AdvanceAt('a', 5 * Px), 3 * Px);

    // A tab on a continuation row is measured from that row's left, not the line's.
    MemoBuffer buffer(QByteArray("abcdefg\tx"));
    MemoLayout layout(buffer);
    layout.SetAdvances(advances);
    // Six letters of 3 px take 18 px and a seventh would need 21, so the second row begins at byte
    // 6 with "g" and the tab.
    layout.SetWidth(20 * Px);
    const MemoRow second = layout.RowAt(7);
    QCOMPARE(second.start, qsizetype(6));
    // The tab goes from 3 px to the stop at 8, and "x" ends at 11. Counted from the line's left it
    // would begin at 21 px and be only 3 px wide.
    QCOMPARE(layout.XOf(second, 8), 8 * Px);
    QCOMPARE(layout.XOf(second, 9), 11 * Px);
}

void TestMemoLayout::rowAtPicksTheRowEndOnRequest()
{
    MemoBuffer buffer(QByteArray("abcd efgh\r\nij"));
    MemoLayout layout(buffer);
    layout.SetAdvances(MemoAdvances::Fixed(Px));
    layout.SetWidth(5 * Px);

    QCOMPARE(layout.RowAt(5).start, qsizetype(5));
    // With true, a position at a wrap point belongs to the row that ends there, as for a caret
    // kept at the right end of a row.
    QCOMPARE(layout.RowAt(5, true).start, qsizetype(0));
    QCOMPARE(layout.RowAt(5, true).end, qsizetype(5));
    // A line's end is its last row's, either way; the byte between CR and LF belongs to it too.
    QCOMPARE(layout.RowAt(9).start, qsizetype(5));
    QCOMPARE(layout.RowAt(9, true).start, qsizetype(5));
    QCOMPARE(layout.RowAt(10).start, qsizetype(5));
    QCOMPARE(layout.RowAt(11).start, qsizetype(11));
    QCOMPARE(layout.RowAt(11).lineStart, qsizetype(11));
    // The flag chooses between rows of one line only: a line's first position does not go back to
    // the line above.
    QCOMPARE(layout.RowAt(11, true).start, qsizetype(11));
    QCOMPARE(layout.RowAt(13).end, qsizetype(13));
}

void TestMemoLayout::rowsForwardAndBackwardAgree_data()
{
    QTest::addColumn<QByteArray>("text");

    QRandomGenerator random(17);
    QTest::newRow("short lines") << (words(random, 300, true) + "\r\n\r\n" + words(random, 90, true) + "\r\n");
    QTest::newRow("long line of words between short ones")
        << (words(random, 50, true) + "\r\n" + words(random, 200000, true) + "\r\n" + words(random, 50, true));
    QTest::newRow("long line without spaces") << words(random, 150000, false);
    QTest::newRow("long lines back to back")
        << (words(random, 70000, true) + "\r\n" + words(random, 70000, false) + "\r\n\r\n");
    QByteArray tabs = words(random, 100000, true);
    for (qsizetype i = 0; i < tabs.size(); i += 1 + random.bounded(40))
        tabs[i] = '\t';
    QTest::newRow("long line with tabs") << tabs;
    // Lines on either side of the length from which a line keeps its rows.
    QByteArray around;
    for (int length = 1900; length < 2300; length += 37)
        around += words(random, length, length % 2 == 0) + "\r\n";
    QTest::newRow("lines around the length that keeps rows") << around;
}

void TestMemoLayout::rowsForwardAndBackwardAgree()
{
    QFETCH(QByteArray, text);

    MemoBuffer buffer = bufferOf(text);
    MemoLayout layout(buffer);
    MemoAdvances advances = MemoAdvances::Fixed(7 * Px, 40 * Px);
    for (int byte = 'a'; byte <= 'z'; ++byte)
        advances.advance[byte] = (3 + byte % 7) * Px + byte % 5;
    layout.SetAdvances(advances);
    layout.SetWidth(500 * Px + 17);

    const std::vector<MemoRow> forward = rowsForward(layout);
    QVERIFY(forward.size() > 1);
    QVERIFY(forward == slowRows(text, layout.Width(), advances));
    QCOMPARE(rowsBackward(layout, buffer.Size()), forward);

    // Every row starts where the previous ended, or on the next line after its CR LF.
    for (std::size_t i = 1; i < forward.size(); ++i) {
        const MemoRow &previous = forward[i - 1];
        QCOMPARE(forward[i].start, previous.IsLast() ? previous.lineEnd + 2 : previous.end);
        QVERIFY(forward[i].start < forward[i].end || forward[i].IsLast());
    }

    QRandomGenerator random(5);
    for (int i = 0; i < 500; ++i) {
        const qsizetype position = random.bounded(int(buffer.Size() + 1));
        if (position > 0 && buffer.At(position - 1) == '\r')
            continue; // between CR and LF
        QCOMPARE(layout.RowAt(position), rowHolding(forward, position));
    }
}

void TestMemoLayout::rewrapAfterEditsEqualsFreshWrap_data()
{
    QTest::addColumn<bool>("spaces");
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("width"); // px, most bytes 6 px wide

    // At 300 px a row holds around 50 bytes of 6 px; at 7000 px it holds around 1166, which is
    // over 1 KiB.
    for (bool spaces : {true, false}) {
        for (const char *where : {"start", "middle", "end", "anywhere"}) {
            const bool everywhere = std::strcmp(where, "anywhere") == 0;
            QTest::addRow("%s, edits %s%s", spaces ? "words" : "no spaces", everywhere ? "" : "at the line's ",
                          everywhere ? "anywhere, line breaks too" : where)
                << spaces << QString::fromLatin1(where) << 300;
        }
        // Rows longer than the spacing of the starts a long line keeps: every one is kept.
        QTest::addRow("%s, rows of 1 KiB, edits at the line's middle", spaces ? "words" : "no spaces")
            << spaces << QStringLiteral("middle") << 7000;
    }
}

void TestMemoLayout::rewrapAfterEditsEqualsFreshWrap()
{
    QFETCH(bool, spaces);
    QFETCH(QString, where);
    QFETCH(int, width);

    QRandomGenerator random(spaces ? 101 : 202);
    const QByteArray first = words(random, 20, true);
    MemoBuffer buffer = bufferOf(first + "\r\n" + words(random, 100000, spaces) + "\r\n" + words(random, 80000, spaces));
    const qsizetype longStart = first.size() + 2;

    MemoAdvances advances = MemoAdvances::Fixed(6 * Px);
    advances.advance['i'] = 2 * Px + 9;
    advances.advance['m'] = 11 * Px;
    MemoLayout layout(buffer);
    layout.SetAdvances(advances);
    layout.SetWidth(width * Px);

    qsizetype typingAt = -1;
    for (int step = 0; step < 160; ++step) {
        // Fill the cache fully, partly or not at all, so the repair meets all three.
        switch (random.bounded(3)) {
        case 0:
            (void)rowsBackward(layout, buffer.Size());
            break;
        case 1:
            (void)layout.RowAt(random.bounded(int(buffer.Size())));
            break;
        default:
            break;
        }
        if (random.bounded(4) == 0)
            layout.SetAnchor(layout.RowAt(random.bounded(int(buffer.Size()))).start);

        const qsizetype lineEnd = buffer.IndexOf('\r', longStart);
        const qsizetype lineLength = lineEnd - longStart;
        qsizetype position = longStart;
        if (where == QLatin1String("start"))
            position += random.bounded(20);
        else if (where == QLatin1String("middle"))
            position += lineLength / 2 + random.bounded(5000);
        else if (where == QLatin1String("end"))
            position = lineEnd - random.bounded(20);
        else
            position = random.bounded(int(buffer.Size()));
        if (position > 0 && buffer.At(position - 1) == '\r')
            ++position; // never between CR and LF
        if (random.bounded(3) == 0) {
            // At a row's start: what the edit frees there, the row above can take up.
            position = rowHolding(slowRows(buffer.Bytes(), layout.Width(), advances), position).start;
        }

        qsizetype removed = random.bounded(3) == 0 ? 0 : random.bounded(30);
        removed = std::min(removed, buffer.Size() - position);
        // Removing either byte of a break removes both.
        const QByteArray gone = buffer.Mid(position, removed);
        if (gone.endsWith('\r'))
            removed = std::min(removed + 1, buffer.Size() - position);
        QByteArray inserted = words(random, random.bounded(3) == 0 ? 0 : 1 + random.bounded(60), spaces);
        if (where == QLatin1String("anywhere")) {
            // Return splits a line, Backspace at a line's start joins two.
            const int kind = random.bounded(6);
            const qsizetype nextBreak = buffer.IndexOf('\r', position);
            if (kind == 0) {
                inserted = random.bounded(2) ? QByteArray("\r\n") : "ab\r\n\r\ncd";
            } else if (kind == 1 && nextBreak >= 0) {
                position = nextBreak;
                removed = 2;
                inserted.clear();
            }
        } else {
            // Keep the long line long and its CR LF in place.
            removed = lineLength < 70000 ? 0 : std::min(removed, lineEnd - position);
            if (inserted == "\r\n")
                inserted.clear();
        }

        if (typingAt >= 0 && random.bounded(2) == 0) {
            // Typing on, or Backspace, where the last edit ended.
            position = std::min(typingAt, buffer.Size());
            const bool back = position > longStart && random.bounded(3) == 0 && buffer.At(position - 1) != '\n';
            position -= back ? 1 : 0;
            removed = back ? 1 : 0;
            inserted = back ? QByteArray() : spaces && random.bounded(5) == 0 ? QByteArray(" ") : words(random, 1, false);
        }
        typingAt = position + inserted.size();

        const qsizetype anchorByte = layout.Anchor();
        buffer.Remove(position, removed);
        buffer.Insert(position, inserted);
        layout.TextChanged(position, removed, inserted.size());

        const std::vector<MemoRow> expected = slowRows(buffer.Bytes(), layout.Width(), advances);

        // The anchor is a row start, and the row it heads holds its old byte.
        const MemoRow anchorRow = rowHolding(expected, layout.Anchor());
        QVERIFY2(anchorRow.start == layout.Anchor(),
                 qPrintable(QStringLiteral("step %1: anchor %2, row start %3; edit at %4, -%5 +%6")
                                .arg(step).arg(layout.Anchor()).arg(anchorRow.start).arg(position).arg(removed)
                                .arg(inserted.size())));
        const qsizetype shifted = anchorByte < position            ? anchorByte
                                  : anchorByte >= position + removed ? anchorByte - removed + inserted.size()
                                                                     : position;
        if (shifted != anchorRow.start) {
            QVERIFY2(rowHolding(expected, shifted).start == anchorRow.start,
                     qPrintable(QStringLiteral("step %1: anchor %2, its byte now at %3").arg(step).arg(layout.Anchor()).arg(shifted)));
        }

        // Around the edit, then (every tenth step) everywhere.
        for (qsizetype probe : {position - 1000, position - 1, position, position + inserted.size(),
                                position + inserted.size() + 1000}) {
            probe = std::clamp<qsizetype>(probe, 0, buffer.Size());
            if (probe > 0 && buffer.At(probe - 1) == '\r')
                ++probe;
            QVERIFY2(layout.RowAt(probe) == rowHolding(expected, probe),
                     qPrintable(QStringLiteral("step %1: row at %2").arg(step).arg(probe)));
        }
        if (step % 10 == 9)
            QVERIFY2(rowsBackward(layout, buffer.Size()) == expected, qPrintable(QStringLiteral("step %1").arg(step)));
    }
}

void TestMemoLayout::editCanMoveTheRowTwoAbove()
{
    // A tab makes a word as wide after a short row as at a row's left: the
    // row above looks as far ahead as the word's own row does, into the row
    // below it. Rows of over 1 KiB, so each row's start is one a long line keeps.
    const qsizetype tail = 5;
    QByteArray text = QByteArray(1049, 'a') + ' ' + '\t' + QByteArray(1100 + tail, 'b') + ' ';
    for (int i = 0; i < 20000; ++i)
        text += "cccc ";
    MemoBuffer buffer = bufferOf(text);
    MemoLayout layout(buffer);
    layout.SetAdvances(MemoAdvances::Fixed(Px, 1100 * Px));
    layout.SetWidth(2200 * Px);

    QCOMPARE(layout.RowAt(0).end, qsizetype(1050));
    QCOMPARE(layout.RowAt(1050).end, qsizetype(1050 + 1101));
    const qsizetype third = 1050 + 1101;
    QCOMPARE(layout.RowAt(third).start, third);
    (void)layout.RowAt(buffer.Size()); // every row known

    // Without the tail of the word its first part fits after the first row's space.
    buffer.Remove(third, tail);
    layout.TextChanged(third, tail, 0);
    QCOMPARE(layout.RowAt(0).end, third + 1);
    QVERIFY(rowsBackward(layout, buffer.Size()) == slowRows(buffer.Bytes(), layout.Width(), layout.Advances()));
}

void TestMemoLayout::boundariesMapBackFromTheirX()
{
    QRandomGenerator random(9);
    QByteArray text = words(random, 3000, true);
    for (qsizetype i = 0; i < text.size(); i += 1 + random.bounded(30))
        text[i] = '\t';
    MemoBuffer buffer = bufferOf(text);
    MemoAdvances advances = MemoAdvances::Fixed(5 * Px, 33 * Px);
    for (int byte = 'a'; byte <= 'z'; ++byte)
        advances.advance[byte] = 2 * Px + byte * 7;
    MemoLayout layout(buffer);
    layout.SetAdvances(advances);
    layout.SetWidth(200 * Px);

    for (const MemoRow &row : rowsForward(layout)) {
        QCOMPARE(layout.XOf(row, row.start), qint64(0));
        // An x left of the row gives its start and one far to the right gives its end, so a
        // position never leaves the row.
        QCOMPARE(layout.PositionAt(row, -5 * Px), row.start);
        QCOMPARE(layout.PositionAt(row, 100000 * Px), row.end);
        qint64 previousX = 0;
        for (qsizetype boundary = row.start; boundary <= row.end; ++boundary) {
            const qint64 x = layout.XOf(row, boundary);
            QCOMPARE(layout.PositionAt(row, x), boundary);
            if (boundary > row.start) {
                QVERIFY(x > previousX);
                // Either side of the middle of a character: the nearer boundary.
                const qint64 middle = (previousX + x + 1) / 2;
                QCOMPARE(layout.PositionAt(row, middle - 1), boundary - 1);
                QCOMPARE(layout.PositionAt(row, middle), boundary);
                // The advance is looked up at the character's own left edge, which matters for the
                // tabs strewn through the text.
                QCOMPARE(x - previousX, qint64(advances.AdvanceAt(uchar(buffer.At(boundary - 1)), previousX)));
            }
            previousX = x;
        }
    }
}

void TestMemoLayout::anchorStaysARowStartAcrossWidthAndFontChanges()
{
    QRandomGenerator random(33);
    MemoBuffer buffer = bufferOf(words(random, 500, true) + "\r\n" + words(random, 90000, true) + "\r\n"
                      + words(random, 70000, false));
    MemoLayout layout(buffer);
    layout.SetAdvances(MemoAdvances::Fixed(7 * Px));
    layout.SetWidth(400 * Px);

    for (int step = 0; step < 40; ++step) {
        const qsizetype byte = random.bounded(int(buffer.Size()));
        layout.SetAnchor(layout.RowAt(byte).start);
        // Kept before the change, because the layout may move its anchor when width or advances
        // are set.
        const qsizetype anchorByte = layout.Anchor();
        MemoAdvances advances = layout.Advances();
        // Every third step changes the advances and the others change the width, so each is tested
        // with the other left alone.
        if (step % 3 == 0) {
            advances = MemoAdvances::Fixed((3 + random.bounded(9)) * Px + random.bounded(64));
            layout.SetAdvances(advances);
        } else {
            // Widths run from 1 px to just over 900 px, so some are narrower than a character and
            // give rows of one byte.
            layout.SetWidth((1 + random.bounded(900)) * Px + random.bounded(64));
        }

        MemoLayout fresh(buffer);
        fresh.SetAdvances(advances);
        fresh.SetWidth(layout.Width());
        // The anchor moves to the start of whichever row now holds its old byte, so the byte that
        // headed the view stays on the anchor row.
        QCOMPARE(layout.Anchor(), fresh.RowAt(anchorByte).start);
        QCOMPARE(layout.AnchorRow(), fresh.RowAt(anchorByte));
    }
}

void TestMemoLayout::scrollRowsStopsAtTheEnds()
{
    QRandomGenerator random(3);
    MemoBuffer buffer = bufferOf(words(random, 400, true) + "\r\n\r\n" + words(random, 100000, true) + "\r\nend");
    MemoLayout layout(buffer);
    layout.SetAdvances(MemoAdvances::Fixed(8 * Px));
    layout.SetWidth(320 * Px);
    const std::vector<MemoRow> rows = rowsForward(layout);
    const int last = int(rows.size()) - 1;

    // ScrollRows returns the rows it really moved, with their sign. The anchor starts at the top,
    // so there is nothing to move up by.
    QCOMPARE(layout.ScrollRows(-3), 0);
    QCOMPARE(layout.Anchor(), qsizetype(0));
    QCOMPARE(layout.ScrollRows(5), 5);
    QCOMPARE(layout.AnchorRow(), rows[5]);
    QCOMPARE(layout.ScrollRows(200), 200);
    QCOMPARE(layout.AnchorRow(), rows[205]);
    QCOMPARE(layout.ScrollRows(-150), -150);
    QCOMPARE(layout.AnchorRow(), rows[55]);
    // From row 55 only last - 55 rows remain. The anchor may go as far as the very last row of the
    // text.
    QCOMPARE(layout.ScrollRows(1000000), last - 55);
    QCOMPARE(layout.AnchorRow(), rows[last]);
    QCOMPARE(layout.ScrollRows(1), 0);
    QCOMPARE(layout.ScrollRows(-1000000), -last);
    QCOMPARE(layout.Anchor(), qsizetype(0));
}

// No GUI application is created, which is enough here because the tests use made-up advances and
// no fonts.
QTEST_GUILESS_MAIN(TestMemoLayout)
#include "tst_memolayout.moc"
