// Files changed by other programs while a document window shows them, and
// texts cut short at a NUL byte: what the window's bar says or asks, when,
// and what each answer does, with real files and the real watch.

#include "ChildUnit/ChildUnit.h"
#include "ChildUnit/DocumentWatch.h"
#include "MainUnit/MainUnit.h"
#include "platform/core/watch/FileComparison.h"
#include "platform/core/recovery/RecoveryFolder.h"
#include "platform/core/recovery/RecoveryOrphans.h"
#include "platform/core/recovery/RecoveryRebuild.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/NoticeBar.h"
#include "platform/widgets/RecoveryService.h"
#include "support/DeadMount.h"
#include "support/FileFixtures.h"
#include "support/MessageBoxAnswerer.h"
#include "support/NoticeBars.h"
#include "support/ProgramFixture.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using FileFixtures::contentOf;
using FileFixtures::replaceByRename;
using FileFixtures::writeFile;
using FileFixtures::writeInPlace;
using NoticeBars::comparedAfter;
using NoticeBars::fileNotice;

const QByteArray original = "first line\r\nsecond line\r\n";
const QByteArray sameSize = "FIRST LINE\r\nSECOND LINE\r\n";

using FileFixtures::OtherProgram;
using FileFixtures::removeFile;

enum class Asked { Nothing, Reload, ReloadLosing, Gone };

/** Another document in front, then this one again: it is compared on activation. */
void activateAgain(TChildForm *document)
{
    MainForm->N2Click(nullptr);
    MainForm->BringToFront(document);
}

/** What the bar asks, by its text. */
Asked askedBy(const NoticeBar *bar)
{
    if (!bar)
        return Asked::Nothing;
    const QString &text = bar->Text();
    if (text.contains(QStringLiteral("удалён или переименован")))
        return Asked::Gone;
    if (text.contains(QStringLiteral("Ваши изменения")))
        return Asked::ReloadLosing;
    if (text.contains(QStringLiteral("Прочитать его заново")))
        return Asked::Reload;
    return Asked::Nothing;
}

const QString readAgain = QStringLiteral("Прочитать заново");
const QString keep = QStringLiteral("Оставить как есть");
const QString closeIt = QStringLiteral("Закрыть");

} // namespace

Q_DECLARE_METATYPE(Asked)

class TestDocumentWatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void otherProgramsChanges_data();
    void otherProgramsChanges();
    void eachDocumentOfTheFileIsAskedOnce();
    void ownSavesAreNeverReported();
    void aChangeWhileTheBarShowsIsAskedOnce_data();
    void aChangeWhileTheBarShowsIsAskedOnce();
    void theBarGoesWithItsCause_data();
    void theBarGoesWithItsCause();
    void saveOntoAChangedFileAsks_data();
    void saveOntoAChangedFileAsks();
    void textCutAtANul_data();
    void textCutAtANul();
    void aDeadMountNeverFreezesTheProgram();

private:
    QString path(const QString &name) const { return dir_->filePath(name); }
    /** Opens the file as Open does and waits until its version is known. */
    TChildForm *open(const QString &file);

    std::unique_ptr<QTemporaryDir> dir_;
};

void TestDocumentWatch::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(ProgramFixture::start());
}

void TestDocumentWatch::cleanup()
{
    ProgramFixture::stop();
}

TChildForm *TestDocumentWatch::open(const QString &file)
{
    return NoticeBars::opened(file);
}

void TestDocumentWatch::otherProgramsChanges_data()
{
    QTest::addColumn<OtherProgram>("other");
    QTest::addColumn<bool>("editedFirst");
    QTest::addColumn<Asked>("asked");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("flag");

    const OtherProgram inPlace = [](const QString &p) { return writeInPlace(p, sameSize); };
    const OtherProgram renamed = [](const QString &p) { return replaceByRename(p, "new\r\n"); };
    const QByteArray edited = "!" + original;

    QTest::newRow("in-place write, read again") << inPlace << false << Asked::Reload << readAgain << sameSize << 0;
    QTest::newRow("in-place write, kept: changed") << inPlace << false << Asked::Reload << keep << original << 1;
    QTest::newRow("replaced by rename, read again") << renamed << false << Asked::Reload << readAgain
                                                    << QByteArray("new\r\n") << 0;
    QTest::newRow("edited document, in-place write, kept with the edits")
        << inPlace << true << Asked::ReloadLosing << keep << edited << 1;
    QTest::newRow("edited document, replaced, read again over the edits")
        << renamed << true << Asked::ReloadLosing << readAgain << QByteArray("new\r\n") << 0;

    QTest::newRow("touch") << OtherProgram([](const QString &p) {
        return ::utimensat(AT_FDCWD, QFile::encodeName(p).constData(), nullptr, 0) == 0;
    }) << false << Asked::Nothing << QString() << original << 0;
    QTest::newRow("the same bytes written in place") << OtherProgram([](const QString &p) {
        return writeInPlace(p, original);
    }) << false << Asked::Nothing << QString() << original << 0;
    QTest::newRow("the same bytes renamed over it") << OtherProgram([](const QString &p) {
        return replaceByRename(p, original);
    }) << true << Asked::Nothing << QString() << edited << 1;
    QTest::newRow("mode changed") << OtherProgram([](const QString &p) {
        return ::chmod(QFile::encodeName(p).constData(), 0600) == 0;
    }) << false << Asked::Nothing << QString() << original << 0;
    QTest::newRow("owner set") << OtherProgram([](const QString &p) {
        return ::chown(QFile::encodeName(p).constData(), ::getuid(), ::getgid()) == 0;
    }) << false << Asked::Nothing << QString() << original << 0;

    QTest::newRow("deleted") << OtherProgram(removeFile) << false << Asked::Gone << closeIt << original << 1;
    QTest::newRow("renamed away") << OtherProgram([](const QString &p) {
        return ::rename(QFile::encodeName(p).constData(), QFile::encodeName(p + QStringLiteral(".old")).constData())
            == 0;
    }) << true << Asked::Gone << closeIt << edited << 1;
}

void TestDocumentWatch::otherProgramsChanges()
{
    QFETCH(OtherProgram, other);
    QFETCH(bool, editedFirst);
    QFETCH(Asked, asked);
    QFETCH(QString, answer);
    QFETCH(QByteArray, text);
    QFETCH(int, flag);

    const QString file = path(QStringLiteral("watched.txt"));
    QVERIFY(writeFile(file, original));
    TChildForm *document = open(file);
    QVERIFY(document);
    if (editedFirst) {
        document->Memo1->SetSelection(0, 0);
        QTest::keyClicks(document->Memo1, QStringLiteral("!"));
    }

    // No message box, whatever happens.
    MessageBoxAnswerer boxes({{QMessageBox::NoButton, MessageBoxAnswerer::Escape}});
    QVERIFY(comparedAfter(document, [&] { QVERIFY(other(file)); }));
    NoticeBar *bar = fileNotice(document);
    QCOMPARE(askedBy(bar), asked);
    if (asked == Asked::Nothing) {
        // Activated again, it is compared again, and still nothing is said.
        QVERIFY(comparedAfter(document, [&] { activateAgain(document); }));
        QVERIFY(!fileNotice(document));
    } else {
        QVERIFY2(bar->Text().contains(QStringLiteral("«%1»").arg(file)), qPrintable(bar->Text()));
        // The text keeps the keyboard.
        QCOMPARE(QApplication::focusWidget(), document->Memo1);
        if (asked == Asked::Gone) {
            QCOMPARE(NoticeBars::choices(bar), QStringList{closeIt});
            QCOMPARE(bar->NoticeKind(), NoticeBar::Kind::Warning);
            // Said, and so the document counts as changed from now on.
            QCOMPARE(document->Memo1->Tag, 1);
        } else {
            QCOMPARE(bar->NoticeKind(), NoticeBar::Kind::Question);
            QCOMPARE(NoticeBars::choices(bar), (QStringList{readAgain, keep}));
            // Losing edits is never the default.
            QCOMPARE(NoticeBars::defaultChoice(bar), asked == Asked::ReloadLosing ? keep : readAgain);
            QCOMPARE(document->Memo1->Tag, editedFirst ? 1 : 0);
        }
        QVERIFY(NoticeBars::click(bar, answer));
        QVERIFY(!fileNotice(document));
        QCOMPARE(QApplication::focusWidget(), document->Memo1);
    }
    QCOMPARE(document->Memo1->Lines.Text(), text);
    QCOMPARE(document->Caption(), file);
    QCOMPARE(document->Memo1->Tag, flag);

    // Told once: activating the window again says nothing more.
    QVERIFY(comparedAfter(document, [&] { activateAgain(document); }));
    QVERIFY(!fileNotice(document));
    QCOMPARE(boxes.seen().size(), 0);

    // A text kept against its file is one that a crash must not take: the
    // next start gives it back; a text the file holds leaves nothing.
    for (int round = 0; round < 2; ++round) {
        if (RecoveryService *service = RecoveryService::Running())
            service->Flush();
        ProgramFixture::settle(); // records that found their file changed start again from the text
    }
    RecoveryService::Abandon();
    {
        RecoveryOrphans orphans;
        if (flag == 0) {
            QVERIFY(orphans.Documents().empty());
        } else {
            QCOMPARE(orphans.Documents().size(), size_t(1));
            RecoveryOrphans::Document &kept = orphans.Documents().front();
            RecoveryRebuild::Outcome outcome;
            QCOMPARE(RecoveryRebuild::Text(kept.fd, kept.parsed, outcome), text);
            QCOMPARE(int(outcome), int(RecoveryRebuild::Outcome::Done));
        }
    }
    QDir(RecoveryFolder::Path()).removeRecursively();
}

void TestDocumentWatch::eachDocumentOfTheFileIsAskedOnce()
{
    const QString file = path(QStringLiteral("shared.txt"));
    QVERIFY(writeFile(file, original));
    TChildForm *first = open(file);
    TChildForm *second = open(file);
    QVERIFY(first && second);
    QCOMPARE(MainForm->ActiveMDIChild(), second);

    // Each window says so at once, the one behind too, and the active one keeps the keyboard.
    QVERIFY(writeInPlace(file, "other\r\n"));
    QTRY_VERIFY(fileNotice(first) && fileNotice(second));
    QCOMPARE(askedBy(fileNotice(first)), Asked::Reload);
    QCOMPARE(askedBy(fileNotice(second)), Asked::Reload);
    QCOMPARE(MainForm->ActiveMDIChild(), second);
    QCOMPARE(QApplication::focusWidget(), second->Memo1);

    QVERIFY(NoticeBars::click(fileNotice(second), keep));
    MainForm->BringToFront(first);
    QVERIFY(NoticeBars::click(fileNotice(first), readAgain));
    QCOMPARE(first->Memo1->Lines.Text(), QByteArray("other\r\n"));
    QCOMPARE(first->Memo1->Tag, 0);
    QCOMPARE(second->Memo1->Lines.Text(), original);
    QCOMPARE(second->Memo1->Tag, 1);

    for (TChildForm *document : {second, first, second})
        QVERIFY(comparedAfter(document, [&] { MainForm->BringToFront(document); }));
    QVERIFY(!fileNotice(first) && !fileNotice(second));

    // A save from one window is a change for the other: its text is out of date.
    QTest::keyClicks(first->Memo1, QStringLiteral("+"));
    QVERIFY(first->Watch->SaveToFile(file));
    QTRY_VERIFY(fileNotice(second));
    QCOMPARE(askedBy(fileNotice(second)), Asked::ReloadLosing);
    QVERIFY(!fileNotice(first));
}

void TestDocumentWatch::ownSavesAreNeverReported()
{
    const QString file = path(QStringLiteral("saved often.txt"));
    QVERIFY(writeFile(file, original));
    TChildForm *document = open(file);
    QVERIFY(document);
    TChildForm *other = new TChildForm(MainForm);

    auto answerer = std::make_unique<MessageBoxAnswerer>(
        QList<MessageBoxAnswerer::Answer>{{QMessageBox::NoButton, MessageBoxAnswerer::Escape}});
    bool everShown = false;
    for (int i = 0; i < 100; ++i) {
        MainForm->BringToFront(document);
        QTest::keyClicks(document->Memo1, QString::number(i % 10));
        // What Save does once its dialog is cancelled on a titled document.
        QVERIFY(document->Watch->SaveToFile(document->Caption()));
        document->Memo1->Tag = 0;
        if (i % 10 == 0) {
            MainForm->BringToFront(other);
            QCoreApplication::processEvents();
        }
        everShown = everShown || fileNotice(document);
    }
    QVERIFY(comparedAfter(document, [&] { MainForm->BringToFront(document); }));
    // No bar was ever made for it.
    QVERIFY(!everShown);
    QVERIFY(!document->findChild<NoticeBar *>(QStringLiteral("FileNotice")));
    QCOMPARE(answerer->seen().size(), 0);
    answerer.reset();
    QCOMPARE(contentOf(file), document->Memo1->Lines.Text());
    QCOMPARE(document->Memo1->Tag, 0);

    // Each save replaced the file; the watch followed: a write in place is still seen.
    QVERIFY(writeInPlace(file, "theirs\r\n"));
    QTRY_VERIFY(fileNotice(document));
    QCOMPARE(askedBy(fileNotice(document)), Asked::Reload);
    QVERIFY(NoticeBars::click(fileNotice(document), readAgain));
    QCOMPARE(document->Memo1->Lines.Text(), QByteArray("theirs\r\n"));
}

void TestDocumentWatch::aChangeWhileTheBarShowsIsAskedOnce_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("text");

    // The bar speaks of the file as it is by then: reading it gives the latest.
    QTest::newRow("read again: the latest") << readAgain << QByteArray("third\r\n");
    QTest::newRow("kept: kept") << keep << original;
}

void TestDocumentWatch::aChangeWhileTheBarShowsIsAskedOnce()
{
    QFETCH(QString, answer);
    QFETCH(QByteArray, text);

    const QString file = path(QStringLiteral("busy.txt"));
    QVERIFY(writeFile(file, original));
    TChildForm *document = open(file);
    QVERIFY(document);

    QVERIFY(comparedAfter(document, [&] { QVERIFY(writeInPlace(file, "second\r\n")); }));
    NoticeBar *bar = fileNotice(document);
    QVERIFY(bar);
    QVERIFY(comparedAfter(document, [&] { QVERIFY(writeInPlace(file, "third\r\n")); }));
    // Still the one bar, still asking.
    QCOMPARE(fileNotice(document), bar);
    QCOMPARE(askedBy(bar), Asked::Reload);
    QVERIFY(NoticeBars::click(bar, answer));
    QCOMPARE(document->Memo1->Lines.Text(), text);

    // Answered for that version: activated again, nothing more.
    QVERIFY(comparedAfter(document, [&] { activateAgain(document); }));
    QVERIFY(!fileNotice(document));

    // A later change is asked about again.
    QVERIFY(comparedAfter(document, [&] { QVERIFY(writeInPlace(file, "fourth\r\n")); }));
    QCOMPARE(askedBy(fileNotice(document)), answer == keep ? Asked::ReloadLosing : Asked::Reload);
}

void TestDocumentWatch::theBarGoesWithItsCause_data()
{
    QTest::addColumn<OtherProgram>("cause");
    QTest::addColumn<Asked>("asked");
    QTest::addColumn<OtherProgram>("gone");

    const OtherProgram changed = [](const QString &p) { return writeInPlace(p, sameSize); };
    const OtherProgram deleted = removeFile;
    const OtherProgram back = [](const QString &p) { return replaceByRename(p, original); };
    const OtherProgram backInPlace = [](const QString &p) { return writeInPlace(p, original); };

    QTest::newRow("changed, then changed back") << changed << Asked::Reload << backInPlace;
    QTest::newRow("changed, then replaced by the old bytes") << changed << Asked::Reload << back;
    QTest::newRow("deleted, then made again as it was") << deleted << Asked::Gone << back;
    QTest::newRow("changed, then saved here") << changed << Asked::Reload << OtherProgram();
    QTest::newRow("deleted, then saved here") << deleted << Asked::Gone << OtherProgram();
}

void TestDocumentWatch::theBarGoesWithItsCause()
{
    QFETCH(OtherProgram, cause);
    QFETCH(Asked, asked);
    QFETCH(OtherProgram, gone);

    const QString file = path(QStringLiteral("comes and goes.txt"));
    QVERIFY(writeFile(file, original));
    TChildForm *document = open(file);
    QVERIFY(document);
    QVERIFY(comparedAfter(document, [&] { QVERIFY(cause(file)); }));
    QCOMPARE(askedBy(fileNotice(document)), asked);

    if (gone) {
        QVERIFY(comparedAfter(document, [&] { QVERIFY(gone(file)); }));
    } else {
        // Our own save: what the file holds is the document again (a changed file asks first).
        MessageBoxAnswerer yes({MessageBoxAnswerer::click(QMessageBox::Yes)});
        QVERIFY(document->Watch->SaveToFile(file));
        document->Memo1->Tag = 0;
        QCOMPARE(contentOf(file), original);
    }
    QVERIFY(!fileNotice(document));
    QCOMPARE(document->Memo1->Lines.Text(), original);
    // Gone for good: nothing comes back on activation.
    QVERIFY(comparedAfter(document, [&] { activateAgain(document); }));
    QVERIFY(!fileNotice(document));
}

void TestDocumentWatch::saveOntoAChangedFileAsks_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("replaced");

    QTest::newRow("Yes replaces it") << QMessageBox::Yes << true;
    QTest::newRow("No leaves it alone") << QMessageBox::No << false;
}

void TestDocumentWatch::saveOntoAChangedFileAsks()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, replaced);

    const QString file = path(QStringLiteral("theirs.txt"));
    QVERIFY(writeFile(file, original));
    TChildForm *document = open(file);
    QVERIFY(document);
    QTest::keyClicks(document->Memo1, QStringLiteral("mine "));
    const QByteArray mine = document->Memo1->Lines.Text();

    // Saved before any notification could come, as on a network file system:
    // the save, the user's own command, asks in a message box.
    auto answerer = std::make_unique<MessageBoxAnswerer>(
        QList<MessageBoxAnswerer::Answer>{MessageBoxAnswerer::click(answer), {QMessageBox::NoButton, MessageBoxAnswerer::Escape}});
    QVERIFY(writeInPlace(file, "their work\r\n"));
    bool saved = false;
    QVERIFY(guarded([&] {
        saved = document->Watch->SaveToFile(file);
        if (saved)
            document->Memo1->Tag = 0;
    }));
    QCOMPARE(saved, replaced);
    QCOMPARE(answerer->seen().size(), 1);
    QVERIFY(answerer->seen().first().text.contains(QStringLiteral("Заменить его")));
    QCOMPARE(answerer->seen().first().defaultButton, QMessageBox::No);
    QCOMPARE(contentOf(file), replaced ? mine : QByteArray("their work\r\n"));
    QCOMPARE(document->Memo1->Tag, replaced ? 0 : 1);

    // Refused: the window does not ask to read it again, but the next save asks again.
    QVERIFY(comparedAfter(document, [&] { activateAgain(document); }));
    QVERIFY(!fileNotice(document));
    QCOMPARE(answerer->seen().size(), 1);
    answerer.reset();
    if (!replaced) {
        MessageBoxAnswerer next({MessageBoxAnswerer::click(QMessageBox::Yes)});
        QVERIFY(document->Watch->SaveToFile(file));
        QCOMPARE(next.seen().size(), 1);
        QCOMPARE(contentOf(file), mine);
    }
}

void TestDocumentWatch::textCutAtANul_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<QString>("said");

    QTest::newRow("UTF-16 text") << QByteArray("\xFF\xFEH\0i\0\r\0\n\0", 10) << QByteArray("\xFF\xFEH")
                                 << QStringLiteral("показаны только первые 3 байта из 10");
    QByteArray binary("\x7F" "ELF\x02\x01\x01", 7);
    binary += QByteArray(9, '\0') + QByteArray("\x02\x00\x3E\x00", 4) + QByteArray(4000, '\x90');
    QTest::newRow("binary file") << binary << QByteArray("\x7F" "ELF\x02\x01\x01", 7)
                                 << QStringLiteral("показаны только первые 7 байт из 4020");
    QTest::newRow("NUL as the last byte") << QByteArray("line\nend", 8) + '\0' << QByteArray("line\r\nend")
                                          << QStringLiteral("показаны только первые 8 байт из 9");
    QTest::newRow("two bytes of five") << QByteArray("ab\0cd", 5) << QByteArray("ab")
                                       << QStringLiteral("показаны только первые 2 байта из 5");
    QTest::newRow("one byte") << QByteArray("a\0", 2) << QByteArray("a")
                              << QStringLiteral("показан только первый байт из 2");
}

void TestDocumentWatch::textCutAtANul()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, shown);
    QFETCH(QString, said);

    const QString file = path(QStringLiteral("with nul.dat"));
    QVERIFY(writeFile(file, content));

    MainForm->OpenDocument(file);
    TChildForm *document = ChildForm;
    QTRY_VERIFY(fileNotice(document));
    NoticeBar *bar = fileNotice(document);
    QVERIFY2(bar->Text().contains(QStringLiteral("нулевой байт")), qPrintable(bar->Text()));
    QVERIFY2(bar->Text().contains(said), qPrintable(bar->Text()));
    QCOMPARE(bar->NoticeKind(), NoticeBar::Kind::Warning);
    QCOMPARE(NoticeBars::choices(bar), QStringList{closeIt});
    QCOMPARE(QApplication::focusWidget(), document->Memo1);
    QCOMPARE(document->Memo1->Lines.Text(), shown);
    QCOMPARE(document->Memo1->Tag, 0);

    // Said once: closed, then activated again, nothing more.
    QVERIFY(NoticeBars::click(bar, closeIt));
    QVERIFY(comparedAfter(document, [&] { activateAgain(document); }));
    QVERIFY(!fileNotice(document));

    // A save onto the same file, the user's own command, asks first; No writes nothing.
    const QString saveSaid = said.mid(said.indexOf(QStringLiteral("перв")));
    {
        MessageBoxAnswerer no({MessageBoxAnswerer::click(QMessageBox::No)});
        QVERIFY(!document->Watch->SaveToFile(file));
        QCOMPARE(no.seen().size(), 1);
        QVERIFY2(no.seen().first().text.contains(QStringLiteral("в документе только ") + saveSaid),
                 qPrintable(no.seen().first().text));
        QCOMPARE(no.seen().first().defaultButton, QMessageBox::No);
        QCOMPARE(contentOf(file), content);
        QCOMPARE(document->Memo1->Tag, 1);
    }
    // Elsewhere nothing is lost: no question.
    const QString copy = path(QStringLiteral("copy.txt"));
    {
        MessageBoxAnswerer none({{QMessageBox::NoButton, MessageBoxAnswerer::Escape}});
        TChildForm *second = open(file);
        QVERIFY(second);
        QTRY_VERIFY(fileNotice(second)); // its own notice
        QVERIFY(second->Watch->SaveToFile(copy));
        QCOMPARE(none.seen().size(), 0);
        QCOMPARE(contentOf(copy), shown);
        // Saved, it shows the copy: what it said of the first file has gone.
        QVERIFY(!fileNotice(second));
        MainForm->BringToFront(document);
    }
    // Yes writes the cut text; from then on the file is the text, and a save asks nothing.
    {
        TChildForm *third = open(file);
        QVERIFY(third);
        QTRY_VERIFY(fileNotice(third));
        MessageBoxAnswerer yes({MessageBoxAnswerer::click(QMessageBox::Yes), {QMessageBox::NoButton, MessageBoxAnswerer::Escape}});
        QVERIFY(third->Watch->SaveToFile(file));
        QCOMPARE(contentOf(file), shown);
        QVERIFY(!fileNotice(third));
        QVERIFY(third->Watch->SaveToFile(file));
        QCOMPARE(yes.seen().size(), 1);
    }
}

void TestDocumentWatch::aDeadMountNeverFreezesTheProgram()
{
    const QString file = path(QStringLiteral("on a dead mount.txt"));
    QVERIFY(writeFile(file, original));
    TChildForm *document = open(file);
    QVERIFY(document);
    TChildForm *other = new TChildForm(MainForm);

    DeadMount dead;
    MessageBoxAnswerer answerer({MessageBoxAnswerer::click(QMessageBox::Ok), MessageBoxAnswerer::click(QMessageBox::Ok)});
    // Changes and activations start comparisons that never return.
    QVERIFY(writeInPlace(file, sameSize));
    const int whileActivated = longestStallMs([&] {
        MainForm->BringToFront(other);
        MainForm->BringToFront(document);
    }, 600);
    QVERIFY(dead.stalled() >= 1);
    QVERIFY2(whileActivated < 500, qPrintable(QString::number(whileActivated)));

    QCOMPARE(answerer.seen().size(), 0);
    QVERIFY(!fileNotice(document));
    // A save onto it: tst_documentsave.
}

QTEST_MAIN(TestDocumentWatch)
#include "tst_documentwatch.moc"
