#include "platform/core/find/FindCharacters.h"
#include "platform/core/find/FindMatcher.h"
#include "platform/core/find/FindPattern.h"
#include "platform/core/find/FindSweep.h"
#include "platform/core/memo/MemoBuffer.h"
#include "platform/core/text/CodePage.h"

#include "support/GapBuffer.h"

#include <QTest>

using namespace Qt::StringLiterals;

/**
 * Matching over the text area's bytes: case folding of the code page,
 * whole words, regular expressions with the code page's tables and CR LF
 * breaks, forward and backward, wherever the buffer's gap lies.
 */
class TestFind : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void foldsEveryCasePair_data();
    void foldsEveryCasePair();
    void matches_data();
    void matches();
    void countsWithoutOverlap_data();
    void countsWithoutOverlap();
    void matchesAcrossChunksAndTheGap_data();
    void matchesAcrossChunksAndTheGap();
    void patternsThatCannotBeLookedFor_data();
    void patternsThatCannotBeLookedFor();
    void goesRoundTheText_data();
    void goesRoundTheText();
    void stopsWhenTold();
};

namespace {

QByteArray bytes(const QString &text)
{
    return CodePage::encode(text);
}

FindOptions options(const QString &flags)
{
    FindOptions made;
    made.caseSensitive = flags.contains(QLatin1Char('c'));
    made.wholeWord = flags.contains(QLatin1Char('w'));
    made.regex = flags.contains(QLatin1Char('r'));
    return made;
}

/** The 33 Russian pairs (Ё included) and the 26 Latin ones, upper case first. */
QList<QPair<QChar, QChar>> casePairs()
{
    QList<QPair<QChar, QChar>> pairs;
    for (char16_t upper = u'А'; upper <= u'Я'; ++upper)
        pairs.append({QChar(upper), QChar(char16_t(upper + 0x20))});
    pairs.append({QChar(u'Ё'), QChar(u'ё')});
    for (char upper = 'A'; upper <= 'Z'; ++upper)
        pairs.append({QLatin1Char(upper), QLatin1Char(char(upper + 0x20))});
    return pairs;
}

} // namespace

void TestFind::foldsEveryCasePair_data()
{
    QTest::addColumn<QChar>("upper");
    QTest::addColumn<QChar>("lower");
    const auto pairs = casePairs();
    QCOMPARE(pairs.size(), 33 + 26);
    for (const auto &pair : pairs)
        QTest::newRow(QString(pair.first).toUtf8().constData()) << pair.first << pair.second;
}

void TestFind::foldsEveryCasePair()
{
    QFETCH(QChar, upper);
    QFETCH(QChar, lower);
    const QString text = u"1"_s + lower + u"2"_s + upper + u"3"_s;
    const MemoBuffer buffer{bytes(text)};
    for (const QString &flags : {QString(), QStringLiteral("r")}) {
        // Either case finds both; with case counting, only itself.
        for (const QChar &sought : {upper, lower}) {
            FindMatcher caseless(FindPattern(QString(sought), options(flags)));
            FindMatch match;
            QCOMPARE(caseless.Next(buffer, 0, -1, match), FindMatcher::Result::Done);
            QCOMPARE(match.start, 1);
            QCOMPARE(caseless.Next(buffer, 2, -1, match), FindMatcher::Result::Done);
            QCOMPARE(match.start, 3);

            FindMatcher exact(FindPattern(QString(sought), options(flags + QLatin1Char('c'))));
            QCOMPARE(exact.Next(buffer, 0, -1, match), FindMatcher::Result::Done);
            QCOMPARE(match.start, sought == lower ? 1 : 3);
        }
    }
    QCOMPARE(FindCharacters::Fold(static_cast<unsigned char>(CodePage::toByte(upper))),
             static_cast<unsigned char>(CodePage::toByte(lower)));
}

void TestFind::matches_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("flags");     // c: case counts, w: whole word, r: regular expression
    QTest::addColumn<bool>("backward");
    QTest::addColumn<int>("from");          // forward: the first start looked at; backward: starts before it
    QTest::addColumn<int>("start");         // -1: none
    QTest::addColumn<int>("length");

    const QString crlf = QStringLiteral("\r\n");
    // Case.
    QTest::newRow("caseless Cyrillic") << u"Привет, ПРИВЕТ"_s << u"привет"_s << u""_s << false << 1 << 8 << 6;
    QTest::newRow("case counts") << u"Привет, ПРИВЕТ, привет"_s << u"привет"_s << u"c"_s << false << 0 << 16 << 6;
    QTest::newRow("ё is not е") << u"елка ёлка"_s << u"ЁЛКА"_s << u""_s << false << 0 << 5 << 4;
    QTest::newRow("caseless regex class") << u"ДОМ дом"_s << u"[а-я]+"_s << u"r"_s << false << 0 << 0 << 3;
    // Whole words.
    QTest::newRow("word beside Cyrillic") << u"домик дом"_s << u"дом"_s << u"w"_s << false << 0 << 6 << 3;
    QTest::newRow("word beside Latin") << u"домx дом"_s << u"дом"_s << u"w"_s << false << 0 << 5 << 3;
    QTest::newRow("word beside digits") << u"1дом дом2 (дом)"_s << u"дом"_s << u"w"_s << false << 0 << 11 << 3;
    QTest::newRow("word beside underscore") << u"_дом дом"_s << u"дом"_s << u"w"_s << false << 0 << 5 << 3;
    QTest::newRow("word at both ends") << u"дом"_s << u"дом"_s << u"w"_s << false << 0 << 0 << 3;
    QTest::newRow("word beside a break") << u"x"_s + crlf + u"дом"_s + crlf << u"дом"_s << u"w"_s << false << 0 << 3 << 3;
    QTest::newRow("regex word") << u"домик дом"_s << u"д.м"_s << u"wr"_s << false << 0 << 6 << 3;
    QTest::newRow("\\w knows Cyrillic") << u"-- привет_мир1 --"_s << u"\\w+"_s << u"r"_s << false << 0 << 3 << 11;
    QTest::newRow("\\b knows Cyrillic") << u"мирный мир"_s << u"\\bмир\\b"_s << u"r"_s << false << 0 << 7 << 3;
    QTest::newRow("[[:upper:]] knows Cyrillic") << u"абвГд"_s << u"[[:upper:]]"_s << u"rc"_s << false << 0 << 3 << 1;
    QTest::newRow("\\d is no letter") << u"a№5"_s << u"\\d"_s << u"r"_s << false << 0 << 2 << 1;
    // Anchors and breaks.
    QTest::newRow("^ at a line's start") << u"один дом"_s + crlf + u"дом"_s << u"^дом"_s << u"r"_s << false << 0 << 10 << 3;
    QTest::newRow("$ before CR LF") << u"дом один"_s + crlf + u"два дом"_s + crlf << u"дом$"_s << u"r"_s << false << 0 << 14 << 3;
    QTest::newRow("$ at the end") << u"а дом"_s << u"дом$"_s << u"r"_s << false << 0 << 2 << 3;
    QTest::newRow("\\n is the whole break") << u"а"_s + crlf + u"б"_s << u"а\\nб"_s << u"r"_s << false << 0 << 0 << 4;
    QTest::newRow("\\r\\n is the whole break") << u"а"_s + crlf + u"б"_s << u"а\\r\\nб"_s << u"r"_s << false << 0 << 0 << 4;
    QTest::newRow("class without \\n stops at it") << u"аб"_s + crlf + u"в"_s << u"[^\\n]+"_s << u"r"_s << false << 0 << 0 << 2;
    QTest::newRow("dot stops at a break") << u"а"_s + crlf + u"б"_s << u"а..б"_s << u"r"_s << false << 0 << -1 << 0;
    QTest::newRow("\\s+ takes the break") << u"а "_s + crlf + u"б"_s << u"\\s+"_s << u"r"_s << false << 0 << 1 << 3;
    QTest::newRow("\\r alone splits no break") << u"а"_s + crlf << u"\\r"_s << u"r"_s << false << 0 << -1 << 0;
    QTest::newRow("a spanning literal") << u"а"_s + crlf + u"б"_s << u"а"_s + crlf + u"б"_s << u"c"_s << false << 0 << 0 << 4;
    QTest::newRow("an empty match at the end") << u"аб"_s << u"$"_s << u"r"_s << false << 0 << 2 << 0;
    // Where matches lie.
    QTest::newRow("none") << u"дом"_s << u"кот"_s << u""_s << false << 0 << -1 << 0;
    QTest::newRow("at the very start") << u"дом и дом"_s << u"дом"_s << u""_s << false << 0 << 0 << 3;
    QTest::newRow("at the very end") << u"и дом"_s << u"дом"_s << u""_s << false << 1 << 2 << 3;
    QTest::newRow("after from") << u"дом и дом"_s << u"дом"_s << u""_s << false << 1 << 6 << 3;
    QTest::newRow("past the last") << u"дом и дом"_s << u"дом"_s << u""_s << false << 7 << -1 << 0;
    QTest::newRow("overlapping, forward") << u"аааа"_s << u"аа"_s << u""_s << false << 1 << 1 << 2;
    QTest::newRow("backward, the last before") << u"дом и дом"_s << u"дом"_s << u""_s << true << 6 << 0 << 3;
    QTest::newRow("backward, at the end") << u"дом и дом"_s << u"дом"_s << u""_s << true << 9 << 6 << 3;
    QTest::newRow("backward, none before") << u"дом и дом"_s << u"дом"_s << u""_s << true << 0 << -1 << 0;
    QTest::newRow("backward, overlapping") << u"аааа"_s << u"аа"_s << u""_s << true << 4 << 2 << 2;
    QTest::newRow("backward, regex") << u"ab aab aaab"_s << u"a+b"_s << u"r"_s << true << 10 << 9 << 2;
    QTest::newRow("backward, whole word") << u"дом домик"_s << u"дом"_s << u"w"_s << true << 9 << 0 << 3;
}

void TestFind::matches()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QString, flags);
    QFETCH(bool, backward);
    QFETCH(int, from);
    QFETCH(int, start);
    QFETCH(int, length);

    const QByteArray content = bytes(text);
    const FindPattern compiled(pattern, options(flags));
    QVERIFY2(compiled.Usable(), qPrintable(compiled.ErrorMessage()));
    // The same answer wherever the gap splits the text.
    for (qsizetype gap = 0; gap <= content.size(); ++gap) {
        const MemoBuffer buffer = GapBuffer::withGapAt(content, gap);
        FindMatcher matcher(compiled);
        FindMatch match;
        const FindMatcher::Result result
            = backward ? matcher.Previous(buffer, from, 0, match) : matcher.Next(buffer, from, -1, match);
        QCOMPARE(result, FindMatcher::Result::Done);
        QCOMPARE(match.start, qsizetype(start));
        if (start >= 0) {
            QCOMPARE(match.Length(), qsizetype(length));
            QVERIFY(matcher.IsMatch(buffer, match.start, match.end));
        }
    }
}

void TestFind::countsWithoutOverlap_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QList<int>>("starts");

    QTest::newRow("overlapping literal") << u"ааааа"_s << u"аа"_s << u""_s << QList<int>{0, 2};
    QTest::newRow("caseless") << u"Дом дОм ДОМ"_s << u"дом"_s << u""_s << QList<int>{0, 4, 8};
    QTest::newRow("empty matches") << u"аб"_s << u"x*"_s << u"r"_s << QList<int>{0, 1, 2};
    QTest::newRow("empty after a match") << u"aab"_s << u"a*"_s << u"r"_s << QList<int>{0, 2, 3};
    QTest::newRow("line starts") << u"а\r\nб\r\n"_s << u"^"_s << u"r"_s << QList<int>{0, 3, 6};
    QTest::newRow("whole words") << u"дом домдом дом"_s << u"дом"_s << u"w"_s << QList<int>{0, 11};
}

void TestFind::countsWithoutOverlap()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QString, flags);
    QFETCH(QList<int>, starts);

    FindMatcher matcher(FindPattern(pattern, options(flags)));
    const MemoBuffer buffer{bytes(text)};
    QList<int> found;
    QCOMPARE(matcher.Scan(buffer, 0, -1,
                          [&](qsizetype start, qsizetype) {
                              found.append(int(start));
                              return true;
                          }),
             FindMatcher::Result::Done);
    QCOMPARE(found, starts);
}

void TestFind::matchesAcrossChunksAndTheGap_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<qint64>("at");       // where the match is put
    QTest::addColumn<int>("length");
    QTest::addColumn<qint64>("gap");

    const qint64 chunk = FindMatcher::Chunk;
    QTest::newRow("literal over a chunk's end") << u"ДоМиК"_s << u""_s << chunk - 2 << 5 << qint64(0);
    QTest::newRow("literal over the gap") << u"домик"_s << u"c"_s << chunk + 100 << 5 << chunk + 102;
    QTest::newRow("word over a chunk's end") << u"домик"_s << u"w"_s << chunk - 3 << 5 << qint64(10);
    QTest::newRow("regex over a chunk's end") << u"д[о]м\\w+"_s << u"r"_s << chunk - 2 << 5 << qint64(0);
    QTest::newRow("regex over the gap") << u"д[о]мик"_s << u"r"_s << 3 * chunk << 5 << 3 * chunk + 1;
    QTest::newRow("regex longer than chunks") << u"д[^.]*ик"_s << u"r"_s << chunk / 2 << int(3 * chunk) << qint64(0);
}

void TestFind::matchesAcrossChunksAndTheGap()
{
    QFETCH(QString, pattern);
    QFETCH(QString, flags);
    QFETCH(qint64, at);
    QFETCH(int, length);
    QFETCH(qint64, gap);

    // Dots all round; the match is "до", spaces, "мик" (or the word itself).
    QByteArray text(4 * FindMatcher::Chunk, '.');
    const QByteArray word = length == 5 ? bytes(QStringLiteral("домик"))
                                        : bytes(QStringLiteral("д")) + QByteArray(length - 3, ' ')
                                              + bytes(QStringLiteral("ик"));
    text.replace(at, word.size(), word);
    const MemoBuffer buffer = GapBuffer::withGapAt(text, gap);
    FindMatcher matcher(FindPattern(pattern, options(flags)));
    FindMatch match;
    QCOMPARE(matcher.Next(buffer, 0, -1, match), FindMatcher::Result::Done);
    QCOMPARE(match.start, at);
    QCOMPARE(match.Length(), qsizetype(length));
    QCOMPARE(matcher.Previous(buffer, buffer.Size(), 0, match), FindMatcher::Result::Done);
    QCOMPARE(match.start, at);
    qsizetype count = 0;
    matcher.Scan(buffer, 0, -1, [&](qsizetype, qsizetype) { return ++count; });
    QCOMPARE(count, 1);
}

void TestFind::patternsThatCannotBeLookedFor_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<int>("problem");
    QTest::addColumn<QString>("character");
    QTest::addColumn<int>("position");

    QTest::newRow("empty") << u""_s << u""_s << int(FindPattern::Problem::Empty) << u""_s << -1;
    QTest::newRow("CJK") << u"дом日本"_s << u""_s << int(FindPattern::Problem::Unencodable) << u"日"_s << -1;
    QTest::newRow("emoji") << u"a😀"_s << u"r"_s << int(FindPattern::Problem::Unencodable) << u"😀"_s << -1;
    QTest::newRow("composed ё is fine") << QStringLiteral("е\u0308") << u""_s << int(FindPattern::Problem::None) << u""_s
                                        << -1;
    QTest::newRow("a stress mark is left out") << u"до\u0301м"_s << u""_s << int(FindPattern::Problem::None) << u""_s
                                               << -1;
    QTest::newRow("open group") << u"до(м"_s << u"r"_s << int(FindPattern::Problem::BadExpression) << u""_s << 4;
    QTest::newRow("after a break") << u"а\\n("_s << u"r"_s << int(FindPattern::Problem::BadExpression) << u""_s << 4;
    QTest::newRow("nothing to repeat") << u"а\\n*+?"_s << u"r"_s << int(FindPattern::Problem::BadExpression) << u""_s << 5;
    QTest::newRow("whole word, open class") << u"[ab"_s << u"rw"_s << int(FindPattern::Problem::BadExpression) << u""_s << 3;
}

void TestFind::patternsThatCannotBeLookedFor()
{
    QFETCH(QString, pattern);
    QFETCH(QString, flags);
    QFETCH(int, problem);
    QFETCH(QString, character);
    QFETCH(int, position);

    const FindPattern compiled(pattern, options(flags));
    QCOMPARE(int(compiled.Trouble()), problem);
    QCOMPARE(compiled.Character(), character);
    QCOMPARE(compiled.ErrorPosition(), qsizetype(position));
    if (compiled.Trouble() == FindPattern::Problem::BadExpression)
        QVERIFY(!compiled.ErrorMessage().isEmpty());
}

void TestFind::goesRoundTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("start"); // -1: none
    QTest::addColumn<bool>("wrapped");

    QTest::newRow("forward, ahead") << u"дом и дом"_s << u"дом"_s << false << 1 << 6 << false;
    QTest::newRow("forward, on from the start") << u"дом и дом"_s << u"дом"_s << false << 7 << 0 << true;
    QTest::newRow("forward, the only one behind") << u"а дом б"_s << u"дом"_s << false << 3 << 2 << true;
    QTest::newRow("forward, from the end") << u"дом и"_s << u"дом"_s << false << 5 << 0 << true;
    QTest::newRow("backward, behind") << u"дом и дом"_s << u"дом"_s << true << 6 << 0 << false;
    QTest::newRow("backward, on from the end") << u"дом и дом"_s << u"дом"_s << true << 0 << 6 << true;
    QTest::newRow("backward, the only one ahead") << u"а дом б"_s << u"дом"_s << true << 2 << 2 << true;
    QTest::newRow("none") << u"дом и дом"_s << u"кот"_s << false << 4 << -1 << false;
    QTest::newRow("none, backward") << u"дом и дом"_s << u"кот"_s << true << 4 << -1 << false;
    QTest::newRow("empty text") << QString() << u"кот"_s << false << 0 << -1 << false;
}

void TestFind::goesRoundTheText()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(bool, backward);
    QFETCH(int, from);
    QFETCH(int, start);
    QFETCH(bool, wrapped);

    const MemoBuffer buffer{bytes(text)};
    FindMatcher matcher{FindPattern(pattern, FindOptions())};
    // In one step or byte by byte, the same.
    for (const qsizetype step : {qsizetype(1), qsizetype(1) << 30}) {
        FindSweep sweep(from, backward, buffer.Size());
        int steps = 0;
        while (sweep.Step(matcher, buffer, step) == FindSweep::State::Going)
            QVERIFY(++steps < 100);
        QCOMPARE(sweep.Current(), start < 0 ? FindSweep::State::NotFound : FindSweep::State::Found);
        QCOMPARE(sweep.Match().start, qsizetype(start));
        if (start >= 0)
            QCOMPARE(sweep.Wrapped(), wrapped);
    }
}

void TestFind::stopsWhenTold()
{
    const MemoBuffer buffer{QByteArray(3 * FindMatcher::Chunk, 'x')};
    for (const QString &flags : {QString(), QStringLiteral("r")}) {
        FindMatcher matcher(FindPattern(QStringLiteral("y"), options(flags)));
        FindControl control;
        control.stop = true;
        FindMatch match;
        QCOMPARE(matcher.Next(buffer, 0, -1, match, &control), FindMatcher::Result::Stopped);
        control.stop = false;
        QCOMPARE(matcher.Next(buffer, 0, -1, match, &control), FindMatcher::Result::Done);
        QVERIFY(!match.Found());
        QCOMPARE(control.reached.load(), buffer.Size());
    }
}

QTEST_GUILESS_MAIN(TestFind)
#include "tst_find.moc"
