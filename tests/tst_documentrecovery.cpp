// A document window's recovery records through its life: from the first
// change, through saves, failed saves, a font, a file that goes away, to
// the window's close and the program's normal end.

#include "ChildUnit/ChildUnit.h"
#include "MainUnit/MainUnit.h"
#include "platform/core/recovery/RecoveryFolder.h"
#include "platform/core/recovery/RecoveryOrphans.h"
#include "platform/core/recovery/RecoveryDigest.h"
#include "platform/core/recovery/RecoveryRebuild.h"
#include "platform/core/recovery/RecoveryRecord.h"
#include "platform/core/text/CodePage.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/FontRecord.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/NoticeBar.h"
#include "platform/widgets/RecoveryService.h"
#include "support/DialogDriver.h"
#include "support/FileFixtures.h"
#include "support/Keyboard.h"
#include "support/MessageBoxAnswerer.h"
#include "support/NoticeBars.h"
#include "support/ProgramFixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestDocumentRecovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void recordsFollowTheDocumentsLife();
    void aFailedSaveKeepsTheRecords();
    void aLoadedDocumentOutlivesItsFile();
    void theFontIsKeptWithTheText();
    void theNormalEndLeavesNothing();
    void aTextThatCannotBeRebuiltIsSaidAndGone();
    void aFolderThatCannotBeMadeIsSaidOnceInTheBar();

private:
    QString path(const QString &name) const { return dir_->filePath(name); }
    std::unique_ptr<QTemporaryDir> dir_;
};

namespace {

/** Everything queued is on disk. */
void flush()
{
    if (RecoveryService *service = RecoveryService::Running())
        service->Flush();
}

int recordFiles()
{
    return int(QDir(RecoveryFolder::Path()).entryList({QStringLiteral("*.qrec")}, QDir::Files).size());
}

/** What a program started now would give back: caption and text of each document. */
QList<QPair<QString, QByteArray>> whatANewStartFinds()
{
    flush();
    QList<QPair<QString, QByteArray>> found;
    RecoveryOrphans orphans;
    for (RecoveryOrphans::Document &document : orphans.Documents()) {
        RecoveryRebuild::Outcome outcome;
        const QByteArray text = RecoveryRebuild::Text(document.fd, document.parsed, outcome);
        found.append({document.parsed.caption, outcome == RecoveryRebuild::Outcome::Done ? text : "<lost>"});
    }
    return found;
}

} // namespace

void TestDocumentRecovery::init()
{
    QDir(RecoveryFolder::Path()).removeRecursively();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(ProgramFixture::start());
}

void TestDocumentRecovery::cleanup()
{
    QCOMPARE(DialogDriver::dropPending(), 0);
    ProgramFixture::stop();
    RecoveryService::Abandon();
}

void TestDocumentRecovery::recordsFollowTheDocumentsLife()
{
    // Nothing is written for a document nobody has changed.
    flush();
    QCOMPARE(recordFiles(), 0);

    QTest::keyClicks(ChildForm->Memo1, QStringLiteral("first words"));
    // The live program's own records are not offered to anybody.
    {
        flush();
        RecoveryOrphans whileLive;
        QVERIFY(whileLive.Documents().empty());
    }
    QCOMPARE(recordFiles(), 1);

    // Saved: the file holds it now, the records go.
    auto saved = DialogDriver::acceptFileDialog(path(QStringLiteral("a.txt")));
    MainForm->N5Click(nullptr);
    QVERIFY2(saved->answered, qPrintable(saved->failure));
    flush();
    QCOMPARE(recordFiles(), 0);

    // Changed again: records again, from the saved file.
    QTest::keyClicks(ChildForm->Memo1, QStringLiteral("!"));
    flush();
    QCOMPARE(recordFiles(), 1);

    // Closed with "Нет" to the save question: gone.
    MessageBoxAnswerer no({MessageBoxAnswerer::click(QMessageBox::No)});
    QVERIFY(ChildForm->Close());
    QTRY_VERIFY(no.done());
    ProgramFixture::settle();
    flush();
    QCOMPARE(recordFiles(), 0);
}

void TestDocumentRecovery::aFailedSaveKeepsTheRecords()
{
    QTest::keyClicks(ChildForm->Memo1, QStringLiteral("kept"));
    MessageBoxAnswerer report({MessageBoxAnswerer::click(QMessageBox::Ok)});
    auto dialog = DialogDriver::acceptFileDialog(path(QStringLiteral("missing/folder/a.txt")));
    guarded([] { MainForm->N5Click(nullptr); });
    QVERIFY2(dialog->done(), qPrintable(dialog->failure));
    QTRY_VERIFY(report.done());
    QCOMPARE(report.seen().first().objectName, QStringLiteral("ErrorReport"));
    QCOMPARE(ChildForm->Memo1->Tag, 1);

    RecoveryService::Abandon();
    const auto found = whatANewStartFinds();
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().first, QStringLiteral("Безимянный"));
    QCOMPARE(found.first().second, QByteArray("kept"));
}

void TestDocumentRecovery::aLoadedDocumentOutlivesItsFile()
{
    // Lone LFs and a NUL: the records keep what the text area holds, not the file's bytes.
    QByteArray bytes;
    for (int i = 0; i < 20000; ++i)
        bytes += "line " + QByteArray::number(i) + "\n";
    bytes += QByteArray("cut here\0and after", 18);
    QVERIFY(FileFixtures::writeFile(path(QStringLiteral("big.txt")), bytes));
    MainForm->OpenDocument(path(QStringLiteral("big.txt")));
    TChildForm *document = ChildForm;
    QCOMPARE(document->Memo1->Tag, 0);
    document->Memo1->SetSelection(6, 0);
    QTest::keyClicks(document->Memo1, QStringLiteral("X"));
    const QByteArray expected = document->Memo1->Lines.Text();
    QVERIFY(expected.startsWith("line 0X\r\nline 1\r\n"));

    // Once its first change is kept, the file's text is copied into the records.
    flush();
    QVERIFY(QFile::remove(path(QStringLiteral("big.txt"))));
    RecoveryService::Abandon();
    const auto found = whatANewStartFinds();
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().first, path(QStringLiteral("big.txt")));
    QVERIFY(found.first().second == expected);
}

void TestDocumentRecovery::theFontIsKeptWithTheText()
{
    QTest::keyClicks(ChildForm->Memo1, QStringLiteral("styled"));
    DialogDriver::FontDialogAnswer bigger;
    bigger.size = QStringLiteral("20");
    bigger.underline = true;
    auto font = DialogDriver::answerFontDialog(bigger);
    MainForm->N22Click(nullptr);
    QVERIFY2(font->answered, qPrintable(font->failure));
    flush();
    RecoveryService::Abandon();
    RecoveryOrphans orphans;
    QCOMPARE(orphans.Documents().size(), size_t(1));
    TFont kept;
    QVERIFY(decodeFont(orphans.Documents().front().parsed.font, kept));
    QVERIFY(kept == ChildForm->Memo1->Font());
    QCOMPARE(kept.Height, -27);
    QVERIFY(kept.Style.testFlag(fsUnderline));
}

void TestDocumentRecovery::theNormalEndLeavesNothing()
{
    QTest::keyClicks(ChildForm->Memo1, QStringLiteral("one"));
    MainForm->N2Click(nullptr);
    QTest::keyClicks(MainForm->ActiveMDIChild()->Memo1, QStringLiteral("two"));
    flush();
    QCOMPARE(recordFiles(), 2);
    ProgramFixture::stop();
    QCOMPARE(recordFiles(), 0);
    QVERIFY(ProgramFixture::start());
}

void TestDocumentRecovery::aTextThatCannotBeRebuiltIsSaidAndGone()
{
    // Records of a program killed before it had copied its file, whose file
    // another program has rewritten since: they cannot give the text back.
    const QString file = path(QStringLiteral("letter.txt"));
    const QByteArray loaded = "Dear Sir,\r\n";
    QDir().mkpath(RecoveryFolder::Path());
    const QByteArray header = RecoveryRecord::HeaderPayload(1, QStringLiteral("gone"), file, 1);
    const QByteArray base = RecoveryRecord::BaseFilePayload(file, loaded.size(), RecoveryDigest::ofText(loaded), 0);
    const QByteArray edit = RecoveryRecord::EditFields(1, 2, 9, 0);
    const QByteArray records = RecoveryRecord::Frame(RecoveryRecord::Type::Header, header) + header
        + RecoveryRecord::Frame(RecoveryRecord::Type::BaseFile, base) + base
        + RecoveryRecord::Frame(RecoveryRecord::Type::Edit, edit, "!", 1) + edit + "!";
    QVERIFY(FileFixtures::writeFile(QDir(RecoveryFolder::Path()).filePath(QStringLiteral("gone.1.qrec")), records));
    QVERIFY(FileFixtures::writeFile(file, "Dear Madam,\r\n"));

    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Yes), MessageBoxAnswerer::click(QMessageBox::Ok)});
    MainForm->OfferRecovery();
    QTRY_VERIFY(boxes.done());
    QVERIFY2(boxes.seen().at(0).text.contains(file), qPrintable(boxes.seen().at(0).text));
    const MessageBoxAnswerer::Seen &said = boxes.seen().at(1);
    QCOMPARE(said.icon, QMessageBox::Warning);
    QVERIFY2(said.text.contains(file) && said.text.startsWith(QStringLiteral("Не удалось восстановить")),
             qPrintable(said.text));
    // No window with a mixed text, and nothing left to offer again.
    QCOMPARE(MainForm->MDIChildCount(), 1);
    QCOMPARE(recordFiles(), 0);
}

void TestDocumentRecovery::aFolderThatCannotBeMadeIsSaidOnceInTheBar()
{
    // A file where the folder should be: no record can be kept.
    QVERIFY(QDir().mkpath(QFileInfo(RecoveryFolder::Path()).path()));
    QVERIFY(FileFixtures::writeFile(RecoveryFolder::Path(), "not a folder"));
    MessageBoxAnswerer boxes({{QMessageBox::NoButton, MessageBoxAnswerer::Escape}});
    TChildForm *first = ChildForm;

    // Said in the bar of the document being typed into, while typing goes
    // on: the keys all land in the text.
    QString typed;
    QElapsedTimer typing;
    typing.start();
    while (NoticeBars::recoveryNotices().isEmpty() && typing.elapsed() < 10000) {
        Keyboard::typeThrough(MainForm->windowHandle(), QStringLiteral("д"));
        typed += QStringLiteral("д");
        QTest::qWait(20);
    }
    QCOMPARE(NoticeBars::recoveryNotices().size(), 1);
    NoticeBar *bar = NoticeBars::recoveryNotices().first();
    QVERIFY(first->isAncestorOf(bar));
    Keyboard::typeThrough(MainForm->windowHandle(), QStringLiteral("дальше"));
    typed += QStringLiteral("дальше");
    QCOMPARE(first->Memo1->Lines.Text(), CodePage::encode(typed));
    QCOMPARE(QApplication::focusWidget(), first->Memo1);
    QCOMPARE(bar->NoticeKind(), NoticeBar::Kind::Warning);
    QVERIFY2(bar->Text().contains(QStringLiteral("«%1»").arg(RecoveryFolder::Path())), qPrintable(bar->Text()));
    QCOMPARE(NoticeBars::choices(bar), QStringList{QStringLiteral("Закрыть")});

    // Said once: a document whose changes are kept later is not told again.
    MainForm->N2Click(nullptr);
    TChildForm *second = MainForm->ActiveMDIChild();
    Keyboard::typeThrough(MainForm->windowHandle(), QStringLiteral("второй"));
    flush();
    ProgramFixture::settle();
    QCOMPARE(NoticeBars::recoveryNotices().size(), 1);
    QVERIFY(!NoticeBars::recoveryNotice(second));

    // Its cause gone for the document, saved: the notice goes from its window.
    MainForm->BringToFront(first);
    const QString saved = path(QStringLiteral("saved.txt"));
    const auto seen = DialogDriver::acceptFileDialog(saved);
    MainForm->N5Click(nullptr);
    QVERIFY(seen->answered);
    QCOMPARE(first->Memo1->Tag, 0);
    QCOMPARE(NoticeBars::recoveryNotices().size(), 0);
    QCOMPARE(boxes.seen().size(), 0);
    QVERIFY(QFile::remove(RecoveryFolder::Path()));
}

QTEST_MAIN(TestDocumentRecovery)
#include "tst_documentrecovery.moc"
