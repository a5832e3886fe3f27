/*
 * Drives TFontDialog as a user would and checks what it shows and what it leaves in its Font. A
 * FontDialogAnswer says what to pick and how to close; answerFontDialog() has to receive it before
 * Execute(), which comes back only once the dialog has closed. The FontDialogSeen it returns is
 * read afterwards: what the dialog showed, whether the answer could be given and, if not, why. The
 * conversions between points and pixels are checked directly, without a dialog.
 */
#include "platform/widgets/FontChoice.h"
#include "platform/widgets/FontDialog.h"
#include "support/DialogDriver.h"

#include <QFontDatabase>
#include <QTest>

using DialogDriver::FontDialogAnswer;
using namespace Qt::Literals::StringLiterals;

Q_DECLARE_METATYPE(TFont)
Q_DECLARE_METATYPE(FontDialogAnswer)
Q_DECLARE_METATYPE(FontDialogAnswer::Close)

namespace {

/** A face the machine has (fonts-dejavu-core is installed with the project). */
const QString systemFace = u"DejaVu Sans"_s;

// Compared as a whole list, so both the order and the spelling count.
const QStringList standardColours = {
    u"Черный"_s, u"Бордовый"_s, u"Зеленый"_s, u"Оливковый"_s, u"Темно-синий"_s, u"Фиолетовый"_s,
    u"Сине-зеленый"_s, u"Серый"_s, u"Серебристый"_s, u"Красный"_s, u"Ярко-зеленый"_s, u"Желтый"_s,
    u"Синий"_s, u"Фуксия"_s, u"Голубой"_s, u"Белый"_s,
};

// Differs from TFont() in name, height and charset, so a dialog that fell back to its own defaults
// would be noticed.
TFont documentFont()
{
    TFont font;
    font.Name = u"Arial"_s;
    font.Height = -15;
    font.Charset = RUSSIAN_CHARSET;
    return font;
}

/** Runs the dialog on font with answer; fails the test when the answer could not be given. */
bool runDialog(TFontDialog &dialog, const FontDialogAnswer &answer,
               std::shared_ptr<DialogDriver::FontDialogSeen> *seenOut = nullptr)
{
    auto seen = DialogDriver::answerFontDialog(answer);
    const bool confirmed = dialog.Execute();
    // Handed out before the answer is judged, so that the caller can read the failure text after a
    // false result.
    if (seenOut)
        *seenOut = seen;
    if (!seen->answered)
        qWarning("font dialog answer failed: %s", qPrintable(seen->failure));
    // False has two meanings: closed without confirming, or not answered at all. A test that
    // expects a cancel must therefore check seen->answered as well.
    return confirmed && seen->answered;
}

} // namespace

/** Our font dialog driven for real: what it shows and what a confirm takes over. */
class TestFontDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void heightShownInPointsComesBackUnchanged();
    void typedSizes_data();
    void typedSizes();

    void firstUseShowsTheDialogsOwnFont();
    void confirmTakesOver_data();
    void confirmTakesOver();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void opensShowingTheLastConfirmedFont();
    void sampleFollowsTheChoice();
    void sizeOutsideTheRangeIsRefused_data();
    void sizeOutsideTheRangeIsRefused();
};

void TestFontDialog::initTestCase()
{
    QVERIFY2(QFontDatabase::families().contains(systemFace), "fonts-dejavu-core is not installed");
}

void TestFontDialog::cleanup()
{
    // Runs after each test and each row, so an answer left over from a dialog that did not use it
    // is counted against the test that prepared it.
    QCOMPARE(DialogDriver::dropPending(), 0);
}

void TestFontDialog::heightShownInPointsComesBackUnchanged()
{
    // The expected values fit 96 pixels to 72 points: 11 pixels are 8.25 points and show as 8, 15
    // are 11.25 and show as 11. For 14 pixels no whole number will do, since 10 points give 13.33
    // pixels and 11 give 14.67, so the half is shown.
    QCOMPARE(pointsOfHeight(-11), u"8"_s);
    QCOMPARE(pointsOfHeight(-15), u"11"_s);
    QCOMPARE(pointsOfHeight(-14), u"10.5"_s);
    // A height in this range must survive being shown and read back, or confirming an untouched
    // dialog would alter the font. The last one, 2184 pixels, is 1638 points, the largest size
    // accepted.
    for (int pixels = 1; pixels <= 2184; ++pixels) {
        const QString shown = pointsOfHeight(-pixels);
        QVERIFY2(heightOfPoints(parsePoints(shown)) == -pixels,
                 qPrintable(u"%1 px shown as %2"_s.arg(pixels).arg(shown)));
    }
}

void TestFontDialog::typedSizes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("height");   // 0: refused

    // Heights are points times 96 / 72, rounded and made negative: 8 points are 10.67 pixels and
    // give -11.
    QTest::newRow("8 points") << u"8"_s << -11;
    QTest::newRow("12 points") << u"12"_s << -16;
    QTest::newRow("72 points") << u"72"_s << -96;
    QTest::newRow("decimal point") << u"10.5"_s << -14;
    QTest::newRow("decimal comma") << u"10,5"_s << -14;
    QTest::newRow("blanks around") << u" 9 "_s << -12;
    QTest::newRow("largest") << u"1638"_s << -2184;
    QTest::newRow("too large") << u"1639"_s << 0;
    QTest::newRow("zero") << u"0"_s << 0;
    QTest::newRow("negative") << u"-5"_s << 0;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("not a number") << u"abc"_s << 0;
    QTest::newRow("infinity") << u"inf"_s << 0;
    QTest::newRow("not a number, nan") << u"nan"_s << 0;
}

void TestFontDialog::typedSizes()
{
    QFETCH(QString, typed);
    QFETCH(int, height);
    const double points = parsePoints(typed);
    // A result that is not above zero counts as refused, and so does NaN, for which the comparison
    // is false. heightOfPoints() is asked for accepted sizes alone.
    QCOMPARE(points > 0 ? heightOfPoints(points) : 0, height);
}

void TestFontDialog::firstUseShowsTheDialogsOwnFont()
{
    TFontDialog dialog;
    std::shared_ptr<DialogDriver::FontDialogSeen> seen;
    FontDialogAnswer answer;
    answer.close = FontDialogAnswer::Close::CancelButton;
    // The order of the operands matters: runDialog() sets seen, which is still null before the
    // call.
    QVERIFY(!runDialog(dialog, answer, &seen) && seen->answered);

    QCOMPARE(seen->title, u"Шрифт"_s);
    QCOMPARE(seen->face, u"MS Sans Serif"_s);
    QCOMPARE(seen->style, u"Обычный"_s);
    QCOMPARE(seen->size, u"8"_s);
    QCOMPARE(seen->strikeOut, false);
    QCOMPARE(seen->underline, false);
    // The system's text colour is none of the 16: a neutral entry stands for it.
    QCOMPARE(seen->colour, u"Другой"_s);
    // The neutral entry comes first; the standard colours follow it in their usual order.
    QCOMPARE(seen->colours.mid(1), standardColours);
    QCOMPARE(seen->script, u"По умолчанию"_s);
    for (const QString &script : {u"Западный"_s, u"Кириллица"_s, u"Центральноевропейский"_s, u"Греческий"_s,
                                  u"Турецкий"_s, u"Балтийский"_s, u"Символ"_s})
        QVERIFY2(seen->scripts.contains(script), qPrintable(script));
    QCOMPARE(seen->styles, (QStringList{u"Обычный"_s, u"Курсив"_s, u"Полужирный"_s, u"Полужирный курсив"_s}));
    QCOMPARE(seen->sizes, (QStringList{u"8"_s, u"9"_s, u"10"_s, u"11"_s, u"12"_s, u"14"_s, u"16"_s, u"18"_s,
                                       u"20"_s, u"22"_s, u"24"_s, u"26"_s, u"28"_s, u"36"_s, u"48"_s, u"72"_s}));
    // The face the system lacks is listed beside the system's own.
    QVERIFY(seen->faces.contains(u"MS Sans Serif"_s));
    QVERIFY(seen->faces.contains(systemFace));
    QCOMPARE(dialog.Font, TFont());
}

void TestFontDialog::confirmTakesOver_data()
{
    QTest::addColumn<TFont>("start");
    QTest::addColumn<FontDialogAnswer>("answer");
    QTest::addColumn<TFont>("expected");

    const TFont first;
    FontDialogAnswer answer;
    // A default answer picks nothing and confirms.
    QTest::newRow("untouched: nothing changes") << first << answer << first;

    TFont expected = first;
    expected.Height = -14;
    TFont start = first;
    // 14 pixels are shown as 10.5 points. Shown as 10 or 11 they would come back as 13 or 15
    // pixels.
    start.Height = -14;
    QTest::newRow("untouched half-point size keeps its height") << start << answer << expected;

    // Cleared where the picks of earlier rows must not carry over; the rows that follow without a
    // reset build on the same answer.
    answer = {};
    answer.face = systemFace;
    expected = first;
    expected.Name = systemFace;
    // A default charset does not go along to a newly picked face: the script the dialog then shows
    // is stored.
    expected.Charset = RUSSIAN_CHARSET;
    QTest::newRow("another face takes the script it shows") << first << answer << expected;

    start = first;
    // answer and expected are those of the row above, so a symbol charset must end as the Russian
    // one too.
    start.Charset = SYMBOL_CHARSET;
    QTest::newRow("another face without the old script takes one it has") << start << answer << expected;

    start = documentFont();
    // 161 is the number that the entry "Греческий" stores, as a later row shows. DejaVu Sans has
    // this script, so the new face does not replace it.
    start.Charset = 161;
    start.Pitch = fpFixed;
    expected = start;
    expected.Name = systemFace;
    QTest::newRow("another face keeps a script it has, and the pitch") << start << answer << expected;

    start = first;
    // Picking "DejaVu Sans" over "dejavu sans" is no change of face. The list's spelling is taken,
    // but the symbol charset stays, although a real change to the same face replaced it two rows
    // earlier.
    start.Name = u"dejavu sans"_s;
    start.Charset = SYMBOL_CHARSET;
    expected = start;
    expected.Name = systemFace;
    QTest::newRow("the same face in other case keeps the charset") << start << answer << expected;

    answer = {};
    answer.face = systemFace;
    // The name is typed after the pick from the list, so the dialog passes through another face
    // and ends where it began. The charset must come out unchanged.
    answer.typedFace = u"MS Sans Serif"_s;
    QTest::newRow("another face and back: charset kept") << first << answer << first;

    answer = {};
    answer.typedFace = u"ms sans serif"_s;
    QTest::newRow("typed in other case: the list's spelling, charset kept") << first << answer << first;

    answer = {};
    answer.script = u"Греческий"_s;
    expected = first;
    expected.Charset = 161;
    QTest::newRow("a picked script is taken") << first << answer << expected;

    answer.script = u"Кириллица"_s;
    start = documentFont();
    // The face stays Arial here, so the charset can change through the pick alone.
    start.Charset = ANSI_CHARSET;
    expected = start;
    expected.Charset = RUSSIAN_CHARSET;
    QTest::newRow("a picked script on the same face") << start << answer << expected;

    answer = {};
    answer.colour = u"Красный"_s;
    expected = first;
    expected.Color = clRed;
    QTest::newRow("a picked colour is taken") << first << answer << expected;

    answer.colour = u"Черный"_s;
    // clWindowText follows the palette and clBlack does not, so a picked black has to be stored
    // even where both look the same.
    expected.Color = clBlack;
    QTest::newRow("black picked replaces the system's text colour") << first << answer << expected;

    answer.colour = u"Другой"_s;
    QTest::newRow("the neutral entry keeps the colour") << first << answer << first;

    start = documentFont();
    // Navy is not picked again in the dialog; it must outlast a confirm that takes over a new
    // style and size.
    start.Color = clNavy;
    answer = {};
    answer.style = u"Полужирный курсив"_s;
    answer.size = u"12"_s;
    expected = start;
    expected.Style = fsBold | fsItalic;
    expected.Height = -16;
    QTest::newRow("style and size always, colour not picked kept") << start << answer << expected;

    start = documentFont();
    // The picked style replaces bold with italic, while the effects follow their own boxes:
    // underline goes, strike-out comes. The typed 10,5 points are 14 pixels.
    start.Style = fsBold | fsUnderline;
    answer = {};
    answer.style = u"Курсив"_s;
    answer.strikeOut = true;
    answer.underline = false;
    answer.size = u"10,5"_s;
    expected = start;
    expected.Style = fsItalic | fsStrikeOut;
    expected.Height = -14;
    QTest::newRow("effects and a typed half-point size") << start << answer << expected;
}

void TestFontDialog::confirmTakesOver()
{
    QFETCH(TFont, start);
    QFETCH(FontDialogAnswer, answer);
    QFETCH(TFont, expected);

    TFontDialog dialog;
    dialog.Font = start;
    std::shared_ptr<DialogDriver::FontDialogSeen> seen;
    QVERIFY2(runDialog(dialog, answer, &seen), qPrintable(seen->failure));
    // Compared part by part, so that a failure names the part that differs.
    QCOMPARE(dialog.Font.Name, expected.Name);
    QCOMPARE(dialog.Font.Height, expected.Height);
    QCOMPARE(int(dialog.Font.Style), int(expected.Style));
    QCOMPARE(int(dialog.Font.Charset), int(expected.Charset));
    QCOMPARE(dialog.Font.Color, expected.Color);
    QCOMPARE(dialog.Font.Pitch, expected.Pitch);
}

void TestFontDialog::cancelChangesNothing_data()
{
    QTest::addColumn<FontDialogAnswer::Close>("close");
    QTest::newRow("Отмена") << FontDialogAnswer::Close::CancelButton;
    QTest::newRow("Escape") << FontDialogAnswer::Close::Escape;
    QTest::newRow("close box") << FontDialogAnswer::Close::CloseBox;
}

void TestFontDialog::cancelChangesNothing()
{
    QFETCH(FontDialogAnswer::Close, close);

    TFontDialog dialog;
    dialog.Font = documentFont();
    FontDialogAnswer answer;
    // Picks in many controls at once, so that a choice leaking through a cancel would show in the
    // comparison at the end.
    answer.face = systemFace;
    answer.style = u"Полужирный"_s;
    answer.size = u"20"_s;
    answer.underline = true;
    answer.colour = u"Красный"_s;
    answer.script = u"Западный"_s;
    answer.close = close;
    auto seen = DialogDriver::answerFontDialog(answer);
    // Called directly and not through runDialog(), because the result of Execute() and the success
    // of the answer are checked separately here.
    QVERIFY(!dialog.Execute());
    QVERIFY2(seen->answered, qPrintable(seen->failure));
    QCOMPARE(dialog.Font, documentFont());
}

void TestFontDialog::opensShowingTheLastConfirmedFont()
{
    TFontDialog dialog;
    FontDialogAnswer answer;
    answer.face = systemFace;
    answer.style = u"Полужирный"_s;
    // 14 points are 18.67 pixels, which round to 19, and 19 pixels are 14.25 points. The second
    // opening must still show 14.
    answer.size = u"14"_s;
    answer.strikeOut = true;
    answer.underline = true;
    answer.colour = u"Красный"_s;
    answer.script = u"Греческий"_s;
    // The same dialog object is opened twice: the Font confirmed here is what the second opening
    // starts from.
    QVERIFY(runDialog(dialog, answer));

    std::shared_ptr<DialogDriver::FontDialogSeen> seen;
    FontDialogAnswer look;
    look.close = FontDialogAnswer::Close::Escape;
    QVERIFY(!runDialog(dialog, look, &seen) && seen->answered);
    QCOMPARE(seen->face, systemFace);
    QCOMPARE(seen->style, u"Полужирный"_s);
    QCOMPARE(seen->size, u"14"_s);
    QVERIFY(seen->strikeOut);
    QVERIFY(seen->underline);
    QCOMPARE(seen->colour, u"Красный"_s);
    // A colour from the list needs no neutral entry.
    QCOMPARE(seen->colours, standardColours);
    QCOMPARE(seen->script, u"Греческий"_s);
}

void TestFontDialog::sampleFollowsTheChoice()
{
    TFontDialog dialog;
    dialog.Font = documentFont();
    std::shared_ptr<DialogDriver::FontDialogSeen> seen;
    FontDialogAnswer answer;
    answer.close = FontDialogAnswer::Close::CancelButton;
    QVERIFY(!runDialog(dialog, answer, &seen) && seen->answered);
    QCOMPARE(seen->sampleText, u"АаБбЯя"_s);
    QCOMPARE(seen->sampleFont.pixelSize(), 15);
    QCOMPARE(seen->sampleFont.family(), u"Arial"_s);

    // The first run was cancelled, so the dialog starts from documentFont() again. These picks
    // join an answer that still cancels, which means the sample has to follow them without any
    // confirm.
    answer.face = systemFace;
    answer.style = u"Курсив"_s;
    answer.size = u"20"_s;
    answer.underline = true;
    answer.colour = u"Синий"_s;
    answer.script = u"Западный"_s;
    QVERIFY(!runDialog(dialog, answer, &seen) && seen->answered);
    // The sample text goes with the script: Cyrillic letters for the document font above, Latin
    // ones for "Западный".
    QCOMPARE(seen->sampleText, u"AaBbYyZz"_s);
    QCOMPARE(seen->sampleFont.family(), systemFace);
    // 20 points are 26.67 pixels, rounded to 27.
    QCOMPARE(seen->sampleFont.pixelSize(), 27);
    QVERIFY(seen->sampleFont.italic());
    QVERIFY(!seen->sampleFont.bold());
    QVERIFY(seen->sampleFont.underline());
    QCOMPARE(seen->sampleColour, QColor(0, 0, 255));
}

void TestFontDialog::sizeOutsideTheRangeIsRefused_data()
{
    QTest::addColumn<QString>("size");
    QTest::newRow("not a number") << u"крупно"_s;
    QTest::newRow("zero") << u"0"_s;
    QTest::newRow("beyond 1638") << u"5000"_s;
}

void TestFontDialog::sizeOutsideTheRangeIsRefused()
{
    QFETCH(QString, size);

    TFontDialog dialog;
    FontDialogAnswer answer;
    // The answer still asks for a confirm. With an unusable size the button is disabled, so the
    // driver reports that it could not answer and the dialog ends unconfirmed.
    answer.size = size;
    auto seen = DialogDriver::answerFontDialog(answer);
    QVERIFY(!dialog.Execute());
    QVERIFY(!seen->answered);
    QVERIFY(!seen->okEnabled);
    QCOMPARE(seen->failure, u"\"ОК\" is disabled"_s);
    QCOMPARE(dialog.Font, TFont());
}

QTEST_MAIN(TestFontDialog)
#include "tst_fontdialog.moc"
