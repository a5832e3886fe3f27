// Find, replace and go to line through the real widgets: the keys, the bar's
// fields, buttons and check boxes, Escape, the focus, the modified flag.

#include "ChildUnit/ChildUnit.h"
#include "ChildUnit/DocumentFind.h"
#include "ChildUnit/DocumentPane.h"
#include "ChildUnit/FindBar.h"
#include "MainUnit/MainUnit.h"
#include "platform/core/memo/MemoModel.h"
#include "platform/core/recovery/RecoveryFolder.h"
#include "platform/widgets/RecoveryService.h"
#include "support/RecordedTexts.h"
#include "platform/core/text/CodePage.h"
#include "platform/core/text/RussianPlural.h"
#include "platform/widgets/Memo.h"
#include "support/Keyboard.h"
#include "support/ProgramFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

TChildForm *document()
{
    return MainForm->ActiveMDIChild();
}

TMemo *memo()
{
    return document()->Memo1;
}

FindBar *bar()
{
    return document()->Pane->findChild<FindBar *>();
}

void setText(const QString &text)
{
    memo()->Lines.SetText(CodePage::encode(text));
    memo()->Tag = 0;
}

QString text()
{
    return CodePage::decode(memo()->Lines.Text());
}

QString selected()
{
    return memo()->SelText();
}

/** The bar's widget by its accessible name (as a screen reader finds it) or its text. */
template <typename Widget>
Widget *named(const QString &name)
{
    for (Widget *widget : bar()->findChildren<Widget *>()) {
        if (widget->accessibleName() == name)
            return widget;
        if constexpr (std::is_base_of_v<QAbstractButton, Widget>) {
            if (widget->text() == name)
                return widget;
        }
    }
    return nullptr;
}

QString status()
{
    return bar()->findChild<QLabel *>(QStringLiteral("FindStatus"))->text();
}

void press(QWidget *target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(target, key, modifiers);
}

/** Types into the find field as a user would: one key at a time. */
void typePattern(const QString &pattern)
{
    Keyboard::typeText(named<QLineEdit>(QStringLiteral("Найти")), pattern);
}

QString lines(int count, const QString &word)
{
    QString made;
    for (int i = 0; i < count; ++i)
        made += QStringLiteral("строка %1: %2 у реки\r\n").arg(i).arg(word);
    return made;
}

} // namespace

class TestFindBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(ProgramFixture::start()); }
    void cleanup() { ProgramFixture::stop(); }

    void keysOpenTheBar_data();
    void keysOpenTheBar();
    void noBarUntilAsked();
    void escapeGivesTheMatchBack_data();
    void escapeGivesTheMatchBack();
    void selectionBecomesThePattern_data();
    void selectionBecomesThePattern();
    void findsAsYouType();
    void nextAndPrevious_data();
    void nextAndPrevious();
    void f3GoesOnFromTheTextArea();
    void optionsChangeWhatIsFound_data();
    void optionsChangeWhatIsFound();
    void saysWhatCannotBeFound_data();
    void saysWhatCannotBeFound();
    void countsEveryMatch();
    void aKeyThatChangesNothingLetsTheCountEnd();
    void searchesFarOnAThread();
    void replaceReplacesTheMatchAndSelectsTheNext();
    void replaceAllIsOneUndoStep();
    void replaceAllOfALargeTextCanBeCancelled();
    void replaceAllIsRecordedAsItsReplacements();
    void goesToALine_data();
    void goesToALine();
    void clipboardKeysWorkInTheField();
    void matchesInSightAreMarked();
    void everyControlIsReachedByTab();
    void barIsLaidOutTidily_data();
    void barIsLaidOutTidily();
};

void TestFindBar::keysOpenTheBar_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<bool>("replaceRow");

    QTest::newRow("Ctrl+F") << int(Qt::Key_F) << u"Найти"_s << false;
    QTest::newRow("Ctrl+H") << int(Qt::Key_H) << u"Найти"_s << true;
    QTest::newRow("Ctrl+G") << int(Qt::Key_G) << u"Строка"_s << false;
}

void TestFindBar::keysOpenTheBar()
{
    QFETCH(int, key);
    QFETCH(QString, focused);
    QFETCH(bool, replaceRow);

    setText(u"один дом\r\nдва дома"_s);
    press(memo(), Qt::Key(key), Qt::ControlModifier);
    QVERIFY(bar());
    QTRY_VERIFY(bar()->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), named<QLineEdit>(focused));
    QCOMPARE(named<QLineEdit>(u"Заменить на"_s)->isVisible(), replaceRow);
    QCOMPARE(named<QLineEdit>(u"Найти"_s)->isVisible(), key != Qt::Key_G);
    QCOMPARE(named<QLineEdit>(u"Строка"_s)->isVisible(), key == Qt::Key_G);
    // Every control is there by the name a screen reader reads.
    for (const QString &name : {u"Найти далее"_s, u"Найти ранее"_s, u"Заменить"_s, u"Заменить все"_s, u"Перейти"_s})
        QVERIFY2(named<QPushButton>(name), qPrintable(name));
    for (const QString &name : {u"С учётом регистра"_s, u"Слово целиком"_s, u"Регулярное выражение"_s})
        QVERIFY2(named<QCheckBox>(name), qPrintable(name));
    QCOMPARE(memo()->Tag, 0);
}

void TestFindBar::noBarUntilAsked()
{
    // A window that never searched is as it always was: its text area alone fills it.
    QVERIFY(!bar());
    QCOMPARE(memo()->geometry(), document()->Pane->rect());
    press(memo(), Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(bar() && bar()->isVisible());
    QTRY_VERIFY(memo()->height() < document()->Pane->height());
    press(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!bar()->isVisible());
    QTRY_COMPARE(memo()->geometry(), document()->Pane->rect());
    // The menus are as they were: no item for the new keys.
    for (QAction *menu : MainForm->MainMenu1->actions())
        for (QAction *item : menu->menu()->actions())
            QVERIFY(!item->text().contains(u"Найти"_s) && !item->text().contains(u"Замен"_s));
}

void TestFindBar::escapeGivesTheMatchBack_data()
{
    QTest::addColumn<bool>("fromTextArea");
    QTest::newRow("from the field") << false;
    QTest::newRow("from the text area") << true;
}

void TestFindBar::escapeGivesTheMatchBack()
{
    QFETCH(bool, fromTextArea);
    setText(u"один дом\r\nдва дома"_s);
    press(memo(), Qt::Key_F, Qt::ControlModifier);
    typePattern(u"два"_s);
    QTRY_COMPARE(selected(), u"два"_s);
    if (fromTextArea) {
        memo()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), memo());
    }
    press(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!bar()->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), memo());
    QCOMPARE(memo()->SelStart(), 10);
    QCOMPARE(memo()->SelLength(), 3);
    // The text area's keys are its own again: Escape typed nothing, and a key replaces the match.
    QCOMPARE(memo()->Tag, 0);
    QTest::keyClicks(memo(), u"x"_s);
    QCOMPARE(text(), u"один дом\r\nx дома"_s);
}

void TestFindBar::selectionBecomesThePattern_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("pattern");

    // "a.b дом\r\nдва"
    QTest::newRow("part of one line") << 4 << 3 << false << u"дом"_s;
    QTest::newRow("escaped for an expression") << 0 << 3 << true << u"a\\.b"_s;
    QTest::newRow("over a line break") << 4 << 7 << false << u""_s;
}

void TestFindBar::selectionBecomesThePattern()
{
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(bool, regex);
    QFETCH(QString, pattern);

    setText(u"a.b дом\r\nдва"_s);
    press(memo(), Qt::Key_F, Qt::ControlModifier);
    named<QCheckBox>(u"Регулярное выражение"_s)->setChecked(regex);
    QLineEdit *field = named<QLineEdit>(u"Найти"_s);
    field->selectAll();
    press(field, Qt::Key_Backspace);
    press(field, Qt::Key_Escape);
    memo()->SetSelection(start, length);
    press(memo(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(field->text(), pattern);
    QCOMPARE(field->selectedText(), pattern);
    // The selection it came from stays, as the match the bar stands on.
    QCOMPARE(memo()->SelStart(), start);
    if (!pattern.isEmpty())
        QTRY_COMPARE(status(), u"1 из 1"_s);
}

void TestFindBar::findsAsYouType()
{
    setText(u"дверь, дом, домик; Дом"_s);
    memo()->SetSelection(3, 0);
    press(memo(), Qt::Key_F, Qt::ControlModifier);
    // Each key: the next match from the caret, growing with the pattern.
    typePattern(u"д"_s);
    QCOMPARE(memo()->SelStart(), 7);
    QCOMPARE(selected(), u"д"_s);
    typePattern(u"о"_s);
    QCOMPARE(memo()->SelStart(), 7);
    QCOMPARE(selected(), u"до"_s);
    QTRY_COMPARE(status(), u"1 из 3"_s);
    typePattern(u"ми"_s);
    QCOMPARE(memo()->SelStart(), 12);
    QTRY_COMPARE(status(), u"1 из 1"_s);
    typePattern(u"кот"_s);
    QTRY_COMPARE(status(), u"Не найдено"_s);
    // Back to a pattern behind the caret: found from the start, and said.
    QLineEdit *field = named<QLineEdit>(u"Найти"_s);
    field->selectAll();
    typePattern(u"дв"_s);
    QCOMPARE(memo()->SelStart(), 0);
    QTRY_COMPARE(status(), u"Поиск продолжен с начала: 1 из 1"_s);
    QCOMPARE(memo()->Tag, 0);
}

void TestFindBar::nextAndPrevious_data()
{
    QTest::addColumn<QString>("how"); // button, return, F3
    QTest::newRow("buttons") << u"button"_s;
    QTest::newRow("Return and Shift+Return") << u"return"_s;
    QTest::newRow("F3 and Shift+F3") << u"F3"_s;
}

void TestFindBar::nextAndPrevious()
{
    QFETCH(QString, how);
    setText(u"дом один, дом два, дом три"_s);
    press(memo(), Qt::Key_F, Qt::ControlModifier);
    typePattern(u"дом"_s);
    QCOMPARE(memo()->SelStart(), 0);
    QLineEdit *field = named<QLineEdit>(u"Найти"_s);
    const auto step = [&](bool forward) {
        if (how == u"button"_s)
            QTest::mouseClick(named<QPushButton>(forward ? u"Найти далее"_s : u"Найти ранее"_s), Qt::LeftButton);
        else if (how == u"return"_s)
            press(field, Qt::Key_Return, forward ? Qt::NoModifier : Qt::ShiftModifier);
        else
            press(QApplication::focusWidget(), Qt::Key_F3, forward ? Qt::NoModifier : Qt::ShiftModifier);
    };
    step(true);
    QCOMPARE(memo()->SelStart(), 10);
    QTRY_COMPARE(status(), u"2 из 3"_s);
    step(true);
    QCOMPARE(memo()->SelStart(), 19);
    step(true);
    QCOMPARE(memo()->SelStart(), 0);
    QTRY_COMPARE(status(), u"Поиск продолжен с начала: 1 из 3"_s);
    step(false);
    QCOMPARE(memo()->SelStart(), 19);
    QTRY_COMPARE(status(), u"Поиск продолжен с конца: 3 из 3"_s);
    step(false);
    QCOMPARE(memo()->SelStart(), 10);
    QTRY_COMPARE(status(), u"2 из 3"_s);
    QCOMPARE(selected(), u"дом"_s);
}

void TestFindBar::f3GoesOnFromTheTextArea()
{
    setText(u"кот и дом, кот и дом"_s);
    press(memo(), Qt::Key_F, Qt::ControlModifier);
    typePattern(u"дом"_s);
    press(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_COMPARE(QApplication::focusWidget(), memo());
    QCOMPARE(memo()->SelStart(), 6);
    press(memo(), Qt::Key_F3);
    QCOMPARE(memo()->SelStart(), 17);
    press(memo(), Qt::Key_F3);
    QCOMPARE(memo()->SelStart(), 6);
    press(memo(), Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(memo()->SelStart(), 17);
    QVERIFY(!bar()->isVisible());
    QCOMPARE(QApplication::focusWidget(), memo());

    // Another window goes on with the same pattern.
    MainForm->N2Click(nullptr);
    QTRY_VERIFY(document() && document()->Memo1 != nullptr && document()->Memo1->Lines.Text().isEmpty());
    setText(u"один дом"_s);
    press(memo(), Qt::Key_F3);
    QCOMPARE(memo()->SelStart(), 5);
    QCOMPARE(memo()->SelLength(), 3);
}

void TestFindBar::optionsChangeWhatIsFound_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");

    // "Дом домик дом д0м"
    QTest::newRow("none") << u""_s << u"дом"_s << 0 << 3;
    QTest::newRow("case") << u"С учётом регистра"_s << u"дом"_s << 4 << 3;
    QTest::newRow("whole word") << u"Слово целиком"_s << u"ДОМ"_s << 0 << 3;
    QTest::newRow("regular expression") << u"Регулярное выражение"_s << u"д\\dм"_s << 14 << 3;
}

void TestFindBar::optionsChangeWhatIsFound()
{
    QFETCH(QString, option);
    QFETCH(QString, pattern);
    QFETCH(int, start);
    QFETCH(int, length);

    setText(u"Дом домик дом д0м"_s);
    press(memo(), Qt::Key_F, Qt::ControlModifier);
    typePattern(pattern);
    if (!option.isEmpty()) {
        // The search is made again when the option changes, from where it stands.
        memo()->SetSelection(0, 0);
        QTest::mouseClick(named<QCheckBox>(option), Qt::LeftButton);
    }
    QCOMPARE(memo()->SelStart(), start);
    QCOMPARE(memo()->SelLength(), length);
    if (option == u"Слово целиком"_s) {
        press(named<QLineEdit>(u"Найти"_s), Qt::Key_Return);
        QCOMPARE(memo()->SelStart(), 10);
        QTRY_COMPARE(status(), u"2 из 2"_s);
    }
}

void TestFindBar::saysWhatCannotBeFound_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("said");

    QTest::newRow("a character the code page lacks") << u"дом日"_s << false
                                                      << u"Знак «日» не может встретиться в документе"_s;
    QTest::newRow("a bad expression")
        << u"до(м"_s << true << u"Ошибка в регулярном выражении, знак 5: missing closing parenthesis"_s;
    QTest::newRow("nothing like it") << u"кот"_s << false << u"Не найдено"_s;
}

void TestFindBar::saysWhatCannotBeFound()
{
    QFETCH(QString, pattern);
    QFETCH(bool, regex);
    QFETCH(QString, said);

    setText(u"дом, домик"_s);
    press(memo(), Qt::Key_F, Qt::ControlModifier);
    named<QCheckBox>(u"Регулярное выражение"_s)->setChecked(regex);
    typePattern(pattern.chopped(1));
    const int selectedBefore = memo()->SelLength();
    typePattern(pattern.right(1));
    QTRY_COMPARE(status(), said);
    // Nothing else was selected, and nothing turned into "?".
    QCOMPARE(memo()->SelLength(), selectedBefore);
    QCOMPARE(text(), u"дом, домик"_s);
    QCOMPARE(named<QLineEdit>(u"Найти"_s)->text(), pattern);
}

void TestFindBar::countsEveryMatch()
{
    // More than any cap peers put on their counts, over several of the count's chunks.
    setText(lines(60000, u"дом"_s));
    press(memo(), Qt::Key_F, Qt::ControlModifier);
    typePattern(u"дом"_s);
    QTRY_COMPARE(status(), u"1 из 60\u00A0000"_s);
    memo()->SetSelection(int(memo()->Model().Size()) - 5, 0);
    press(named<QLineEdit>(u"Найти"_s), Qt::Key_Return, Qt::ShiftModifier);
    QTRY_COMPARE(status(), u"60\u00A0000 из 60\u00A0000"_s);
    press(named<QLineEdit>(u"Найти"_s), Qt::Key_Return, Qt::ShiftModifier);
    QTRY_COMPARE(status(), u"59\u00A0999 из 60\u00A0000"_s);
}

void TestFindBar::aKeyThatChangesNothingLetsTheCountEnd()
{
    // Every edit stops the count first; one that changes nothing must not leave it stopped.
    setText(lines(600000, u"дом"_s));
    press(memo(), Qt::Key_F, Qt::ControlModifier);
    typePattern(u"дом"_s);
    // Delete at the end, pressed while the count runs (it takes some milliseconds).
    DocumentFind &find = document()->Find();
    QElapsedTimer waited;
    waited.start();
    while (!find.Counting() && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QVERIFY(find.Counting());
    memo()->SetSelection(int(memo()->Model().Size()), 0);
    press(memo(), Qt::Key_Delete);
    QTRY_COMPARE_WITH_TIMEOUT(status(), u"600\u00A0000 совпадений"_s, 20000);
}

void TestFindBar::searchesFarOnAThread()
{
    // The match lies past what is searched at once: the search thread finds it.
    QByteArray far(48 * 1024 * 1024, 'x');
    far += CodePage::encode(u" дом"_s);
    memo()->Lines.SetText(far);
    press(memo(), Qt::Key_F, Qt::ControlModifier);
    typePattern(u"дом"_s);
    QTRY_COMPARE_WITH_TIMEOUT(memo()->SelStart(), int(far.size()) - 3, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(status(), u"1 из 1"_s, 20000);
}

void TestFindBar::replaceReplacesTheMatchAndSelectsTheNext()
{
    setText(u"дом, кот, дом"_s);
    press(memo(), Qt::Key_H, Qt::ControlModifier);
    typePattern(u"дом"_s);
    Keyboard::typeText(named<QLineEdit>(u"Заменить на"_s), u"изба"_s);
    QPushButton *replace = named<QPushButton>(u"Заменить"_s);
    QTest::mouseClick(replace, Qt::LeftButton);
    QCOMPARE(text(), u"изба, кот, дом"_s);
    QCOMPARE(memo()->SelStart(), 11);
    QCOMPARE(selected(), u"дом"_s);
    QCOMPARE(memo()->Tag, 1);
    // Return in the replacement's field replaces too; with no match left, nothing more changes.
    press(named<QLineEdit>(u"Заменить на"_s), Qt::Key_Return);
    QCOMPARE(text(), u"изба, кот, изба"_s);
    QTRY_COMPARE(status(), u"Не найдено"_s);
    QTest::mouseClick(replace, Qt::LeftButton);
    QCOMPARE(text(), u"изба, кот, изба"_s);
    // Each replacement is an undo step of its own.
    memo()->setFocus();
    press(memo(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(text(), u"изба, кот, дом"_s);
}

void TestFindBar::replaceAllIsOneUndoStep()
{
    const QString before = lines(500, u"Дом"_s);
    setText(before);
    const qsizetype linesBefore = memo()->Model().LineCount();
    press(memo(), Qt::Key_H, Qt::ControlModifier);
    typePattern(u"дом"_s);
    Keyboard::typeText(named<QLineEdit>(u"Заменить на"_s), u"домик\\n"_s);
    named<QCheckBox>(u"Регулярное выражение"_s)->setChecked(true);
    QTest::mouseClick(named<QPushButton>(u"Заменить все"_s), Qt::LeftButton);
    QString after = before;
    after.replace(u"Дом"_s, u"домик\r\n"_s);
    QCOMPARE(text(), after);
    // The line index comes with the result, and the text before keeps its own.
    QVERIFY(memo()->Model().Lines().Built());
    QCOMPARE(memo()->Model().LineCount(), linesBefore + 500);
    QTRY_COMPARE(status(), u"Заменено: 500 совпадений"_s);
    QCOMPARE(memo()->Tag, 1);

    memo()->setFocus();
    press(memo(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(text(), before);
    QVERIFY(memo()->Model().Lines().Built());
    QCOMPARE(memo()->Model().LineCount(), linesBefore);
    press(memo(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(text(), after);
    press(memo(), Qt::Key_Z, Qt::ControlModifier);
    press(memo(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(text(), after);
    QVERIFY(memo()->CanUndo());
    press(memo(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!memo()->CanUndo());
}

void TestFindBar::replaceAllOfALargeTextCanBeCancelled()
{
    QByteArray large;
    const QByteArray line = CodePage::encode(u"строка: дом у реки\r\n"_s);
    large.reserve(66 * 1024 * 1024 + line.size());
    while (large.size() < 66 * 1024 * 1024)
        large += line;
    memo()->Lines.SetText(large);
    memo()->Tag = 0;
    press(memo(), Qt::Key_H, Qt::ControlModifier);
    named<QLineEdit>(u"Найти"_s)->setText(u"дом"_s);
    named<QLineEdit>(u"Заменить на"_s)->setText(u"изба"_s);

    // Отмена before the result is taken: the text stays as it was.
    QTest::mouseClick(named<QPushButton>(u"Заменить все"_s), Qt::LeftButton);
    QVERIFY(bar()->findChild<QProgressBar *>()->isVisible());
    QTest::mouseClick(named<QPushButton>(u"Отмена"_s), Qt::LeftButton);
    QCOMPARE(status(), u"Замена отменена"_s);
    QVERIFY(!bar()->findChild<QProgressBar *>()->isVisible());
    QTest::qWait(0);
    QVERIFY(memo()->Model().Buffer().Equals(large));
    QCOMPARE(memo()->Tag, 0);

    // Run to its end, the program going on meanwhile.
    QTest::mouseClick(named<QPushButton>(u"Заменить все"_s), Qt::LeftButton);
    const qsizetype count = large.size() / line.size();
    const QString said = u"Заменено: "_s + QLocale(QLocale::Russian).toString(qint64(count)) + u" "_s
        + pluralForm(count, u"совпадение"_s, u"совпадения"_s, u"совпадений"_s);
    QTRY_COMPARE_WITH_TIMEOUT(status(), said, 60000);
    QCOMPARE(memo()->Model().Size(), large.size() + count);
    QCOMPARE(memo()->Tag, 1);
    // Its line index was made on the thread with it.
    QVERIFY(memo()->Model().Lines().Built());
    QCOMPARE(memo()->Model().LineCount(), count + 1);
}

void TestFindBar::replaceAllIsRecordedAsItsReplacements()
{
    const auto recordsSize = [] {
        RecoveryService::Instance()->Flush();
        qint64 bytes = 0;
        for (const QFileInfo &file : QDir(RecoveryFolder::Path()).entryInfoList({u"*.qrec"_s}, QDir::Files))
            bytes += file.size();
        return bytes;
    };
    setText(lines(40000, u"дом"_s));
    // The first change starts the records, from a snapshot of the text.
    memo()->SetSelection(0, 0);
    QTest::keyClicks(memo(), u"x"_s);
    const qint64 before = recordsSize();
    QVERIFY(before > memo()->Model().Size());

    press(memo(), Qt::Key_H, Qt::ControlModifier);
    named<QLineEdit>(u"Найти"_s)->setText(u"дом"_s);
    named<QLineEdit>(u"Заменить на"_s)->setText(u"домик"_s);
    QTest::mouseClick(named<QPushButton>(u"Заменить все"_s), Qt::LeftButton);
    QTRY_VERIFY(status().startsWith(u"Заменено"_s));
    // A byte or so a match, far less than the text it made.
    const qint64 grown = recordsSize() - before;
    QVERIFY2(grown < memo()->Model().Size() / 16, qPrintable(QString::number(grown)));
    const auto recorded = [] {
        const QMap<QString, RecordedTexts::Text> texts = RecordedTexts::in(RecoveryFolder::Path());
        return texts.size() == 1 ? texts.first().text : QByteArray("<not one document>");
    };
    QCOMPARE(recorded(), memo()->Lines.Text());
    // Its undo too.
    memo()->setFocus();
    press(memo(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(recordsSize() - before < 2 * grown + 1024);
    QCOMPARE(recorded(), memo()->Lines.Text());

    // A Replace All while the records still take the text in slices: they take it again, its result included.
    setText(lines(40000, u"кот"_s));
    QTest::keyClicks(memo(), u"y"_s);
    named<QLineEdit>(u"Найти"_s)->setText(u"кот"_s);
    QTest::mouseClick(named<QPushButton>(u"Заменить все"_s), Qt::LeftButton);
    QTRY_VERIFY(status().startsWith(u"Заменено"_s));
    recordsSize();
    QCOMPARE(recorded(), memo()->Lines.Text());
}

void TestFindBar::goesToALine_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("byButton");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("atItsEnd");

    // The text "один\r\nдва\r\nтри", set, or opened from a file of these bytes.
    const QString set;
    QTest::newRow("the first") << set << u"1"_s << false << 0 << u"Строка 1 из 3, столбец 1"_s
                               << u"Строка 1 из 3, столбец 5"_s;
    QTest::newRow("the second") << set << u"2"_s << true << 6 << u"Строка 2 из 3, столбец 1"_s
                                << u"Строка 2 из 3, столбец 4"_s;
    QTest::newRow("the last") << set << u"3"_s << false << 11 << u"Строка 3 из 3, столбец 1"_s
                              << u"Строка 3 из 3, столбец 4"_s;
    QTest::newRow("past the last") << set << u"99"_s << false << 11 << u"Строка 3 из 3, столбец 1"_s
                                   << u"Строка 3 из 3, столбец 4"_s;
    // A file's load counts its lines on its way, except where its text is cut at a NUL.
    QTest::newRow("the second, opened") << u"один\nдва\rтри"_s << u"2"_s << true << 6
                                        << u"Строка 2 из 3, столбец 1"_s << u"Строка 2 из 3, столбец 4"_s;
    QTest::newRow("past the last, opened") << u"один\r\nдва\r\nтри"_s << u"99"_s << true << 11
                                           << u"Строка 3 из 3, столбец 1"_s << u"Строка 3 из 3, столбец 4"_s;
    QTest::newRow("past the last, opened cut at a NUL")
        << u"один\r\nдва\nтри\u0000и\r\nещё"_s << u"99"_s << true << 11 << u"Строка 3 из 3, столбец 1"_s
        << u"Строка 3 из 3, столбец 4"_s;
}

void TestFindBar::goesToALine()
{
    QFETCH(QString, file);
    QFETCH(QString, number);
    QFETCH(bool, byButton);
    QFETCH(int, position);
    QFETCH(QString, said);
    QFETCH(QString, atItsEnd);

    QTemporaryDir folder;
    if (file.isEmpty()) {
        setText(u"один\r\nдва\r\nтри"_s);
    } else {
        const QString name = folder.filePath(u"lines.txt"_s);
        QFile made(name);
        QVERIFY(made.open(QIODevice::WriteOnly));
        QCOMPARE(made.write(CodePage::encode(file)), file.size());
        made.close();
        MainForm->OpenDocument(name);
        QCOMPARE(text(), u"один\r\nдва\r\nтри"_s);
        QCOMPARE(memo()->Model().Lines().Built(), !file.contains(QChar(0)));
    }
    memo()->SetSelection(8, 0);
    press(memo(), Qt::Key_G, Qt::ControlModifier);
    QLabel *where = bar()->findChild<QLabel *>(QStringLiteral("LinePosition"));
    QCOMPARE(where->text(), u"Строка 2 из 3, столбец 3"_s);
    Keyboard::typeText(named<QLineEdit>(u"Строка"_s), number);
    if (byButton)
        QTest::mouseClick(named<QPushButton>(u"Перейти"_s), Qt::LeftButton);
    else
        press(named<QLineEdit>(u"Строка"_s), Qt::Key_Return);
    QCOMPARE(memo()->CaretPosition(), position);
    QCOMPARE(where->text(), said);
    // The text area has the keys again; the line row follows them.
    QTRY_COMPARE(QApplication::focusWidget(), memo());
    press(memo(), Qt::Key_End);
    QCOMPARE(where->text(), atItsEnd);
    QCOMPARE(memo()->Tag, 0);
}

void TestFindBar::clipboardKeysWorkInTheField()
{
    setText(u"дом"_s);
    QGuiApplication::clipboard()->setText(u"изба"_s);
    press(memo(), Qt::Key_F, Qt::ControlModifier);
    QLineEdit *field = named<QLineEdit>(u"Найти"_s);
    QTRY_COMPARE(QApplication::focusWidget(), field);
    field->clear();
    press(field, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(field->text(), u"изба"_s);
    field->setSelection(0, 2);
    press(field, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(field->text(), u"ба"_s);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"из"_s);
    // The text area kept its text.
    QCOMPARE(text(), u"дом"_s);
}

void TestFindBar::matchesInSightAreMarked()
{
    setText(u"кот дом кот дом"_s);
    const auto amber = [] {
        const QImage shot = memo()->grab().toImage();
        int pixels = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                pixels += shot.pixelColor(x, y) == QColor(255, 222, 120);
        return pixels;
    };
    QCOMPARE(amber(), 0);
    press(memo(), Qt::Key_F, Qt::ControlModifier);
    typePattern(u"дом"_s);
    QTRY_VERIFY(amber() > 0);
    typePattern(u"x"_s);
    QTRY_COMPARE(amber(), 0);
    named<QLineEdit>(u"Найти"_s)->setText(u"кот"_s);
    Q_EMIT bar()->PatternChanged();
    QTRY_VERIFY(amber() > 0);
    press(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_COMPARE(amber(), 0);
}

void TestFindBar::everyControlIsReachedByTab()
{
    setText(u"дом"_s);
    press(memo(), Qt::Key_H, Qt::ControlModifier);
    QSet<QString> reached;
    for (int i = 0; i < 20; ++i) {
        QWidget *focus = QApplication::focusWidget();
        if (auto *button = qobject_cast<QAbstractButton *>(focus))
            reached.insert(button->accessibleName().isEmpty() ? button->text() : button->accessibleName());
        else if (focus)
            reached.insert(focus->accessibleName());
        press(focus, Qt::Key_Tab);
    }
    for (const QString &name : {u"Найти"_s, u"Найти далее"_s, u"Найти ранее"_s, u"С учётом регистра"_s,
                                u"Слово целиком"_s, u"Регулярное выражение"_s, u"Заменить на"_s, u"Заменить"_s,
                                u"Заменить все"_s, u"Закрыть"_s})
        QVERIFY2(reached.contains(name), qPrintable(name));
}

void TestFindBar::barIsLaidOutTidily_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("arrangement");

    using A = FindBar::Arrangement;
    QTest::newRow("wide window, Ctrl+H") << 1100 << int(Qt::Key_H) << int(A::Wide);
    QTest::newRow("ordinary window, Ctrl+H") << 660 << int(Qt::Key_H) << int(A::Medium);
    QTest::newRow("ordinary window, Ctrl+F") << 660 << int(Qt::Key_F) << int(A::Medium);
    QTest::newRow("tiled window, Ctrl+H") << 640 << int(Qt::Key_H) << int(A::Medium);
    QTest::newRow("narrow window, Ctrl+H") << 300 << int(Qt::Key_H) << int(A::Narrow);
    QTest::newRow("narrow window, Ctrl+G") << 300 << int(Qt::Key_G) << int(A::Narrow);
}

void TestFindBar::barIsLaidOutTidily()
{
    QFETCH(int, width);
    QFETCH(int, key);
    QFETCH(int, arrangement);

    MainForm->resize(1280, 800);
    document()->showNormal();
    document()->resize(width, 420);
    QTRY_COMPARE(document()->width(), width);
    setText(u"один дом\r\nдва дома"_s);
    press(memo(), Qt::Key(key), Qt::ControlModifier);
    QTRY_VERIFY(bar() && bar()->isVisible());
    QTRY_COMPARE(int(bar()->CurrentArrangement()), arrangement);
    QTRY_VERIFY(memo()->y() + memo()->height() <= bar()->y());
    const auto laidOut = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    };
    laidOut();

    // The bar never widens its window, and the text area keeps rows of text.
    QCOMPARE(document()->width(), width);
    QVERIFY(bar()->geometry().right() < document()->Pane->width());
    QVERIFY2(memo()->height() >= 5 * memo()->fontMetrics().lineSpacing(), qPrintable(QString::number(memo()->height())));

    const auto shown = [] {
        QList<QWidget *> widgets;
        for (QWidget *widget : bar()->findChildren<QWidget *>()) {
            const bool control = qobject_cast<QLineEdit *>(widget) || qobject_cast<QAbstractButton *>(widget)
                || qobject_cast<QLabel *>(widget) || qobject_cast<QProgressBar *>(widget);
            if (control && widget->isVisible())
                widgets.append(widget);
        }
        return widgets;
    };
    const auto place = [](const QWidget *widget) { return QRect(widget->mapTo(bar(), QPoint(0, 0)), widget->size()); };
    const QList<QWidget *> widgets = shown();
    QVERIFY(widgets.size() >= 5);
    for (const QWidget *widget : widgets) {
        const QString name = widget->accessibleName().isEmpty() ? widget->objectName() : widget->accessibleName();
        QVERIFY2(bar()->contentsRect().contains(place(widget)), qPrintable(name));
        // Nothing cut: a button or check box has the width its text needs.
        if (qobject_cast<const QAbstractButton *>(widget))
            QVERIFY2(widget->width() >= widget->sizeHint().width(), qPrintable(name));
        for (const QWidget *other : widgets) {
            if (other != widget && place(widget).intersects(place(other)))
                QFAIL(qPrintable(name + u" overlaps "_s + other->objectName() + other->accessibleName()));
        }
    }

    QLineEdit *find = named<QLineEdit>(u"Найти"_s);
    QLineEdit *replace = named<QLineEdit>(u"Заменить на"_s);
    if (key == Qt::Key_H) {
        // The fields one above the other, of one width, their labels in one column.
        QCOMPARE(place(replace).left(), place(find).left());
        QCOMPARE(replace->width(), find->width());
        QVERIFY(place(replace).top() > place(find).bottom());
        QCOMPARE(place(named<QPushButton>(u"Заменить"_s)).left(), place(named<QPushButton>(u"Найти далее"_s)).left());
        QCOMPARE(place(named<QPushButton>(u"Заменить все"_s)).left(), place(named<QPushButton>(u"Найти ранее"_s)).left());
    }
    if (key != Qt::Key_G) {
        // The check boxes side by side where the width allows, in their order.
        const QRect caseAt = place(named<QCheckBox>(u"С учётом регистра"_s));
        const QRect wordAt = place(named<QCheckBox>(u"Слово целиком"_s));
        const QRect regexAt = place(named<QCheckBox>(u"Регулярное выражение"_s));
        if (arrangement != int(FindBar::Arrangement::Narrow))
            QVERIFY(caseAt.top() == wordAt.top() && wordAt.top() == regexAt.top());
        QVERIFY(caseAt.right() < wordAt.left() || caseAt.bottom() < wordAt.top());
        QVERIFY(wordAt.right() < regexAt.left() || wordAt.bottom() < regexAt.top());
    }
    // The close button at the top right.
    const QRect closeAt = place(bar()->findChild<QToolButton *>(u"FindBarClose"_s));
    for (const QWidget *widget : widgets) {
        QVERIFY(closeAt.top() <= place(widget).top());
        QVERIFY(closeAt.right() >= place(widget).right());
    }

    // What the bar says, long or short, moves nothing.
    QHash<const QWidget *, QRect> before;
    for (const QWidget *widget : widgets)
        before.insert(widget, place(widget));
    const int barHeight = bar()->height();
    for (const QString &said :
         {u"Поиск продолжен с начала: 1 234 567 из 26 400 000"_s, u"Не найдено"_s, QString(),
          u"Ошибка в регулярном выражении, знак 12: quantifier does not follow a repeatable item"_s}) {
        bar()->SetStatus(said, false);
        laidOut();
        QCOMPARE(bar()->height(), barHeight);
        for (const QWidget *widget : widgets)
            QCOMPARE(place(widget), before.value(widget));
    }
}

QTEST_MAIN(TestFindBar)
#include "tst_findbar.moc"
