// The text area as a widget: caret moves, typing and undo through real key
// events, what enters the text, hit-testing, input methods, the selection's
// visibility, the primary selection and the context menu.

#include "platform/core/text/CodePage.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/MemoAccessible.h"

#include <QAccessible>
#include <QPlainTextEdit>
#include <QProxyStyle>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>

namespace {

/**
 * Drags from the text area at from to target at to, holding modifiers. The
 * drag runs a loop of its own, so the pointer goes on from inside it, after
 * duringDrag. True once the drop has been made.
 */
bool dragAndDrop(TMemo *memo, QPoint from, QWidget *target, QPoint to, Qt::KeyboardModifiers held,
                 const std::function<void()> &duringDrag = {})
{
    bool dropped = false;
    QTimer pointer;
    pointer.setInterval(20);
    QObject::connect(&pointer, &QTimer::timeout, memo, [&] {
        if (dropped || !memo->findChild<QDrag *>())
            return;
        dropped = true;
        if (duringDrag)
            duringDrag();
        QTest::mouseMove(target, target == memo ? (from + to) / 2 : to - QPoint(10, 0));
        QTest::mouseMove(target, to);
        QTest::qWait(50);
        QTest::mouseRelease(target, Qt::LeftButton, held, to);
    });
    pointer.start();
    QTest::mousePress(memo, Qt::LeftButton, held, from);
    QTest::mouseMove(memo, from + QPoint(QApplication::startDragDistance() + 5, 0));
    return QTest::qWaitFor([&] { return dropped; });
}

/** A window holding a text area and a line edit to take the focus away. */
struct Window
{
    // A value member that comes to own the other two: adding them to its layout makes them its
    // children, so they are deleted along with it and the plain pointers need no cleanup.
    QWidget top;
    TMemo *memo;
    QLineEdit *other;

    Window()
        : memo(new TMemo)
        , other(new QLineEdit)
    {
        auto *layout = new QVBoxLayout(&top);
        layout->addWidget(memo);
        layout->addWidget(other);
        // The column arithmetic in the tests needs a font with one width for every character.
        // caretMoves() checks this by comparing the advances of a space and an 'a'.
        TFont mono;
        mono.Name = QStringLiteral("Liberation Mono");
        mono.Height = -15;
        memo->SetFont(mono);
        top.resize(400, 300);
        top.show();
        top.activateWindow();
    }

    // False if the window does not become active or the text area does not get the focus in time.
    // Tests call it first, because the caret, the visible selection and keyboard handling depend
    // on focus.
    bool ready()
    {
        if (!QTest::qWaitForWindowActive(&top))
            return false;
        memo->setFocus();
        return QTest::qWaitFor([this] { return memo->hasFocus(); });
    }

    /** One character's advance in px; the font has one for every character. */
    qreal advance() const { return memo->Layout().Advances().advance['a'] / qreal(MemoAdvances::Unit); }

    /** Resizes the text area so that rows hold columns characters (and a half to spare). */
    void fitColumns(int columns)
    {
        // The overhead is whatever part of the widget's width the layout does not get, converted
        // from the layout's finer unit to pixels. With an advance of 9 pixels, ten columns ask for
        // qRound(94.5) = 95: ten characters take 90 and fit, an eleventh would need 99 and wraps.
        const int overhead = memo->width() - int(memo->Layout().Width() / MemoAdvances::Unit);
        memo->setFixedWidth(overhead + qRound((columns + 0.5) * advance()));
    }

    /** Resizes the text area to show rows whole rows and half of the next. */
    void fitRows(int rows)
    {
        // The first row's top already includes the upper frame and margin, so just the lower frame
        // is added. With a top of 3, rows of 17 and a frame of 2, three rows give 3 + 51 + 8 + 2 =
        // 64. The extra half row must not count as a visible row. The view has to be at the start
        // of the text, since position 0 is what is measured.
        const int rowHeight = memo->CharacterRect(0).height();
        const int top = memo->CharacterRect(0).top();
        memo->setFixedHeight(top + rows * rowHeight + rowHeight / 2 + memo->frameWidth());
    }
};

// One pixel inside the left edge lies in the character's left half, so a click there is nearest to
// the boundary before the character and not the one after it.
QPoint middleLeft(const QRect &rect)
{
    return QPoint(rect.left() + 1, rect.center().y());
}

// Takes names as QKeySequence writes them and sends one click per name: "Shift+Right" becomes the
// Right key with the Shift modifier. Only the first key of a sequence is used, so a name must
// stand for a single chord.
void sendKeys(QWidget *widget, const QStringList &keys)
{
    for (const QString &name : keys) {
        const QKeyCombination key = QKeySequence::fromString(name)[0];
        QTest::keyClick(widget, key.key(), key.keyboardModifiers());
    }
}

} // namespace

class TestMemo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void caretMoves_data();
    void caretMoves();
    void typingAndUndoThroughKeys();
    void altLetterTypesNothing_data();
    void altLetterTypesNothing();
    void whatEntersIsComposedAndEndsAtANul_data();
    void whatEntersIsComposedAndEndsAtANul();
    void wordKeysStopWhereQtsOwnWidgetsStop_data();
    void wordKeysStopWhereQtsOwnWidgetsStop();
    void undoTakesBackALineAtATime();
    void styleChangeRewrapsForTheCaretWidth();
    void viewFollowsTheCaretTheWheelAndADrag();
    void repaintsOnlyWhatChanged();
    void droppedFilesAreNotTakenInAsText();
    void clicksHitTheNearestBoundary();
    void clickPastARowsEndStaysOnThatRow();
    void surroundingTextStaysBounded();
    void inputMethodPreeditAndReplacement();
    void selectionHiddenWithoutFocus();
    void selectionOfferedAsPrimarySelection();
    void middleClickPastesThePrimarySelection();
    void draggingTheSelectionMovesIt_data();
    void draggingTheSelectionMovesIt();
    void editDuringADragLeavesTheRightBytes_data();
    void editDuringADragLeavesTheRightBytes();
    void contextMenuEntriesFollowTheState();
    void contextMenuSpeaksRussianWithQtsTranslation();
    void everyByteSurvivesLoadEditAndSave();
};

void TestMemo::initTestCase()
{
    // As the program does at its start, before any text area is made.
    installMemoAccessibility();
}

void TestMemo::caretMoves_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("selected");

    // Ten columns: "aaaa bbbb " | "cccc" on the first line (rows [0,10) and [10,14)),
    // CR LF at 14, "dd" on the second line at [16,18).
    const QByteArray wrapped("aaaa bbbb cccc\r\ndd");
    const auto keys = [](const char *list) { return QString::fromLatin1(list).split(QLatin1Char(' ')); };
    QTest::newRow("Right to the break") << wrapped << 13 << keys("Right") << 14 << 0;
    // Position 15 lies between CR and LF and is no caret position, so one step goes from 14 to 16,
    // and the selecting variant below counts two bytes.
    QTest::newRow("Right steps over CR LF") << wrapped << 14 << keys("Right") << 16 << 0;
    QTest::newRow("Left steps over CR LF") << wrapped << 16 << keys("Left") << 14 << 0;
    QTest::newRow("Shift+Right selects the whole break") << wrapped << 14 << keys("Shift+Right") << 16 << 2;
    // Position 10 is both the end of the first row and the start of the second. The next row of
    // data tells them apart: after End, Home goes back to 0, so the caret must remember that it
    // belongs to the upper row. By position alone it would stay at 10.
    QTest::newRow("End of a wrapped row") << wrapped << 2 << keys("End") << 10 << 0;
    QTest::newRow("End then Home stays on that row") << wrapped << 2 << keys("End Home") << 0 << 0;
    QTest::newRow("End then Right") << wrapped << 2 << keys("End Right") << 11 << 0;
    QTest::newRow("Home of the second row") << wrapped << 12 << keys("Home") << 10 << 0;
    QTest::newRow("End of the line's last row") << wrapped << 11 << keys("End") << 14 << 0;
    QTest::newRow("Shift+End") << wrapped << 11 << keys("Shift+End") << 14 << 3;
    QTest::newRow("Down keeps the column") << wrapped << 2 << keys("Down") << 12 << 0;
    // Column 2 is position 12 on the second row, and 16 + 2 = 18 on the last line, which is also
    // the end of the text.
    QTest::newRow("Down twice") << wrapped << 2 << keys("Down Down") << 18 << 0;
    // From column 8 the caret stops at 14, the end of the four-character row, then at 18. Going up
    // again it aims for column 8 and reaches 14. Had the short last line reduced the goal to 2, it
    // would land on 12.
    QTest::newRow("Down, Down, Up keeps the goal") << wrapped << 8 << keys("Down Down Up") << 14 << 0;
    QTest::newRow("Down to a shorter row") << wrapped << 8 << keys("Down") << 14 << 0;
    // With no row above, Up goes to the start of the row instead of staying at 3. Likewise, Down
    // on the last row goes to the end of the text.
    QTest::newRow("Up on the first row") << wrapped << 3 << keys("Up") << 0 << 0;
    QTest::newRow("Down on the last row") << wrapped << 16 << keys("Down") << 18 << 0;
    QTest::newRow("Shift+Down") << wrapped << 2 << keys("Shift+Down") << 12 << 10;
    QTest::newRow("Ctrl+Home") << wrapped << 12 << keys("Ctrl+Home") << 0 << 0;
    QTest::newRow("Ctrl+End") << wrapped << 3 << keys("Ctrl+End") << 18 << 0;
    QTest::newRow("Ctrl+Shift+End") << wrapped << 3 << keys("Ctrl+Shift+End") << 18 << 15;
    // Two Shift+Right select 3 to 5. The plain arrow then goes to an edge of the selection, 3 for
    // Left and 5 for Right, without a further step.
    QTest::newRow("Left collapses a selection to its start") << wrapped << 3 << keys("Shift+Right Shift+Right Left")
                                                             << 3 << 0;
    QTest::newRow("Right collapses a selection to its end") << wrapped << 3 << keys("Shift+Right Shift+Right Right")
                                                            << 5 << 0;

    // Lines "0" to "9": rows of three bytes with CR LF; three rows show whole.
    QByteArray lines;
    for (char digit = '0'; digit <= '9'; ++digit)
        lines += QByteArray(1, digit) + "\r\n";
    QTest::newRow("Page Down: the visible rows less one") << lines << 0 << keys("PgDown") << 6 << 0;
    QTest::newRow("Page Down twice") << lines << 1 << keys("PgDown PgDown") << 13 << 0;
    QTest::newRow("Page Up") << lines << 19 << keys("PgUp") << 13 << 0;
    QTest::newRow("Shift+Page Down") << lines << 0 << keys("Shift+PgDown") << 6 << 6;
}

void TestMemo::caretMoves()
{
    QFETCH(QByteArray, text);
    QFETCH(int, start);
    QFETCH(QStringList, keys);
    QFETCH(int, caret);
    QFETCH(int, selected);

    Window window;
    QVERIFY(window.ready());
    // If the named font is replaced by a proportional one, the test stops here and not with
    // puzzling caret positions later.
    QCOMPARE(window.memo->Layout().Advances().advance[' '], window.memo->Layout().Advances().advance['a']);
    window.fitColumns(10);
    window.fitRows(3);
    // The new size may reach the layout only after events have run. The text is set once rows hold
    // fewer than eleven columns, as the wrap points in the data assume.
    QTRY_VERIFY(window.memo->Layout().Width() < 11 * window.memo->Layout().Advances().advance['a']);
    window.memo->Lines.SetText(text);
    window.memo->Tag = 0;
    window.memo->SetSelection(start, 0);
    // Created after SetText(), so it counts just what the keys cause. Moving or selecting must not
    // report a change.
    QSignalSpy changes(window.memo, &TMemo::OnChange);

    sendKeys(window.memo, keys);
    QCOMPARE(window.memo->CaretPosition(), caret);
    QCOMPARE(window.memo->SelLength(), selected);
    QCOMPARE(window.memo->Lines.Text(), text);
    QCOMPARE(changes.count(), 0);
    // The caret is in sight.
    QVERIFY(window.memo->contentsRect().contains(window.memo->inputMethodQuery(Qt::ImCursorRectangle).toRect()));
}

void TestMemo::typingAndUndoThroughKeys()
{
    Window window;
    QVERIFY(window.ready());
    TMemo *memo = window.memo;
    QSignalSpy changes(memo, &TMemo::OnChange);
    QSignalSpy moves(memo, &TMemo::CaretMoved);

    QTest::keyClicks(memo, QStringLiteral("ab"));
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("c"));
    QCOMPARE(memo->Lines.Text(), QByteArray("ab\r\nc"));
    // One change for each of a, b, Return and c. Return counts once, although it puts in the two
    // bytes CR and LF.
    QCOMPARE(changes.count(), 4);
    QVERIFY(moves.count() >= 4);

    QTest::keyClick(memo, Qt::Key_Left);
    QTest::keyClick(memo, Qt::Key_Left);
    // From 5, the end of the text, the first Left goes to 4 and the second crosses the break to 2.
    // Neither is a change, so the count stays at four.
    QCOMPARE(memo->CaretPosition(), 2);
    QCOMPARE(changes.count(), 4);

    // Backspace and Delete remove a break whole; Ctrl+Backspace a word.
    QTest::keyClick(memo, Qt::Key_Delete);
    QCOMPARE(memo->Lines.Text(), QByteArray("abc"));
    // The joined text is "abc" with the caret still at 2, so the word part before it, "ab", goes
    // and "c" remains.
    QTest::keyClick(memo, Qt::Key_Backspace, Qt::ControlModifier);
    QCOMPARE(memo->Lines.Text(), QByteArray("c"));
    QCOMPARE(changes.count(), 6);

    // Every undo and redo is a change; Ctrl+Y and Ctrl+Shift+Z both redo.
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(memo->Lines.Text(), QByteArray("abc"));
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(memo->Lines.Text(), QByteArray("ab\r\nc"));
    // Six changes so far plus two undos. The two redos below bring the count to ten.
    QCOMPARE(changes.count(), 8);
    QTest::keyClick(memo, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(memo->Lines.Text(), QByteArray("abc"));
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(memo->Lines.Text(), QByteArray("c"));
    QCOMPARE(changes.count(), 10);
    // How many typed characters make one undo step is left open: the loop goes on until nothing is
    // left to undo, and the text must then be empty as at the start.
    while (memo->CanUndo())
        QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(memo->Lines.Text(), QByteArray());

    // Ctrl+A selects everything; typing replaces it; Tab types nothing and keeps the focus.
    memo->Lines.SetText("some text");
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(memo->SelLength(), 9);
    QTest::keyClicks(memo, QStringLiteral("x"));
    QTest::keyClick(memo, Qt::Key_Tab);
    // Shift+Return enters a break just as Return does. The expected "x" and break therefore also
    // show that Tab left no character in between.
    QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(memo->Lines.Text(), QByteArray("x\r\n"));
    QVERIFY(memo->hasFocus());
}

void TestMemo::altLetterTypesNothing_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("typed");

    // 0x0424 is the code point of the letter itself, used as key code for a letter outside Latin.
    // An empty last column means that the key must leave the text alone.
    QTest::newRow("Alt+Ф") << 0x0424 << int(Qt::AltModifier) << QStringLiteral("ф") << QByteArray();
    QTest::newRow("Alt+F") << int(Qt::Key_F) << int(Qt::AltModifier) << QStringLiteral("f") << QByteArray();
    QTest::newRow("Alt+Shift+F") << int(Qt::Key_F) << int(Qt::AltModifier | Qt::ShiftModifier) << QStringLiteral("F")
                                 << QByteArray();
    // Such a key event carries a control character as its text, so looking for empty text would
    // not be enough to keep it out.
    QTest::newRow("Ctrl+F") << int(Qt::Key_F) << int(Qt::ControlModifier) << QStringLiteral("\x06") << QByteArray();
    // AltGr arrives as a modifier of its own and must not be taken for Alt. The expected bytes are
    // those of Windows-1251: 0x88 for the euro sign, and 0xF4 for the small letter in the row
    // below.
    QTest::newRow("AltGr+E types the euro sign")
        << int(Qt::Key_E) << int(Qt::GroupSwitchModifier) << QStringLiteral("€") << QByteArray("\x88");
    QTest::newRow("Ф without Alt types") << 0x0424 << int(Qt::NoModifier) << QStringLiteral("ф")
                                         << QByteArray("\xF4");
}

void TestMemo::altLetterTypesNothing()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QByteArray, typed);

    Window window;
    QVERIFY(window.ready());
    QSignalSpy changes(window.memo, &TMemo::OnChange);
    // The text is passed explicitly, since key and text are independent here: a key code with Alt
    // still brings the letter it would type. A click is a press and a release, and at most one
    // change may follow.
    QTest::sendKeyEvent(QTest::Click, window.memo, Qt::Key(key), text, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(window.memo->Lines.Text(), typed);
    QCOMPARE(changes.count(), typed.isEmpty() ? 0 : 1);
}

void TestMemo::whatEntersIsComposedAndEndsAtANul_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("incoming");
    QTest::addColumn<QByteArray>("text");

    const QString nulInside = QStringLiteral("e") + QChar(0) + QStringLiteral("f");
    const QString nulFirst = QChar(0) + QStringLiteral("f");
    for (const QString &way : {QStringLiteral("paste"), QStringLiteral("drop"), QStringLiteral("input method"),
                               QStringLiteral("accessibility")}) {
        QTest::addRow("%s, NUL inside", qPrintable(way)) << way << nulInside << QByteArray("[e]");
        QTest::addRow("%s, NUL first", qPrintable(way)) << way << nulFirst << QByteArray("[]");
        QTest::addRow("%s, no NUL", qPrintable(way)) << way << QStringLiteral("e\nf") << QByteArray("[e\r\nf]");
        // A letter and a combining mark, as text copied from PDFs comes: the code page has the letter whole.
        QTest::addRow("%s, decomposed short i", qPrintable(way))
            << way << QStringLiteral("\u0438\u0306") << QByteArray("[\xE9]");
        QTest::addRow("%s, decomposed io", qPrintable(way))
            << way << QStringLiteral("\u0435\u0308\u0436") << QByteArray("[\xB8\xE6]");
        QTest::addRow("%s, decomposed capital IO", qPrintable(way))
            << way << QStringLiteral("\u0415\u0308\u043b\u043a\u0430") << QByteArray("[\xA8\xEB\xEA\xE0]");
        // A mark that makes no letter of the code page goes; the letter stays.
        QTest::addRow("%s, stress mark", qPrintable(way))
            << way << QStringLiteral("\u0437\u0430\u0301\u043c\u043e\u043a") << QByteArray("[\xE7\xE0\xEC\xEE\xEA]");
        QTest::addRow("%s, acute on a Latin letter", qPrintable(way))
            << way << QStringLiteral("cafe\u0301") << QByteArray("[cafe]");
        QTest::addRow("%s, a mark at the start", qPrintable(way))
            << way << QStringLiteral("\u0301ab") << QByteArray("[ab]");
        QTest::addRow("%s, a breve that composes and a stress mark that does not", qPrintable(way))
            << way << QStringLiteral("\u0438\u0306\u0301") << QByteArray("[\xE9]");
        QTest::addRow("%s, a mark on a character the code page lacks", qPrintable(way))
            << way << QStringLiteral("\u00f8\u0301\u00e9") << QByteArray("[??]");
    }
}

void TestMemo::whatEntersIsComposedAndEndsAtANul()
{
    QFETCH(QString, way);
    QFETCH(QString, incoming);
    QFETCH(QByteArray, text);

    Window window;
    QVERIFY(window.ready());
    TMemo *memo = window.memo;
    memo->Lines.SetText("[]");
    memo->SetSelection(1, 0);
    if (way == QLatin1String("paste")) {
        QApplication::clipboard()->setText(incoming);
        memo->PasteFromClipboard();
    } else if (way == QLatin1String("drop")) {
        QMimeData data;
        data.setText(incoming);
        const QPointF at = middleLeft(memo->CharacterRect(1));
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(memo, &enter);
        QVERIFY(enter.isAccepted());
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(memo, &move);
        QVERIFY(move.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(memo, &drop);
        QVERIFY(drop.isAccepted());
    } else if (way == QLatin1String("input method")) {
        QInputMethodEvent commit;
        commit.setCommitString(incoming);
        QApplication::sendEvent(memo, &commit);
    } else {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(memo);
        QVERIFY(accessible && accessible->editableTextInterface());
        accessible->editableTextInterface()->insertText(1, incoming);
    }
    QCOMPARE(memo->Lines.Text(), text);
    QVERIFY(!memo->Lines.Text().contains('\0'));
}

void TestMemo::wordKeysStopWhereQtsOwnWidgetsStop_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("Latin words and punctuation") << QStringLiteral("Hello world, foo.bar baz");
    QTest::newRow("Cyrillic, digits and punctuation") << QStringLiteral("Привет, мир: 42 раза; ёж-Ёлка!");
    QTest::newRow("underscores") << QStringLiteral("snake_case _lead trail_ a__b _");
    QTest::newRow("« » — … №") << QStringLiteral("«Ёлка» — ёж… №5 «a»—b … № 7");
    QTest::newRow("runs of spaces and punctuation") << QStringLiteral("  ...  ,,,  word  ");
    QTest::newRow("every ASCII sign") << QStringLiteral("x=(y+z)*2; a->b ~c|d 'q' \"w\" `e` [f] {g} <h> @i #j $k %l ^m &n !o ?p /q \\r");
    QTest::newRow("tabs and no-break spaces") << QStringLiteral("a\tb\u00a0c \t d\u00a0\u00a0, e");
    QTest::newRow("line ends") << QStringLiteral("one\ntwo  \n\n  three,\n...\n");
    QTest::newRow("CR LF") << QStringLiteral("first line\r\n  second, line\r\n\r\n»end«\r\n");
    QTest::newRow("a break after punctuation and spaces") << QStringLiteral("end. \n, start");
}

void TestMemo::wordKeysStopWhereQtsOwnWidgetsStop()
{
    // Ctrl+arrows, with Shift and as deletions, from every place in the
    // text, against the other Qt programs on the desktop.
    QFETCH(QString, text);
    Window window;
    QVERIFY(window.ready());
    TMemo *memo = window.memo;
    QPlainTextEdit qt;
    // The raw text: toPlainText() would turn a no-break space into a space.
    const auto plainOf = [&qt] {
        return qt.document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    };
    qt.setPlainText(text);
    const QString plain = plainOf();
    // Our offsets count a break as two bytes.
    const auto ours = [&](const QString &qtText, int qtPosition) {
        return int(CodePage::encode(qtText.left(qtPosition)).replace("\n", "\r\n").size());
    };
    const auto oursWhole = [](const QString &qtText) { return CodePage::encode(qtText).replace("\n", "\r\n"); };

    const struct
    {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier},
        {"Ctrl+Shift+Left", Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier},
        {"Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier},
        {"Ctrl+Right", Qt::Key_Right, Qt::ControlModifier},
        {"Ctrl+Shift+Right", Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier},
        {"Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier},
    };
    for (const auto &key : keys) {
        for (int start = 0; start <= plain.size(); ++start) {
            qt.setPlainText(text);
            QTextCursor cursor = qt.textCursor();
            cursor.setPosition(start);
            qt.setTextCursor(cursor);
            memo->Lines.SetText(CodePage::encode(text));
            QCOMPARE(memo->Lines.Text(), oursWhole(plain));
            memo->SetSelection(ours(plain, start), 0);

            QTest::keyClick(&qt, key.key, key.modifiers);
            QTest::keyClick(memo, key.key, key.modifiers);

            const QString qtAfter = plainOf();
            const QString where = QStringLiteral("%1 from %2 in \"%3\"")
                                      .arg(QLatin1String(key.name))
                                      .arg(start)
                                      .arg(QString(plain).replace(QLatin1Char('\n'), QStringLiteral("\\n")));
            QVERIFY2(memo->Lines.Text() == oursWhole(qtAfter),
                     qPrintable(where + QStringLiteral(": text \"") + CodePage::decode(memo->Lines.Text())
                                + QStringLiteral("\", Qt's \"") + qtAfter + QStringLiteral("\"")));
            const int caret = ours(qtAfter, qt.textCursor().position());
            const int anchor = ours(qtAfter, qt.textCursor().anchor());
            QVERIFY2(memo->CaretPosition() == caret,
                     qPrintable(where + QStringLiteral(": caret at %1, Qt's at %2").arg(memo->CaretPosition()).arg(caret)));
            QVERIFY2(memo->SelStart() == std::min(caret, anchor) && memo->SelLength() == std::abs(caret - anchor),
                     qPrintable(where + QStringLiteral(": selection %1+%2, Qt's anchor at %3")
                                            .arg(memo->SelStart()).arg(memo->SelLength()).arg(anchor)));
        }
    }
}

void TestMemo::undoTakesBackALineAtATime()
{
    Window window;
    QVERIFY(window.ready());
    TMemo *memo = window.memo;
    QTest::keyClicks(memo, QStringLiteral("line one"));
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("line two"));
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("line three"));

    const QByteArray steps[] = {"line one\r\nline two\r\n", "line one\r\n", ""};
    for (const QByteArray &before : steps) {
        QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(memo->Lines.Text(), before);
    }
    QVERIFY(!memo->CanUndo());
}

void TestMemo::styleChangeRewrapsForTheCaretWidth()
{
    class WideCaret : public QProxyStyle
    {
    public:
        int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
        {
            return metric == PM_TextCursorWidth ? 12 : QProxyStyle::pixelMetric(metric, option, widget);
        }
    };

    Window window;
    QVERIFY(window.ready());
    TMemo *memo = window.memo;
    const int caret = memo->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, memo);
    const qint64 before = memo->Layout().Width();
    // A row exactly as wide as the text area holds now.
    const int columns = int(before / memo->Layout().Advances().advance['a']);
    memo->Lines.SetText(QByteArray(columns, 'a'));
    QCOMPARE(memo->VisualLineCount(), 1);

    WideCaret wide;
    memo->setStyle(&wide);
    // The room kept for the caret at a row's end is the new caret's width.
    QCOMPARE(memo->Layout().Width(), before - qint64(12 - caret) * MemoAdvances::Unit);
    QCOMPARE(memo->VisualLineCount(), 2);
    memo->setStyle(nullptr);
}

void TestMemo::viewFollowsTheCaretTheWheelAndADrag()
{
    Window window;
    QVERIFY(window.ready());
    window.fitRows(3);
    TMemo *memo = window.memo;
    // Lines "00" to "29", four bytes each with CR LF.
    QByteArray text;
    for (int line = 0; line < 30; ++line)
        text += QByteArray::number(line).rightJustified(2, '0') + "\r\n";
    memo->Lines.SetText(text);
    const int rowHeight = memo->CharacterRect(0).height();
    const int firstTop = memo->CharacterRect(0).top();

    // Ctrl+End scrolls the least: the caret's row becomes the last whole row.
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(memo->Layout().Anchor(), qsizetype(28 * 4));
    QCOMPARE(memo->CharacterRect(memo->CaretPosition()).top(), firstTop + 2 * rowHeight);
    QTest::keyClick(memo, Qt::Key_Up);
    QCOMPARE(memo->Layout().Anchor(), qsizetype(28 * 4));
    QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(memo->Layout().Anchor(), qsizetype(0));

    // The wheel: so many rows per notch, the caret stays where it was.
    const QPoint inside = memo->rect().center();
    // An angle of 120 is one notch of an ordinary wheel, and the negative sign turns towards the
    // end of the text. With the usual three lines per notch the anchor becomes 12.
    QWheelEvent notch(inside, memo->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(memo, &notch);
    QCOMPARE(memo->Layout().Anchor(), qsizetype(QApplication::wheelScrollLines() * 4));
    QCOMPARE(memo->CaretPosition(), 0);
    QWheelEvent back(inside, memo->mapToGlobal(inside), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(memo, &back);
    QCOMPARE(memo->Layout().Anchor(), qsizetype(0));

    // Dragging below the edge scrolls on and selects as it goes.
    QTest::mousePress(memo, Qt::LeftButton, {}, middleLeft(memo->CharacterRect(0)));
    const QPointF past(10, memo->height() + 10);
    // A move event has no button of its own, so the first button argument is NoButton, while the
    // second says that the left one is held down. Without that the move would not be a drag.
    QMouseEvent below(QEvent::MouseMove, past, memo->mapToGlobal(past), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo, &below);
    QTRY_VERIFY(memo->Layout().Anchor() >= 4 * 4);
    QTest::mouseRelease(memo, Qt::LeftButton, {}, QPoint(10, memo->height() + 10));
    QCOMPARE(memo->SelStart(), 0);
    QVERIFY(memo->SelLength() >= 6 * 4);

    // A caret in sight stays in sight when the text area shrinks.
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    memo->setFixedHeight(memo->height() - rowHeight);
    QTRY_VERIFY(memo->contentsRect().contains(memo->inputMethodQuery(Qt::ImCursorRectangle).toRect()));
}

void TestMemo::repaintsOnlyWhatChanged()
{
    if (QApplication::cursorFlashTime() <= 0)
        QSKIP("The caret does not blink here");
    Window window;
    QVERIFY(window.ready());
    TMemo *memo = window.memo;
    memo->Lines.SetText("one\r\ntwo\r\nthree\r\nfour\r\nfive");
    // Position 10 is the start of "three": two lines of three letters and a break, five bytes
    // each, come before it.
    memo->SetSelection(10, 0);
    // Lets the paints caused by showing the window and setting the text run out, so that they are
    // not recorded as part of a blink.
    QTest::qWait(50);

    struct Painted : QObject
    {
        QList<QRect> rects;
        // Notes the rectangle of each paint event and returns false, so the text area still
        // receives the event and paints as usual.
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                rects.append(static_cast<QPaintEvent *>(event)->rect());
            return false;
        }
    } painted;
    memo->installEventFilter(&painted);

    // A blink paints the caret alone.
    const QRect caret = memo->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // Nothing is sent to the widget here. The first recorded paint has to come from the caret's
    // own timer.
    QTRY_VERIFY(!painted.rects.isEmpty());
    for (const QRect &rect : painted.rects)
        QVERIFY(caret.contains(rect));

    // A key paints from the row before the edit down, never the rows above that.
    painted.rects.clear();
    QTest::keyClicks(memo, QStringLiteral("x"));
    QTRY_VERIFY(!painted.rects.isEmpty());
    // Position 5 is the start of "two", the row above the edited one. That row may be painted
    // again, the row with "one" may not.
    const int rowBefore = memo->CharacterRect(5).top();
    for (const QRect &rect : painted.rects)
        QVERIFY(rect.top() >= rowBefore);
    memo->removeEventFilter(&painted);
}

void TestMemo::droppedFilesAreNotTakenInAsText()
{
    Window window;
    QVERIFY(window.ready());
    TMemo *memo = window.memo;
    memo->Lines.SetText("[]");
    QMimeData data;
    // The data offers a file URL and its path as plain text at the same time. The text alone would
    // be acceptable, so the refusal must come from looking at the URLs.
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a file.txt"))});
    data.setText(QStringLiteral("/tmp/a file.txt"));
    const QPoint at = memo->CharacterRect(1).center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo, &enter);
    QVERIFY(!enter.isAccepted());
    // Sent although the drag was refused on entering, to show that the drop handler does not rely
    // on the earlier refusal and leaves the text alone.
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo, &drop);
    QVERIFY(!drop.isAccepted());
    QCOMPARE(memo->Lines.Text(), QByteArray("[]"));

    // A web address is text like any other.
    data.setUrls({QUrl(QStringLiteral("https://example.org/"))});
    data.setText(QStringLiteral("https://example.org/"));
    QDragEnterEvent web(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo, &web);
    QVERIFY(web.isAccepted());
}

void TestMemo::clicksHitTheNearestBoundary()
{
    Window window;
    QVERIFY(window.ready());
    window.fitColumns(10);
    TMemo *memo = window.memo;
    QTRY_VERIFY(memo->Layout().Width() < 11 * memo->Layout().Advances().advance['a']);
    // After the wrapped line come a control character at 18, byte 0xAD at 19, a tab at 20 and an
    // "x" at 21. These have no ordinary glyph or width, yet a click must find their boundaries
    // too.
    const QByteArray text("aaaa bbbb cccc\r\ndd\x01\xAD\tx");
    memo->Lines.SetText(text);
    QVERIFY(memo->VisualLineCount() >= 3);

    // Runs up to and including the text's size, 22, so the end of the text is clicked as well.
    // There and at the line break at 14 no character is drawn, but the rectangle must still not be
    // empty.
    for (int position = 0; position <= text.size(); ++position) {
        if (position == 15)
            continue; // between CR and LF: no caret position
        const QRect rect = memo->CharacterRect(position);
        QVERIFY2(!rect.isEmpty(), qPrintable(QString::number(position)));
        if (position == 10)
            continue; // a wrap point: the start of the second row, drawn there
        QTest::mouseClick(memo, Qt::LeftButton, {}, middleLeft(rect));
        QCOMPARE(memo->CaretPosition(), position);
        // The leftmost pixel must give the same position as the click one pixel further in, so
        // drawing and hit-testing agree on where a character begins.
        QCOMPARE(memo->PositionAt(QPoint(rect.left(), rect.center().y())), position);
    }

    // Shift+click extends from the caret; a double click takes a word, a triple click the line.
    QTest::mouseClick(memo, Qt::LeftButton, {}, middleLeft(memo->CharacterRect(1)));
    QTest::mouseClick(memo, Qt::LeftButton, Qt::ShiftModifier, middleLeft(memo->CharacterRect(7)));
    QCOMPARE(memo->SelStart(), 1);
    QCOMPARE(memo->SelLength(), 6);
    const QPoint inWord = memo->CharacterRect(6).center();
    QTest::mouseDClick(memo, Qt::LeftButton, {}, inWord);
    QCOMPARE(memo->SelText(), QStringLiteral("bbbb"));
    // A further press at the same spot right after the double click counts as the third click. It
    // takes the line between breaks, thus both wrapped rows, and leaves the break itself out.
    QTest::mousePress(memo, Qt::LeftButton, {}, inWord);
    QTest::mouseRelease(memo, Qt::LeftButton, {}, inWord);
    QCOMPARE(memo->SelText(), QStringLiteral("aaaa bbbb cccc"));
}

void TestMemo::clickPastARowsEndStaysOnThatRow()
{
    Window window;
    QVERIFY(window.ready());
    window.fitColumns(10);
    TMemo *memo = window.memo;
    QTRY_VERIFY(memo->Layout().Width() < 11 * memo->Layout().Advances().advance['a']);
    memo->Lines.SetText("aaaa bbbb cccc");
    const QRect firstRow = memo->CharacterRect(0);
    // Asked by position, 10 belongs to the second row. The caret rectangle further down can differ
    // for the same position, because the caret also knows which row it was put on.
    const QRect secondRow = memo->CharacterRect(10);
    QVERIFY(secondRow.top() > firstRow.top());

    // Past the end of the first row: the caret is at the wrap point but drawn on the first row.
    QTest::mouseClick(memo, Qt::LeftButton, {}, QPoint(memo->contentsRect().right() - 1, firstRow.center().y()));
    QCOMPARE(memo->CaretPosition(), 10);
    QCOMPARE(memo->inputMethodQuery(Qt::ImCursorRectangle).toRect().top(), firstRow.top());
    // Home from there goes to the start of that row, not of the next.
    QTest::keyClick(memo, Qt::Key_Home);
    QCOMPARE(memo->CaretPosition(), 0);
}

void TestMemo::surroundingTextStaysBounded()
{
    Window window;
    QVERIFY(window.ready());
    TMemo *memo = window.memo;
    QByteArray line;
    // Each word takes six bytes, and the line grows to at least 2 MiB without a break. Handing
    // over the caret's whole line would therefore exceed the limits checked below.
    for (int word = 0; line.size() < 2 * 1024 * 1024; ++word)
        line += "word" + QByteArray::number(word % 10) + ' ';
    memo->Lines.SetText("before\r\n" + line + "\r\nafter");
    // Eight bytes for "before" and its break, then 1 MiB and 3 bytes into the long line. That is
    // 1048579 = 6 * 174763 + 1, one byte into a word and far from both ends of the line.
    const int caret = 8 + 1024 * 1024 + 3;
    memo->SetSelection(caret - 10, 10);

    const QString surrounding = memo->inputMethodQuery(Qt::ImSurroundingText).toString();
    const int position = memo->inputMethodQuery(Qt::ImCursorPosition).toInt();
    const int anchor = memo->inputMethodQuery(Qt::ImAnchorPosition).toInt();
    QVERIFY(surrounding.size() <= 1024);
    // The lower limit keeps the excerpt useful: with so much text around the caret, it must come
    // close to the 1024 allowed.
    QVERIFY(surrounding.size() >= 1000);
    // Both numbers count from the start of the excerpt and not of the document. Their distance is
    // the selection's length, and cutting ten characters at the anchor must give the selected
    // text.
    QCOMPARE(position - anchor, 10);
    QCOMPARE(surrounding.mid(anchor, 10), memo->SelText());
    QCOMPARE(memo->inputMethodQuery(Qt::ImCurrentSelection).toString(), memo->SelText());
    const QString before = memo->inputMethodQuery(Qt::ImTextBeforeCursor).toString();
    const QString after = memo->inputMethodQuery(Qt::ImTextAfterCursor).toString();
    QVERIFY(!before.isEmpty() && before.size() <= 1024);
    QVERIFY(!after.isEmpty() && after.size() <= 1024);
    // Two queries describe the text before the caret, and their last hundred characters have to
    // agree even if the two excerpts begin at different places.
    QVERIFY(surrounding.left(position).endsWith(before.right(100)));

    // Near a line break the surrounding text is the caret's line only.
    memo->Lines.SetText("abc\r\ndef\r\nghi");
    memo->SetSelection(6, 0);
    // The second line starts at 5, after "abc" and its break, so position 6 is column 1 within
    // "def".
    QCOMPARE(memo->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("def"));
    QCOMPARE(memo->inputMethodQuery(Qt::ImCursorPosition).toInt(), 1);
    QCOMPARE(memo->inputMethodQuery(Qt::ImHints).toInt() & Qt::ImhMultiLine, int(Qt::ImhMultiLine));
    QVERIFY(memo->inputMethodQuery(Qt::ImEnabled).toBool());
    QVERIFY(memo->testAttribute(Qt::WA_InputMethodEnabled));
}

void TestMemo::inputMethodPreeditAndReplacement()
{
    Window window;
    QVERIFY(window.ready());
    TMemo *memo = window.memo;
    memo->Lines.SetText("abcdef");
    memo->SetSelection(3, 0);
    QSignalSpy changes(memo, &TMemo::OnChange);

    // The pre-edit is drawn, never put into the text.
    QInputMethodEvent preedit(QStringLiteral("\u4E2D"), {});
    QApplication::sendEvent(memo, &preedit);
    QCOMPARE(memo->Lines.Text(), QByteArray("abcdef"));
    QCOMPARE(changes.count(), 0);

    // The replacement applies before the commit string, which keeps to the code page.
    QInputMethodEvent commit;
    // Relative to the caret at 3, the replacement starts at 3 - 2 = 1 and is one long, so "b"
    // goes. The first committed letter becomes byte 0xC6; the second is not in the code page and
    // enters as a question mark.
    commit.setCommitString(QStringLiteral("Ж\u4E2D"), -2, 1);
    QApplication::sendEvent(memo, &commit);
    QCOMPARE(memo->Lines.Text(), QByteArray("a\xC6?cdef"));
    // Two bytes went in at position 1, so the caret stands at 1 + 2 = 3, right behind them.
    QCOMPARE(memo->CaretPosition(), 3);
    // Removing the old character and inserting the new text are reported together as one change.
    QCOMPARE(changes.count(), 1);
}

void TestMemo::selectionHiddenWithoutFocus()
{
    Window window;
    QVERIFY(window.ready());
    TMemo *memo = window.memo;
    memo->Lines.SetText("selected text");
    memo->SelectAll();
    const QColor highlight = memo->palette().color(QPalette::Active, QPalette::Highlight);
    // Looks at two pixels of the third character's cell, its centre and one near the top left
    // corner, because the glyph may cover one of them. Either in the highlight colour means that
    // the selection is drawn.
    const auto showsHighlight = [memo, highlight] {
        const QImage image = memo->grab().toImage();
        const QRect row = memo->CharacterRect(2);
        return image.pixelColor(row.center()) == highlight
            || image.pixelColor(row.topLeft() + QPoint(0, 1)) == highlight;
    };
    QVERIFY(showsHighlight());

    window.other->setFocus();
    QTRY_VERIFY(window.other->hasFocus());
    QVERIFY(!showsHighlight());
    // Hidden, not dropped: all 13 characters stay selected, so the highlight can come back with
    // the focus.
    QCOMPARE(memo->SelLength(), 13);

    memo->setFocus();
    QTRY_VERIFY(memo->hasFocus());
    QVERIFY(showsHighlight());
}

void TestMemo::selectionOfferedAsPrimarySelection()
{
    QClipboard *clipboard = QApplication::clipboard();
    if (!clipboard->supportsSelection())
        QSKIP("This platform has no primary selection");
    Window window;
    QVERIFY(window.ready());
    TMemo *memo = window.memo;
    memo->Lines.SetText("one\r\ntwo three");
    // Six bytes from position 2 on: "e", CR, LF and "two". Other programs get the break as a
    // single LF, so the offered text has five characters.
    memo->SetSelection(2, 6);
    QCOMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("e\ntwo"));

    // Typing over it keeps what was offered.
    QTest::keyClicks(memo, QStringLiteral("X"));
    // Typing replaces the selection, break included, and joins "on", "X" and " three". The offer
    // must outlast the selection it came from.
    QCOMPARE(memo->Lines.Text(), QByteArray("onX three"));
    QCOMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("e\ntwo"));
}

void TestMemo::middleClickPastesThePrimarySelection()
{
    QClipboard *clipboard = QApplication::clipboard();
    if (!clipboard->supportsSelection())
        QSKIP("This platform has no primary selection");
    Window window;
    QVERIFY(window.ready());
    TMemo *memo = window.memo;
    memo->Lines.SetText("[]");
    clipboard->setText(QStringLiteral("primary\nselection"), QClipboard::Selection);
    // The click falls between the brackets, and the text goes in there, with its LF turned into CR
    // LF.
    QTest::mouseClick(memo, Qt::MiddleButton, {}, middleLeft(memo->CharacterRect(1)));
    QCOMPARE(memo->Lines.Text(), QByteArray("[primary\r\nselection]"));
}

void TestMemo::draggingTheSelectionMovesIt_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("move") << int(Qt::NoModifier) << QByteArray("to the end:move me ");
    QTest::newRow("Ctrl copies") << int(Qt::ControlModifier) << QByteArray("move me to the end:move me ");
}

void TestMemo::draggingTheSelectionMovesIt()
{
    QFETCH(int, modifiers);
    QFETCH(QByteArray, text);

    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QSKIP("This platform has no drag and drop");
    Window window;
    QVERIFY(window.ready());
    TMemo *memo = window.memo;
    memo->Lines.SetText("move me to the end:");
    memo->SetSelection(0, 8);
    const QPoint from = memo->CharacterRect(3).center();
    const QPoint to = memo->CharacterRect(19).center() + QPoint(2, 0);
    QVERIFY(dragAndDrop(memo, from, memo, to, Qt::KeyboardModifiers(modifiers)));
    QTRY_COMPARE(memo->Lines.Text(), text);
    QCOMPARE(memo->SelText(), QStringLiteral("move me "));

    // A move is one undo step.
    memo->Undo();
    QCOMPARE(memo->Lines.Text(), QByteArray("move me to the end:"));
    QVERIFY(!memo->CanUndo());
}

void TestMemo::editDuringADragLeavesTheRightBytes_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QByteArray>("text");

    // "move me " is dragged out of "move me to the end:" into another control; meanwhile the text changes.
    QTest::newRow("an insertion before the dragged text") << 0 << 0 << QStringLiteral("++")
                                                          << QByteArray("++to the end:");
    QTest::newRow("a removal after it") << 14 << 5 << QString() << QByteArray("to the");
    QTest::newRow("an edit inside it: the source stays") << 2 << 1 << QStringLiteral("+")
                                                         << QByteArray("mo+e me to the end:");
}

void TestMemo::editDuringADragLeavesTheRightBytes()
{
    QFETCH(int, position);
    QFETCH(int, length);
    QFETCH(QString, replacement);
    QFETCH(QByteArray, text);

    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QSKIP("This platform has no drag and drop");
    Window window;
    QVERIFY(window.ready());
    TMemo *memo = window.memo;
    memo->Lines.SetText("move me to the end:");
    memo->SetSelection(0, 8);
    const QPoint from = memo->CharacterRect(3).center();
    const QPoint to = window.other->rect().center();

    // From inside the drag's loop: an edit (as an accessibility client
    // makes), then the drop into the line edit.
    bool edited = false;
    QVERIFY(dragAndDrop(memo, from, window.other, to, Qt::NoModifier,
                        [&] { edited = memo->ReplaceRange(position, length, replacement); }));
    QVERIFY(edited);
    QTRY_COMPARE(window.other->text(), QStringLiteral("move me "));
    QTRY_COMPARE(memo->Lines.Text(), text);
}

void TestMemo::contextMenuEntriesFollowTheState()
{
    Window window;
    QVERIFY(window.ready());
    TMemo *memo = window.memo;
    // Sends the event directly and returns the popup that is open afterwards, or null if there is
    // none. This needs a menu that opens without blocking until it is closed.
    const auto openMenu = [memo]() -> QMenu * {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), memo->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(memo, &event);
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    };
    // Builds one sign per entry in menu order, "+" for enabled and "-" for disabled, and leaves
    // separators out. Seven signs thus stand for the seven names checked below.
    const auto states = [](QMenu *menu) {
        QString states;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator())
                states += action->isEnabled() ? QLatin1Char('+') : QLatin1Char('-');
        }
        return states;
    };

    // The clipboard may still hold text from an earlier test, and Paste would then be enabled in
    // the first comparison.
    QApplication::clipboard()->clear();
    QMenu *menu = openMenu();
    QVERIFY(menu);
    QStringList names;
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator())
            names << action->text().section(QLatin1Char('\t'), 0, 0);
    }
    QCOMPARE(names, (QStringList{QStringLiteral("&Undo"), QStringLiteral("&Redo"), QStringLiteral("Cu&t"),
                                 QStringLiteral("&Copy"), QStringLiteral("&Paste"), QStringLiteral("Delete"),
                                 QStringLiteral("Select All")}));
    // Undo, Redo, Cut, Copy, Paste, Delete, Select All: an empty text, nothing on the clipboard.
    QCOMPARE(states(menu), QStringLiteral("-------"));
    menu->close();

    QApplication::clipboard()->setText(QStringLiteral("clip"));
    QTest::keyClicks(memo, QStringLiteral("abc"));
    memo->SetSelection(1, 1);
    menu = openMenu();
    // Typing can be undone but there is nothing to redo, hence the single minus in second place.
    // One character is selected and the clipboard has text, so the others are enabled.
    QCOMPARE(states(menu), QStringLiteral("+-+++++"));
    // Entries are found by object name, which does not change with the language as their labels
    // do.
    QAction *remove = menu->findChild<QAction *>(QStringLiteral("edit-delete"));
    QVERIFY(remove);
    remove->trigger();
    menu->close();
    QCOMPARE(memo->Lines.Text(), QByteArray("ac"));

    // Undo brings the selection back with the text.
    memo->Undo();
    QCOMPARE(memo->SelText(), QStringLiteral("b"));
    menu = openMenu();
    // The undo made a redo possible, so now all seven are enabled.
    QCOMPARE(states(menu), QStringLiteral("+++++++"));
    menu->findChild<QAction *>(QStringLiteral("edit-paste"))->trigger();
    menu->close();
    QCOMPARE(memo->Lines.Text(), QByteArray("aclipc"));
    memo->SetSelection(0, 0);
    menu = openMenu();
    // Pasting has dropped the redo step, and without a selection Cut, Copy and Delete are off.
    // Undo, Paste and Select All remain.
    QCOMPARE(states(menu), QStringLiteral("+---+-+"));
    menu->close();
}

void TestMemo::contextMenuSpeaksRussianWithQtsTranslation()
{
    QTranslator translator;
    if (!translator.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QSKIP("Qt's Russian translation is not installed");
    // Has to happen before the menu is opened, so that its labels are looked up with the
    // translation in place.
    QCoreApplication::installTranslator(&translator);
    Window window;
    QVERIFY(window.ready());
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), window.memo->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(window.memo, &event);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    const QString undo
        = menu->findChild<QAction *>(QStringLiteral("edit-undo"))->text().section(QLatin1Char('\t'), 0, 0);
    const QString selectAll
        = menu->findChild<QAction *>(QStringLiteral("select-all"))->text().section(QLatin1Char('\t'), 0, 0);
    menu->close();
    // Taken out before the comparisons, since a failing one returns at once. Both labels have been
    // copied by then and no longer need the menu.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(undo, translator.translate("QWidgetTextControl", "&Undo"));
    // A lookup without a result gives an empty string, so equality alone would say little. A small
    // Cyrillic letter proves that a translation was found.
    QVERIFY(undo.contains(QRegularExpression(QStringLiteral("[\u0430-\u044F]"))));
    QCOMPARE(selectAll, translator.translate("QWidgetTextControl", "Select All"));
}

void TestMemo::everyByteSurvivesLoadEditAndSave()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray bytes;
    // All byte values but NUL, CR and LF, which makes 253. NUL ends a text that enters, and CR and
    // LF are line breaks, of which one regular pair is added below.
    for (int byte = 1; byte <= 255; ++byte) {
        if (byte != '\r' && byte != '\n')
            bytes += char(byte);
    }
    bytes += "\r\nlast";
    const QString loaded = dir.filePath(QStringLiteral("all.txt"));
    const QString saved = dir.filePath(QStringLiteral("saved.txt"));
    QFile file(loaded);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing writes out what QFile still buffers, so the text area loads the complete file.
    file.close();

    Window window;
    QVERIFY(window.ready());
    TMemo *memo = window.memo;
    memo->Lines.LoadFromFile(loaded);
    QCOMPARE(memo->Lines.Text(), bytes);
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(memo, QStringLiteral("!"));
    memo->grab(); // drawn once, every byte through the painter
    memo->Lines.SaveToFile(saved);

    QFile result(saved);
    QVERIFY(result.open(QIODevice::ReadOnly));
    // The typed "!" is the sole difference allowed. A byte lost in loading, in editing or in
    // saving would show here.
    QCOMPARE(result.readAll(), bytes + "!");

    // Copied and pasted into another text area, every byte arrives; other programs get LF breaks.
    memo->SelectAll();
    memo->CopyToClipboard();
    // Decoding gives the characters for the bytes, and the break is reduced to LF as on the
    // clipboard.
    const QString withLf = CodePage::decode(bytes + "!").replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QCOMPARE(QApplication::clipboard()->text(), withLf);
    TMemo other;
    other.PasteFromClipboard();
    // The way back restores CR LF and maps each character to its original byte, so the round trip
    // through Unicode loses nothing. This text area has no window and is never shown: pasting
    // needs neither.
    QCOMPARE(other.Lines.Text(), bytes + "!");
}

QTEST_MAIN(TestMemo)

#include "tst_memo.moc"
