// Files changed by other programs while a document window shows them, and
// texts cut short at a NUL byte: what the program asks, when, and what each
// answer does, with real files and the real watch.

#include "ChildUnit/ChildUnit.h"
#include "ChildUnit/DocumentWatch.h"
#include "MainUnit/MainUnit.h"
#include "platform/core/watch/FileComparison.h"
#include "platform/core/recovery/RecoveryFolder.h"
#include "platform/core/recovery/RecoveryOrphans.h"
#include "platform/core/recovery/RecoveryRebuild.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/RecoveryService.h"
#include "support/DeadMount.h"
#include "support/FileFixtures.h"
#include "support/MessageBoxAnswerer.h"
#include "support/ProgramFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using FileFixtures::contentOf;
using FileFixtures::writeFile;
using FileFixtures::writeInPlace;

const QByteArray original = "first line\r\nsecond line\r\n";
const QByteArray sameSize = "FIRST LINE\r\nSECOND LINE\r\n";

/** What another program does to the file. */
using OtherProgram = std::function<bool(const QString &path)>;

bool replaceByRename(const QString &path, const QByteArray &bytes)
{
    const QString fresh = path + QStringLiteral(".new");
    return writeFile(fresh, bytes)
        && ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) == 0;
}

enum class Asked { Nothing, Reload, ReloadLosing, Gone };

/** The watch of the active document has compared the file since the spy was made. */
bool settled(QSignalSpy &spy)
{
    return spy.count() > 0 && ChildForm->Watch->Idle();
}

/** The version of the window's text that was asked about, by the question's text. */
Asked askedBy(const MessageBoxAnswerer::Seen &seen)
{
    if (seen.text.contains(QStringLiteral("удалён или переименован")))
        return Asked::Gone;
    if (seen.text.contains(QStringLiteral("Ваши изменения")))
        return Asked::ReloadLosing;
    if (seen.text.contains(QStringLiteral("Прочитать его заново")))
        return Asked::Reload;
    return Asked::Nothing;
}

} // namespace

Q_DECLARE_METATYPE(OtherProgram)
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
    void aChangeWhileAskedIsAskedAgain_data();
    void aChangeWhileAskedIsAskedAgain();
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
    MainForm->OpenDocument(file);
    TChildForm *document = ChildForm;
    if (!QTest::qWaitFor([&] { return document->Watch->Idle(); }))
        return nullptr;
    return document;
}

void TestDocumentWatch::otherProgramsChanges_data()
{
    QTest::addColumn<OtherProgram>("other");
    QTest::addColumn<bool>("editedFirst");
    QTest::addColumn<Asked>("asked");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("flag");

    const OtherProgram inPlace = [](const QString &p) { return writeInPlace(p, sameSize); };
    const OtherProgram renamed = [](const QString &p) { return replaceByRename(p, "new\r\n"); };
    const QByteArray edited = "!" + original;

    QTest::newRow("in-place write, Yes: read again") << inPlace << false << Asked::Reload << QMessageBox::Yes
                                                     << sameSize << 0;
    QTest::newRow("in-place write, No: kept, changed") << inPlace << false << Asked::Reload << QMessageBox::No
                                                       << original << 1;
    QTest::newRow("replaced by rename, Yes") << renamed << false << Asked::Reload << QMessageBox::Yes
                                             << QByteArray("new\r\n") << 0;
    QTest::newRow("edited document, in-place write, No keeps the edits")
        << inPlace << true << Asked::ReloadLosing << QMessageBox::No << edited << 1;
    QTest::newRow("edited document, replaced, Yes loses the edits")
        << renamed << true << Asked::ReloadLosing << QMessageBox::Yes << QByteArray("new\r\n") << 0;

    QTest::newRow("touch") << OtherProgram([](const QString &p) {
        return ::utimensat(AT_FDCWD, QFile::encodeName(p).constData(), nullptr, 0) == 0;
    }) << false << Asked::Nothing << QMessageBox::NoButton << original << 0;
    QTest::newRow("the same bytes written in place") << OtherProgram([](const QString &p) {
        return writeInPlace(p, original);
    }) << false << Asked::Nothing << QMessageBox::NoButton << original << 0;
    QTest::newRow("the same bytes renamed over it") << OtherProgram([](const QString &p) {
        return replaceByRename(p, original);
    }) << true << Asked::Nothing << QMessageBox::NoButton << edited << 1;
    QTest::newRow("mode changed") << OtherProgram([](const QString &p) {
        return ::chmod(QFile::encodeName(p).constData(), 0600) == 0;
    }) << false << Asked::Nothing << QMessageBox::NoButton << original << 0;
    QTest::newRow("owner set") << OtherProgram([](const QString &p) {
        return ::chown(QFile::encodeName(p).constData(), ::getuid(), ::getgid()) == 0;
    }) << false << Asked::Nothing << QMessageBox::NoButton << original << 0;

    QTest::newRow("deleted") << OtherProgram([](const QString &p) {
        return ::unlink(QFile::encodeName(p).constData()) == 0;
    }) << false << Asked::Gone << QMessageBox::Ok << original << 1;
    QTest::newRow("renamed away") << OtherProgram([](const QString &p) {
        return ::rename(QFile::encodeName(p).constData(), QFile::encodeName(p + QStringLiteral(".old")).constData())
            == 0;
    }) << true << Asked::Gone << QMessageBox::Ok << edited << 1;
}

void TestDocumentWatch::otherProgramsChanges()
{
    QFETCH(OtherProgram, other);
    QFETCH(bool, editedFirst);
    QFETCH(Asked, asked);
    QFETCH(QMessageBox::StandardButton, answer);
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

    QSignalSpy compared(document->Watch, &DocumentWatch::Settled);
    MessageBoxAnswerer answerer({asked == Asked::Nothing ? MessageBoxAnswerer::Answer{QMessageBox::NoButton,
                                                                                      MessageBoxAnswerer::Escape}
                                                         : MessageBoxAnswerer::click(answer)});
    QVERIFY(other(file));
    if (asked == Asked::Nothing) {
        // The notification has come and the file has been compared: no box.
        QTRY_VERIFY(settled(compared));
        QTest::qWait(100);
        QCOMPARE(answerer.seen().size(), 0);
        // Activated again, it is compared again, and still nothing is asked.
        MainForm->N2Click(nullptr);
        MainForm->BringToFront(document);
        QTest::qWait(400);
        QCOMPARE(answerer.seen().size(), 0);
    } else {
        QTRY_VERIFY(answerer.done());
        const MessageBoxAnswerer::Seen &seen = answerer.seen().first();
        QCOMPARE(askedBy(seen), asked);
        QVERIFY2(seen.text.contains(file), qPrintable(seen.text));
        QCOMPARE(seen.activeDocument, file);
        if (asked == Asked::Gone) {
            QCOMPARE(seen.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
            QCOMPARE(seen.icon, QMessageBox::Warning);
        } else {
            QCOMPARE(seen.title, QStringLiteral("Вопрос"));
            QCOMPARE(seen.icon, QMessageBox::Question);
            QCOMPARE(seen.buttons, (QList<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::No}));
            // Losing edits is never the default.
            QCOMPARE(seen.defaultButton, asked == Asked::ReloadLosing ? QMessageBox::No : QMessageBox::Yes);
        }
        ProgramFixture::settle();
    }
    QCOMPARE(document->Memo1->Lines.Text(), text);
    QCOMPARE(document->Caption(), file);
    QCOMPARE(document->Memo1->Tag, flag);

    // Told once: activating the window again asks nothing more.
    MessageBoxAnswerer again({{QMessageBox::NoButton, MessageBoxAnswerer::Escape}});
    MainForm->N2Click(nullptr);
    MainForm->BringToFront(document);
    QTest::qWait(500);
    QCOMPARE(again.seen().size(), 0);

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

    MessageBoxAnswerer answerer({MessageBoxAnswerer::click(QMessageBox::No), MessageBoxAnswerer::click(QMessageBox::Yes),
                                 {QMessageBox::NoButton, MessageBoxAnswerer::Escape}});
    QVERIFY(writeInPlace(file, "other\r\n"));
    // The active one is asked at once, the other once it is activated.
    QTRY_COMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().at(0).activeDocument, file);
    QCOMPARE(MainForm->ActiveMDIChild(), second);
    MainForm->BringToFront(first);
    QTRY_COMPARE(answerer.seen().size(), 2);
    ProgramFixture::settle();
    QCOMPARE(first->Memo1->Lines.Text(), QByteArray("other\r\n"));
    QCOMPARE(first->Memo1->Tag, 0);
    QCOMPARE(second->Memo1->Lines.Text(), original);
    QCOMPARE(second->Memo1->Tag, 1);

    for (TChildForm *document : {second, first, second})
        MainForm->BringToFront(document);
    QTest::qWait(500);
    QCOMPARE(answerer.seen().size(), 2);

    // A save from one window is a change for the other: its text is out of date.
    QTest::keyClicks(first->Memo1, QStringLiteral("+"));
    QVERIFY(first->Watch->SaveToFile(file));
    MainForm->BringToFront(second);
    QTRY_COMPARE(answerer.seen().size(), 3);
    QCOMPARE(askedBy(answerer.seen().at(2)), Asked::ReloadLosing);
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
    }
    MainForm->BringToFront(document);
    QSignalSpy compared(document->Watch, &DocumentWatch::Settled);
    QTRY_VERIFY(settled(compared));
    QTest::qWait(500);
    QCOMPARE(answerer->seen().size(), 0);
    answerer.reset();
    QCOMPARE(contentOf(file), document->Memo1->Lines.Text());
    QCOMPARE(document->Memo1->Tag, 0);

    // Each save replaced the file; the watch followed: a write in place is still seen, unasked for.
    MessageBoxAnswerer later({MessageBoxAnswerer::click(QMessageBox::Yes)});
    QVERIFY(writeInPlace(file, "theirs\r\n"));
    QTRY_VERIFY(later.done());
    QCOMPARE(askedBy(later.seen().first()), Asked::Reload);
    ProgramFixture::settle();
    QCOMPARE(document->Memo1->Lines.Text(), QByteArray("theirs\r\n"));
}

void TestDocumentWatch::aChangeWhileAskedIsAskedAgain_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QByteArray>("text");

    // Yes reads the file as it is by then; No was about the first change only.
    QTest::newRow("Yes reads the latest") << QMessageBox::Yes << 1 << QByteArray("third\r\n");
    QTest::newRow("No, then the second change is asked") << QMessageBox::No << 2 << original;
}

void TestDocumentWatch::aChangeWhileAskedIsAskedAgain()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(int, questions);
    QFETCH(QByteArray, text);

    const QString file = path(QStringLiteral("busy.txt"));
    QVERIFY(writeFile(file, original));
    TChildForm *document = open(file);
    QVERIFY(document);

    bool changedWhileUp = false;
    QTimer whileUp;
    connect(&whileUp, &QTimer::timeout, [&] {
        if (!changedWhileUp && qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            changedWhileUp = true;
            writeInPlace(file, "third\r\n");
            // Long enough for the notification and a comparison, which must wait for the answer.
            QTest::qWait(400);
        }
    });
    whileUp.start(5);
    MessageBoxAnswerer answerer({MessageBoxAnswerer::click(answer), MessageBoxAnswerer::click(QMessageBox::No),
                                 {QMessageBox::NoButton, MessageBoxAnswerer::Escape}});
    QVERIFY(writeInPlace(file, "second\r\n"));
    QTRY_VERIFY(changedWhileUp);
    QTRY_COMPARE(answerer.seen().size(), 1);
    whileUp.stop();
    QSignalSpy compared(document->Watch, &DocumentWatch::Settled);
    MainForm->BringToFront(new TChildForm(MainForm));
    MainForm->BringToFront(document);
    QTRY_VERIFY(settled(compared));
    QTest::qWait(400);
    QCOMPARE(answerer.seen().size(), questions);
    ProgramFixture::settle();
    QCOMPARE(document->Memo1->Lines.Text(), text);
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

    // Saved before any notification could come, as on a network file system.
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
    QTest::qWait(500);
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

    QTest::newRow("UTF-16 text") << QByteArray("\xFF\xFEH\0i\0\r\0\n\0", 10) << QByteArray("\xFF\xFEH");
    QByteArray binary("\x7F" "ELF\x02\x01\x01", 7);
    binary += QByteArray(9, '\0') + QByteArray("\x02\x00\x3E\x00", 4) + QByteArray(4000, '\x90');
    QTest::newRow("binary file") << binary << QByteArray("\x7F" "ELF\x02\x01\x01", 7);
    QTest::newRow("NUL as the last byte") << QByteArray("line\nend", 8) + '\0' << QByteArray("line\r\nend");
}

void TestDocumentWatch::textCutAtANul()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, shown);

    const QString file = path(QStringLiteral("with nul.dat"));
    QVERIFY(writeFile(file, content));
    const qsizetype nulAt = content.indexOf('\0');

    MessageBoxAnswerer notice({MessageBoxAnswerer::click(QMessageBox::Ok)});
    MainForm->OpenDocument(file);
    TChildForm *document = ChildForm;
    QTRY_VERIFY(notice.done());
    const MessageBoxAnswerer::Seen &seen = notice.seen().first();
    QVERIFY2(seen.text.contains(QStringLiteral("нулевой байт")), qPrintable(seen.text));
    QVERIFY2(seen.text.contains(QStringLiteral("первые %1 байт из %2").arg(nulAt).arg(content.size())),
             qPrintable(seen.text));
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QCOMPARE(seen.activeDocument, file);
    QCOMPARE(document->Memo1->Lines.Text(), shown);
    QCOMPARE(document->Memo1->Tag, 0);

    // Said once: activated again, nothing more.
    MainForm->BringToFront(new TChildForm(MainForm));
    MainForm->BringToFront(document);
    QTest::qWait(300);
    QCOMPARE(notice.seen().size(), 1);

    // A save onto the same file asks first; No writes nothing.
    {
        MessageBoxAnswerer no({MessageBoxAnswerer::click(QMessageBox::No)});
        QVERIFY(!document->Watch->SaveToFile(file));
        QCOMPARE(no.seen().size(), 1);
        QVERIFY(no.seen().first().text.contains(QStringLiteral("первые %1 байт из %2").arg(nulAt).arg(content.size())));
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
        QTRY_COMPARE(none.seen().size(), 1); // its own notice
        QVERIFY(second->Watch->SaveToFile(copy));
        QCOMPARE(none.seen().size(), 1);
        QCOMPARE(contentOf(copy), shown);
        MainForm->BringToFront(document);
    }
    // Yes writes the cut text; from then on the file is the text, and a save asks nothing.
    {
        MessageBoxAnswerer yes({MessageBoxAnswerer::click(QMessageBox::Yes), {QMessageBox::NoButton, MessageBoxAnswerer::Escape}});
        QVERIFY(document->Watch->SaveToFile(file));
        QCOMPARE(contentOf(file), shown);
        QVERIFY(document->Watch->SaveToFile(file));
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
    // A save onto it: tst_documentsave.
}

QTEST_MAIN(TestDocumentWatch)
#include "tst_documentwatch.moc"
