#include "platform/core/find/FindCharacters.h"
#include "platform/core/find/FindMatcher.h"
#include "platform/core/find/ReplaceAllPass.h"
#include "platform/core/errors/Exceptions.h"
#include "platform/core/memo/MemoModel.h"
#include "platform/core/text/CodePage.h"

#include "support/GapBuffer.h"

#include <QTest>

using namespace Qt::StringLiterals;

/**
 * Replace All in one pass against a plain loop over the bytes: growing,
 * shrinking, emptying, line breaks, replacements that hold the pattern,
 * the capacity; and the text area's one undo step for it, both ways, byte
 * for byte.
 */
class TestReplaceAll : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replacesLikeAPlainLoop_data();
    void replacesLikeAPlainLoop();
    void regularExpressions_data();
    void regularExpressions();
    void keepsTheCaretWithItsText_data();
    void keepsTheCaretWithItsText();
    void refusesBeyondTheCapacity();
    void undoAndRedoSwapTheTexts();
    void replacementsSurviveTheirEncoding();
};

namespace {

QByteArray bytes(const QString &text)
{
    return CodePage::encode(text);
}

/** The reference: left to right over the bytes, each match replaced and stepped over. */
QByteArray plainLoop(const QByteArray &text, const QByteArray &pattern, const QByteArray &replacement, bool caseless)
{
    const auto same = [&](qsizetype at) {
        for (qsizetype k = 0; k < pattern.size(); ++k) {
            const auto a = static_cast<unsigned char>(text[at + k]);
            const auto b = static_cast<unsigned char>(pattern[k]);
            if (caseless ? FindCharacters::Fold(a) != FindCharacters::Fold(b) : a != b)
                return false;
        }
        return true;
    };
    QByteArray out;
    qsizetype i = 0;
    while (i < text.size()) {
        if (i + pattern.size() <= text.size() && same(i)) {
            out += replacement;
            i += pattern.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

QByteArray linesWith(const QString &word, int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += bytes(QStringLiteral("строка %1: %2 у реки\r\n").arg(i).arg(word));
    return text;
}

ReplaceAllPass run(const QByteArray &text, qsizetype gap, const QString &pattern, FindOptions options,
                   const QByteArray &replacement, qsizetype caret = 0,
                   qsizetype capacity = MemoModel::Capacity)
{
    const MemoBuffer buffer = GapBuffer::withGapAt(text, gap);
    FindMatcher matcher{FindPattern(pattern, options)};
    return ReplaceAllPass::Run(buffer, matcher, replacement, caret, capacity);
}

} // namespace

void TestReplaceAll::replacesLikeAPlainLoop_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QByteArray>("replacement");
    QTest::addColumn<bool>("caseless");

    const QByteArray lines = linesWith(QStringLiteral("дом"), 200);
    QTest::newRow("growing") << lines << u"дом"_s << bytes(QStringLiteral("домик")) << false;
    QTest::newRow("shrinking") << lines << u"строка"_s << bytes(QStringLiteral("с")) << false;
    QTest::newRow("to nothing") << lines << u" у реки"_s << QByteArray() << false;
    QTest::newRow("to a line break") << lines << u": "_s << QByteArray("\r\n") << false;
    QTest::newRow("line breaks to nothing") << lines << u"\r\n"_s << QByteArray() << false;
    QTest::newRow("the replacement holds the pattern") << lines << u"о"_s << bytes(QStringLiteral("оо")) << false;
    QTest::newRow("the pattern overlaps itself") << bytes(QStringLiteral("ааааа ааа")) << u"аа"_s << QByteArray("b")
                                                 << false;
    QTest::newRow("at both ends") << bytes(QStringLiteral("дом и дом")) << u"дом"_s << QByteArray("X") << false;
    QTest::newRow("the whole text") << bytes(QStringLiteral("дом")) << u"дом"_s << QByteArray() << false;
    // Stretches longer than a block between the matches, and matches in every block.
    QTest::newRow("over blocks") << linesWith(QStringLiteral("дом"), 12000) << u"дом"_s << QByteArray("\r\n") << false;
    QTest::newRow("far apart") << QByteArray("x") + QByteArray(200 * 1024, ' ') + "x" + QByteArray(70 * 1024, '\r') << u"x"_s
                               << QByteArray("\r\n") << false;
    QTest::newRow("none") << lines << u"кот"_s << QByteArray("X") << false;
    QTest::newRow("caseless") << bytes(QStringLiteral("Дом, дОМ и ДОМ; домино")) << u"дом"_s << bytes(QStringLiteral("изба"))
                              << true;
}

void TestReplaceAll::replacesLikeAPlainLoop()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, pattern);
    QFETCH(QByteArray, replacement);
    QFETCH(bool, caseless);

    const QByteArray expected = plainLoop(text, bytes(pattern), replacement, caseless);
    FindOptions options;
    options.caseSensitive = !caseless;
    for (const qsizetype gap : {qsizetype(0), text.size() / 2 + 1, text.size()}) {
        const ReplaceAllPass pass = run(text, gap, pattern, options, replacement);
        QCOMPARE(pass.outcome, ReplaceAllPass::Outcome::Done);
        QVERIFY(pass.replacements);
        QCOMPARE(pass.replacements->SizeAfter(), expected.size());
        if (pass.replacements->Count() == 0) {
            QCOMPARE(expected, text);
            continue;
        }
        QCOMPARE(pass.text, expected);
        // Its line breaks, counted per block as it was made.
        QCOMPARE(pass.breaks.textSize, expected.size());
        QCOMPARE(qsizetype(pass.breaks.perBlock.size()), LineBreakCounts::BlocksOf(expected.size()));
        for (size_t block = 0; block < pass.breaks.perBlock.size(); ++block)
            QCOMPARE(qsizetype(pass.breaks.perBlock[block]),
                     qsizetype(expected.mid(qsizetype(block) * LineBreakCounts::BlockSize, LineBreakCounts::BlockSize)
                                   .count('\r')));
    }
}

void TestReplaceAll::regularExpressions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("expected");

    QTest::newRow("numbers") << u"в 12 и 345"_s << u"\\d+"_s << u"#"_s << u"в # и #"_s;
    QTest::newRow("every line's start") << u"а\r\nб\r\n"_s << u"^"_s << u"> "_s << u"> а\r\n> б\r\n> "_s;
    QTest::newRow("every line's end") << u"а\r\nб"_s << u"$"_s << u";"_s << u"а;\r\nб;"_s;
    QTest::newRow("breaks joined") << u"а\r\nб\r\nв"_s << u"\\n"_s << u" "_s << u"а б в"_s;
    QTest::newRow("empty matches around letters") << u"аб"_s << u"x*"_s << u"-"_s << u"-а-б-"_s;
    QTest::newRow("words, Cyrillic") << u"Мир, мир; МИР!"_s << u"\\bмир\\b"_s << u"дом"_s << u"дом, дом; дом!"_s;
}

void TestReplaceAll::regularExpressions()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QFETCH(QString, expected);

    FindOptions options;
    options.regex = true;
    const ReplaceAllPass pass = run(bytes(text), 1, pattern, options, bytes(replacement));
    QCOMPARE(pass.outcome, ReplaceAllPass::Outcome::Done);
    QCOMPARE(CodePage::decode(pass.text), expected);
}

void TestReplaceAll::keepsTheCaretWithItsText_data()
{
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("expected");

    // "xx дом yy дом zz" with "дом" becoming "домик"
    QTest::newRow("before the first") << 1 << 1;
    QTest::newRow("at a match's start") << 3 << 3;
    QTest::newRow("inside a match") << 4 << 8;
    QTest::newRow("between matches") << 7 << 9;
    QTest::newRow("at the end") << 16 << 20;
}

void TestReplaceAll::keepsTheCaretWithItsText()
{
    QFETCH(int, caret);
    QFETCH(int, expected);
    const ReplaceAllPass pass = run(bytes(QStringLiteral("xx дом yy дом zz")), 0, QStringLiteral("дом"), FindOptions(),
                                    bytes(QStringLiteral("домик")), caret);
    QCOMPARE(pass.caret, qsizetype(expected));
}

void TestReplaceAll::refusesBeyondTheCapacity()
{
    const QByteArray text = linesWith(QStringLiteral("дом"), 10);
    const QByteArray longer = bytes(QStringLiteral("домик"));
    const qsizetype fits = text.size() + 10 * 2;
    QCOMPARE(run(text, 0, QStringLiteral("дом"), FindOptions(), longer, 0, fits).outcome,
             ReplaceAllPass::Outcome::Done);
    const ReplaceAllPass refused = run(text, 0, QStringLiteral("дом"), FindOptions(), longer, 0, fits - 1);
    QCOMPARE(refused.outcome, ReplaceAllPass::Outcome::TooLarge);
    QVERIFY(refused.text.isEmpty());

    MemoModel model;
    model.ReplaceAll(QByteArray(text));
    QVERIFY_THROWS_EXCEPTION(EInvalidOperation,
                             model.ApplyReplacements(QByteArray(MemoModel::Capacity + 1, 'x'), nullptr, 0));
    QCOMPARE(model.Text(), text);
    QVERIFY(!model.CanUndo());
}

void TestReplaceAll::undoAndRedoSwapTheTexts()
{
    const QByteArray before = linesWith(QStringLiteral("Дом"), 300);
    MemoModel model;
    model.ReplaceAll(QByteArray(before));
    model.SetCaret(50);
    model.Replace(40, 0, "typed", MemoModel::EditKind::Typing);
    const QByteArray typed = model.Text();
    std::vector<MemoModel::Change> changes;
    model.changed = [&](const MemoModel::Change &change) { changes.push_back(change); };

    FindMatcher matcher{FindPattern(QStringLiteral("дом"), FindOptions())};
    ReplaceAllPass pass = ReplaceAllPass::Run(model.Buffer(), matcher, bytes(QStringLiteral("изба")), model.Caret(),
                                              MemoModel::Capacity);
    const QByteArray after = pass.text;
    const char *storage = pass.text.constData();
    model.ApplyReplacements(std::move(pass.text), pass.replacements, pass.caret);
    QCOMPARE(model.Text(), after);
    QCOMPARE(model.Text().constData(), storage); // taken over, not copied
    QCOMPARE(model.Caret(), pass.caret);
    QCOMPARE(changes.size(), size_t(1));
    QVERIFY(changes[0].whole);
    QCOMPARE(changes[0].replacements.get(), pass.replacements.get());
    QVERIFY(!changes[0].reverted);
    QCOMPARE(changes[0].removed, typed.size());
    QCOMPARE(changes[0].inserted, after.size());

    for (int round = 0; round < 2; ++round) {
        model.Undo();
        QCOMPARE(model.Text(), typed);
        QCOMPARE(model.Caret(), qsizetype(45));
        QVERIFY(changes.back().reverted);
        QCOMPARE(changes.back().replacements.get(), pass.replacements.get());
        model.Redo();
        QCOMPARE(model.Text(), after);
        QVERIFY(!changes.back().reverted);
    }
    // The typing before it is a step of its own, and a new edit drops the redo.
    model.Undo();
    model.Undo();
    QCOMPARE(model.Text(), before);
    model.Redo();
    QCOMPARE(model.Text(), typed);
    model.Replace(0, 0, "x", MemoModel::EditKind::Typing);
    QVERIFY(!model.CanRedo());
    QCOMPARE(model.LineCount(), 301);
}

void TestReplaceAll::replacementsSurviveTheirEncoding()
{
    const QByteArray text = bytes(QStringLiteral("Дом, дОМ и ДОМ; дом ") + QString(300, QLatin1Char('.')) + QStringLiteral(" дом"));
    FindMatcher matcher{FindPattern(QStringLiteral("дом"), FindOptions())};
    const ReplaceAllPass pass = ReplaceAllPass::Run(MemoBuffer{QByteArray(text)}, matcher, "X", 0, MemoModel::Capacity);
    QCOMPARE(pass.replacements->Count(), 5);
    QCOMPARE(pass.replacements->Removed().size(), size_t(4));

    const QByteArray encoded = pass.replacements->Encode();
    QVERIFY(encoded.size() < 40);
    MemoReplacements decoded;
    QVERIFY(MemoReplacements::Decode(encoded.constData(), encoded.size(), decoded));
    QCOMPARE(decoded.Count(), pass.replacements->Count());
    QCOMPARE(decoded.Inserted(), QByteArray("X"));
    QCOMPARE(decoded.SizeBefore(), text.size());
    QCOMPARE(decoded.SizeAfter(), pass.text.size());
    // The text before, given back from the text after and the record alone.
    QByteArray rebuilt;
    qsizetype from = 0;
    qsizetype delta = 0;
    decoded.ForEach([&](qsizetype position, qsizetype which) {
        rebuilt += pass.text.mid(from + delta, position - from) + decoded.Removed()[size_t(which)];
        from = position + decoded.Removed()[size_t(which)].size();
        delta += 1 - decoded.Removed()[size_t(which)].size();
        return true;
    });
    rebuilt += pass.text.mid(from + delta);
    QCOMPARE(rebuilt, text);
    // Torn or foreign bytes are no replacements.
    for (qsizetype cut = 0; cut < encoded.size(); ++cut)
        QVERIFY(!MemoReplacements::Decode(encoded.constData(), cut, decoded));
    QByteArray wrong = encoded;
    wrong[0] = char(3); // a text before shorter than its ranges
    QVERIFY(!MemoReplacements::Decode(wrong.constData(), wrong.size(), decoded));
}

QTEST_GUILESS_MAIN(TestReplaceAll)
#include "tst_replaceall.moc"
