// The bar in which a document window speaks of its file, met as a user
// meets it: keys typed while it comes, the keyboard answering it, and a
// file read again given back by one undo. Keys go through the main window
// as the window system hands them over, so shortcuts and the focus see
// what they see of real keys.

#include "ChildUnit/ChildUnit.h"
#include "ChildUnit/DocumentWatch.h"
#include "MainUnit/MainUnit.h"
#include "platform/core/recovery/RecoveryFolder.h"
#include "platform/core/text/CodePage.h"
#include "platform/core/recovery/RecoveryOrphans.h"
#include "platform/core/recovery/RecoveryRebuild.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/NoticeBar.h"
#include "platform/widgets/RecoveryService.h"
#include "support/FileFixtures.h"
#include "support/Keyboard.h"
#include "support/MessageBoxAnswerer.h"
#include "support/NoticeBars.h"
#include "support/ProgramFixture.h"
#include "support/RecordedTexts.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <functional>
#include <memory>

#include <unistd.h>

namespace {

using FileFixtures::contentOf;
using FileFixtures::replaceByRename;
using FileFixtures::writeFile;
using FileFixtures::writeInPlace;
using NoticeBars::comparedAfter;
using NoticeBars::fileNotice;

const QByteArray original = "first line\r\nsecond line\r\n";
const QByteArray theirs = "their text\r\n";

using FileFixtures::OtherProgram;
using FileFixtures::removeFile;

QWindow *keyboard()
{
    return MainForm->windowHandle();
}

struct Key
{
    int key;
    Qt::KeyboardModifiers modifiers;
};

} // namespace

Q_DECLARE_METATYPE(Key)

class TestFileNotices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void keysTypedWhileTheBarComesAllLandInTheText_data();
    void keysTypedWhileTheBarComesAllLandInTheText();
    void answeredFromTheKeyboard_data();
    void answeredFromTheKeyboard();
    void tabGoesRoundTheTextAndTheBar();
    void accessLettersAnswerOnlyTheActiveWindow();
    void twoBarsInAWindowHaveLettersOfTheirOwn();
    void aReadAgainIsOneUndoStep_data();
    void aReadAgainIsOneUndoStep();
    void theQuestionSaysWhenTheTextCannotComeBack_data();
    void theQuestionSaysWhenTheTextCannotComeBack();

private:
    QString path(const QString &name) const { return dir_->filePath(name); }
    /** Writes the file, opens it as Open does and waits until its version is known and the text has the keyboard. */
    TChildForm *open(const QString &file, const QByteArray &content);

    std::unique_ptr<QTemporaryDir> dir_;
};

void TestFileNotices::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(ProgramFixture::start());
}

void TestFileNotices::cleanup()
{
    ProgramFixture::stop();
    QDir(RecoveryFolder::Path()).removeRecursively();
}

TChildForm *TestFileNotices::open(const QString &file, const QByteArray &content)
{
    if (!writeFile(file, content))
        return nullptr;
    TChildForm *document = NoticeBars::opened(file);
    if (!document || QApplication::focusWidget() != document->Memo1)
        return nullptr;
    return document;
}

void TestFileNotices::keysTypedWhileTheBarComesAllLandInTheText_data()
{
    QTest::addColumn<OtherProgram>("other");
    QTest::addColumn<QString>("asked");

    QTest::newRow("rewritten in place") << OtherProgram([](const QString &p) { return writeInPlace(p, theirs); })
                                        << QStringLiteral("Прочитать его заново");
    QTest::newRow("replaced by rename") << OtherProgram([](const QString &p) { return replaceByRename(p, theirs); })
                                        << QStringLiteral("Прочитать его заново");
    QTest::newRow("deleted") << OtherProgram(removeFile) << QStringLiteral("удалён или переименован");
}

void TestFileNotices::keysTypedWhileTheBarComesAllLandInTheText()
{
    QFETCH(OtherProgram, other);
    QFETCH(QString, asked);

    const QString file = path(QStringLiteral("typed into.txt"));
    TChildForm *document = open(file, original);
    QVERIFY(document);
    MessageBoxAnswerer boxes({{QMessageBox::NoButton, MessageBoxAnswerer::Escape}});

    // Russian full of "д" (Да) and "н" (Нет), the bar's own access letters
    // without Alt ("п", "о", "з"), Latin letters, spaces and a Return.
    const QString words = QStringLiteral("дно дана днём н д да нет Прочитать оставить закрыть ПОЗ go on\n");
    QString typed;
    const auto typeSome = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const QChar c = words.at(typed.size() % words.size());
            Keyboard::typeThrough(keyboard(), QString(c));
            typed += c;
            QCoreApplication::processEvents();
        }
    };
    typeSome(20);
    QVERIFY(other(file));
    // Typing goes on while the change is seen and the bar comes.
    QElapsedTimer typing;
    typing.start();
    while (!fileNotice(document) && typing.elapsed() < 10000) {
        typeSome(1);
        QTest::qWait(5);
    }
    NoticeBar *bar = fileNotice(document);
    QVERIFY(bar);
    QVERIFY2(bar->Text().contains(asked), qPrintable(bar->Text()));
    // And once it is up.
    typeSome(2 * words.size());

    QCOMPARE(fileNotice(document), bar);
    QCOMPARE(QApplication::focusWidget(), document->Memo1);
    QByteArray expected = CodePage::encode(typed);
    expected.replace("\n", "\r\n");
    QCOMPARE(document->Memo1->Lines.Text(), expected + original);
    QCOMPARE(document->Memo1->Tag, 1);
    QCOMPARE(boxes.seen().size(), 0);
}

void TestFileNotices::answeredFromTheKeyboard_data()
{
    QTest::addColumn<bool>("edited");
    QTest::addColumn<QList<Key>>("keys");
    QTest::addColumn<bool>("readAgain");

    const Key altP{0x041F, Qt::AltModifier};
    const Key altO{0x041E, Qt::AltModifier};
    const Key tab{Qt::Key_Tab, Qt::NoModifier};
    const Key backtab{Qt::Key_Backtab, Qt::ShiftModifier};
    const Key space{Qt::Key_Space, Qt::NoModifier};
    const Key enter{Qt::Key_Return, Qt::NoModifier};

    QTest::newRow("Alt+П reads it again") << false << QList<Key>{altP} << true;
    QTest::newRow("Alt+О keeps the text") << false << QList<Key>{altO} << false;
    QTest::newRow("edited, Alt+П reads it again") << true << QList<Key>{altP} << true;
    QTest::newRow("edited, Alt+О keeps the edits") << true << QList<Key>{altO} << false;
    // Tab and Shift+Tab meet the default first: reading again for a
    // document without changes of its own, keeping them for one with.
    QTest::newRow("Tab, Space: the default, read again") << false << QList<Key>{tab, space} << true;
    QTest::newRow("Tab, Tab, Return: keep") << false << QList<Key>{tab, tab, enter} << false;
    QTest::newRow("edited, Tab, Return: the default, keep") << true << QList<Key>{tab, enter} << false;
    QTest::newRow("Shift+Tab, Space: the default, read again") << false << QList<Key>{backtab, space} << true;
    QTest::newRow("edited, Shift+Tab, Space: the default, keep") << true << QList<Key>{backtab, space} << false;
    QTest::newRow("edited, Tab, Tab, Space: read again") << true << QList<Key>{tab, tab, space} << true;
}

void TestFileNotices::answeredFromTheKeyboard()
{
    QFETCH(bool, edited);
    QFETCH(QList<Key>, keys);
    QFETCH(bool, readAgain);

    const QString file = path(QStringLiteral("answered.txt"));
    TChildForm *document = open(file, original);
    QVERIFY(document);
    if (edited)
        Keyboard::typeThrough(keyboard(), QStringLiteral("мой "));
    const QByteArray before = document->Memo1->Lines.Text();
    QVERIFY(comparedAfter(document, [&] { QVERIFY(writeInPlace(file, theirs)); }));
    QVERIFY(fileNotice(document));

    for (const Key &key : keys)
        Keyboard::pressThrough(keyboard(), key.key, key.modifiers);
    // An access letter's press shows, and its click comes a moment later.
    QTRY_VERIFY(!fileNotice(document));
    QCOMPARE(document->Memo1->Lines.Text(), readAgain ? theirs : before);
    QCOMPARE(document->Memo1->Tag, readAgain ? 0 : 1);
    // Answered, the keyboard is the text's again.
    QCOMPARE(QApplication::focusWidget(), document->Memo1);
    QByteArray expected = document->Memo1->Lines.Text();
    expected.insert(document->Memo1->CaretPosition(), '\xe4');
    Keyboard::typeThrough(keyboard(), QStringLiteral("д"));
    QCOMPARE(document->Memo1->Lines.Text(), expected);
}

void TestFileNotices::tabGoesRoundTheTextAndTheBar()
{
    const QString file = path(QStringLiteral("tabbed.txt"));
    TChildForm *document = open(file, original);
    QVERIFY(document);

    // No bar: Tab neither types nor moves.
    Keyboard::pressThrough(keyboard(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), document->Memo1);
    QCOMPARE(document->Memo1->Lines.Text(), original);

    QVERIFY(comparedAfter(document, [&] { QVERIFY(writeInPlace(file, theirs)); }));
    NoticeBar *bar = fileNotice(document);
    QVERIFY(bar);
    const QList<QPushButton *> buttons = bar->Buttons();
    QCOMPARE(buttons.size(), 2);
    QCOMPARE(QApplication::focusWidget(), document->Memo1);

    const auto tab = [](bool forward) {
        if (forward)
            Keyboard::pressThrough(keyboard(), Qt::Key_Tab);
        else
            Keyboard::pressThrough(keyboard(), Qt::Key_Backtab, Qt::ShiftModifier);
        return QApplication::focusWidget();
    };
    // Into the bar at its default either way, then round in its order.
    QCOMPARE(tab(true), buttons.at(0));
    QCOMPARE(tab(true), buttons.at(1));
    QCOMPARE(tab(true), document->Memo1);
    QCOMPARE(tab(false), buttons.at(0));
    QCOMPARE(tab(false), document->Memo1);
    QCOMPARE(tab(false), buttons.at(0));
    QCOMPARE(tab(true), buttons.at(1));
    QCOMPARE(tab(false), buttons.at(0));
    QCOMPARE(tab(false), document->Memo1);
    // Round the window only: never on to another document.
    QCOMPARE(MainForm->ActiveMDIChild(), document);
    QCOMPARE(document->Memo1->Lines.Text(), original);
    QVERIFY(fileNotice(document));

    // A bar that goes while it has the focus gives it back to the text.
    QCOMPARE(tab(true), buttons.at(0));
    QVERIFY(comparedAfter(document, [&] { QVERIFY(writeInPlace(file, original)); }));
    QVERIFY(!fileNotice(document));
    QCOMPARE(QApplication::focusWidget(), document->Memo1);
}

void TestFileNotices::accessLettersAnswerOnlyTheActiveWindow()
{
    const QString file = path(QStringLiteral("twice.txt"));
    TChildForm *first = open(file, original);
    TChildForm *second = open(file, original);
    QVERIFY(first && second);
    QVERIFY(writeInPlace(file, theirs));
    QTRY_VERIFY(fileNotice(first) && fileNotice(second));

    Keyboard::pressThrough(keyboard(), 0x041E, Qt::AltModifier); // Alt+О: keep
    QTRY_VERIFY(!fileNotice(second));
    QCOMPARE(second->Memo1->Tag, 1);
    QVERIFY(fileNotice(first));
    QCOMPARE(first->Memo1->Tag, 0);

    MainForm->BringToFront(first);
    QCOMPARE(QApplication::focusWidget(), first->Memo1);
    Keyboard::pressThrough(keyboard(), 0x041F, Qt::AltModifier); // Alt+П: read again
    QTRY_VERIFY(!fileNotice(first));
    QCOMPARE(first->Memo1->Lines.Text(), theirs);
    QCOMPARE(second->Memo1->Lines.Text(), original);
}

void TestFileNotices::twoBarsInAWindowHaveLettersOfTheirOwn()
{
    // The records cannot be kept (a file where their folder should be), and the file holds a NUL.
    QVERIFY(QDir().mkpath(QFileInfo(RecoveryFolder::Path()).path()));
    QVERIFY(writeFile(RecoveryFolder::Path(), "not a folder"));
    const QString file = path(QStringLiteral("with nul.dat"));
    TChildForm *document = open(file, QByteArray("ab\0cd", 5));
    QVERIFY(document);
    QTRY_VERIFY(fileNotice(document));
    Keyboard::typeThrough(keyboard(), QStringLiteral("д"));
    QTRY_VERIFY(NoticeBars::recoveryNotice(document));
    NoticeBar *records = NoticeBars::recoveryNotice(document);

    // Alt+З is the file's bar's alone: it closes, and the keyboard stays with the text.
    Keyboard::pressThrough(keyboard(), 0x0417, Qt::AltModifier);
    QTRY_VERIFY(!fileNotice(document));
    QCOMPARE(NoticeBars::recoveryNotice(document), records);
    QCOMPARE(QApplication::focusWidget(), document->Memo1);
    // The records' bar has a letter of its own.
    Keyboard::pressThrough(keyboard(), 0x0420, Qt::AltModifier);
    QTRY_VERIFY(!NoticeBars::recoveryNotice(document));
    QCOMPARE(QApplication::focusWidget(), document->Memo1);
    QCOMPARE(document->Memo1->Lines.Text(), QByteArray("\xe4" "ab"));
    QVERIFY(QFile::remove(RecoveryFolder::Path()));
}

void TestFileNotices::aReadAgainIsOneUndoStep_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("after");

    QByteArray lines;
    for (int i = 0; i < 40000; ++i)
        lines += "line " + QByteArray::number(i) + " of a longer text\r\n";
    QByteArray changedLines = lines;
    changedLines.replace("of a longer", "of another");

    QTest::newRow("no changes of its own") << original << QString() << theirs;
    QTest::newRow("typed into") << original << QStringLiteral("набрано здесь, и ещё ") << theirs;
    QTest::newRow("1 MiB, typed into") << lines << QStringLiteral("дописано ") << changedLines;
    QTest::newRow("emptied by the other program") << original << QStringLiteral("x") << QByteArray();
    QTest::newRow("LF and a NUL read as they always are")
        << original << QString() << QByteArray("one\ntwo\n\0three", 13);
}

void TestFileNotices::aReadAgainIsOneUndoStep()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, typed);
    QFETCH(QByteArray, after);

    const QString file = path(QStringLiteral("undone.txt"));
    TChildForm *document = open(file, before);
    QVERIFY(document);
    TMemo *memo = document->Memo1;
    memo->SetSelection(int(memo->Lines.Text().size() / 2), 0);
    Keyboard::typeThrough(keyboard(), typed);
    const QByteArray shown = memo->Lines.Text();
    const int caret = memo->CaretPosition();
    if (!typed.isEmpty()) {
        RecoveryService::Instance()->Writer().Flush();
        QCOMPARE(RecordedTexts::in(RecoveryFolder::Path()).first().text, shown);
    }

    QVERIFY(comparedAfter(document, [&] { QVERIFY(replaceByRename(file, after)); }));
    QVERIFY(fileNotice(document));
    Keyboard::pressThrough(keyboard(), 0x041F, Qt::AltModifier);
    QByteArray read = after.left(after.indexOf('\0') < 0 ? after.size() : after.indexOf('\0'));
    read.replace("\r\n", "\n").replace("\n", "\r\n");
    QTRY_COMPARE(memo->Lines.Text(), read);
    // Nothing more is asked (a NUL is said, as after an open).
    QTRY_VERIFY(document->Watch->Idle());
    QVERIFY(!fileNotice(document) || fileNotice(document)->Text().contains(QStringLiteral("нулевой байт")));
    QCOMPARE(memo->Tag, 0);
    // Read as after an open: nothing for a crash to keep.
    if (RecoveryService *service = RecoveryService::Running())
        service->Writer().Flush();
    QVERIFY(RecordedTexts::in(RecoveryFolder::Path()).isEmpty());

    // Ctrl+Z: the text as it was, byte for byte, its caret where it was; changed again.
    Keyboard::pressThrough(keyboard(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(memo->Lines.Text(), shown);
    QCOMPARE(memo->CaretPosition(), caret);
    QCOMPARE(memo->Tag, 1);
    // The typing before it is still in the history; and Ctrl+Y reads it again.
    if (!typed.isEmpty()) {
        Keyboard::pressThrough(keyboard(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(memo->Lines.Text(), before);
        Keyboard::pressThrough(keyboard(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(memo->Lines.Text(), shown);
    }
    Keyboard::pressThrough(keyboard(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(memo->Lines.Text(), read);
    Keyboard::pressThrough(keyboard(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(memo->Lines.Text(), shown);

    // A text given back by undo is one that a crash must not take.
    for (int round = 0; round < 2; ++round) {
        RecoveryService::Instance()->Writer().Flush();
        ProgramFixture::settle();
    }
    RecoveryService::Abandon();
    RecoveryOrphans orphans;
    QCOMPARE(orphans.Documents().size(), size_t(1));
    RecoveryRebuild::Outcome outcome;
    QCOMPARE(RecoveryRebuild::Text(orphans.Documents().front().fd, orphans.Documents().front().parsed, outcome),
             shown);
}

void TestFileNotices::theQuestionSaysWhenTheTextCannotComeBack_data()
{
    QTest::addColumn<bool>("edited");
    QTest::addColumn<QString>("said");

    QTest::newRow("no changes of its own") << false << QStringLiteral("вернуть будет нельзя");
    QTest::newRow("changes of its own") << true << QStringLiteral("Ваши изменения будут потеряны");
}

void TestFileNotices::theQuestionSaysWhenTheTextCannotComeBack()
{
    QFETCH(bool, edited);
    QFETCH(QString, said);

    const QString file = path(QStringLiteral("grown.txt"));
    TChildForm *document = open(file, original);
    QVERIFY(document);
    if (edited)
        Keyboard::typeThrough(keyboard(), QStringLiteral("мой "));
    // A file as large as the text area's capacity (sparse: it takes no room):
    // the history cannot keep the text shown now beside it.
    QVERIFY(comparedAfter(document, [&] {
        QVERIFY(::truncate(QFile::encodeName(file).constData(), MemoModel::Capacity) == 0);
    }));
    NoticeBar *bar = fileNotice(document);
    QVERIFY(bar);
    QVERIFY2(bar->Text().contains(said), qPrintable(bar->Text()));
    QVERIFY2(!bar->Text().contains(QStringLiteral("Ctrl+Z")), qPrintable(bar->Text()));
    // Never the default: the Tab meets "keep" first when there are changes to lose.
    QCOMPARE(NoticeBars::defaultChoice(bar), edited ? QStringLiteral("Оставить как есть")
                                                    : QStringLiteral("Прочитать заново"));
    QVERIFY(NoticeBars::click(bar, QStringLiteral("Оставить как есть")));

    // Back to a small file, the question says again that the text comes back with Ctrl+Z.
    QVERIFY(comparedAfter(document, [&] { QVERIFY(writeInPlace(file, theirs)); }));
    bar = fileNotice(document);
    QVERIFY(bar);
    QVERIFY2(bar->Text().contains(QStringLiteral("Ctrl+Z")), qPrintable(bar->Text()));
}

QTEST_MAIN(TestFileNotices)
#include "tst_filenotices.moc"
