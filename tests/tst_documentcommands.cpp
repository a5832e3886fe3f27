// The document commands New, Open, Save, Save As and Font, with the real
// dialogs, and the save question's Yes that runs Save.

#include "ChildUnit/ChildUnit.h"
#include "MainUnit/MainUnit.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Memo.h"
#include "support/DialogDriver.h"
#include "support/FileFixtures.h"
#include "support/MessageBoxAnswerer.h"
#include "support/ProgramFixture.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <thread>
#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Save and Save As open the same dialog, so both are checked against this one title.
const QString saveTitle = QStringLiteral("Сохранить файл как...");

/** What the other end of a named pipe does while the program saves into it. */
enum class PipeReader { ReadsAll, QuitsEarly, NeverReads };

/**
 * The reading end of a named pipe, on a thread of its own so that it reads
 * while the program writes. It is open before the save starts (a pipe
 * without a reader cannot be opened for writing without blocking).
 */
class PipeReaderThread
{
public:
    // O_NONBLOCK lets the open for reading return at once although no writer has come yet. The
    // thread starts in the body, after all members are constructed, because it uses fd_ and read_
    // through this; the object must therefore stay where it is until the thread is joined.
    PipeReaderThread(const QString &fifo, PipeReader kind)
        : fd_(::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
        // NeverReads keeps the descriptor open without a thread: the pipe has a reader, so it can
        // be opened for writing, but it fills up and stays full. A failed open leaves fd_ at -1,
        // and isOpen() then tells the test.
        if (kind == PipeReader::NeverReads || fd_ < 0)
            return;
        const qsizetype enough = kind == PipeReader::QuitsEarly ? 10 : -1;
        thread_ = std::thread([this, enough] {
            char buffer[65536];
            for (;;) {
                // On Linux a pipe whose first writer has not come yet reports no hang-up, so
                // poll() waits for the program instead of taking the silence for the end. The
                // limit of 20 seconds keeps a save that never opens the pipe from hanging the
                // join.
                struct pollfd ready = {fd_, POLLIN, 0};
                if (::poll(&ready, 1, 20000) <= 0)
                    break;
                // A limited reader asks only for what it still lacks, so read_ never passes 10
                // bytes: after 4 bytes the next read takes at most 6.
                const ssize_t got = ::read(fd_, buffer, enough < 0 ? sizeof buffer : size_t(enough - read_.size()));
                if (got < 0 && (errno == EINTR || errno == EAGAIN))
                    continue;
                if (got <= 0)
                    break; // every writer has closed
                read_.append(buffer, int(got));
                // Leaving here closes the descriptor while the program still has text to write, so
                // its later writes meet a pipe without a reader.
                if (enough >= 0 && read_.size() >= enough)
                    break;
            }
            ::close(std::exchange(fd_, -1));
        });
    }
    // The join comes first because the thread closes fd_ itself and leaves -1 behind. Only a
    // reader without a thread, NeverReads, still has a descriptor to close afterwards.
    ~PipeReaderThread()
    {
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A started thread counts as open even after it has read its fill and closed fd_, because it
    // stays joinable until finish() or the destructor joins it.
    bool isOpen() const { return fd_ >= 0 || thread_.joinable(); }
    /** What arrived, once the reader has finished. */
    QByteArray finish()
    {
        // The thread fills read_ without a lock, so the bytes may be taken only after the join.
        // For NeverReads there is nothing to join and the result is empty.
        if (thread_.joinable())
            thread_.join();
        return read_;
    }

private:
    // -1 when the open failed or once the thread has closed it.
    int fd_;
    std::thread thread_;
    QByteArray read_;
};

} // namespace

// Lets a test data column carry the enum, for addColumn and QFETCH. The macro has to stand at
// global scope, hence after the unnamed namespace.
Q_DECLARE_METATYPE(PipeReader)

class TestDocumentCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void openLoadsTheFileIntoANewWindow();
    void openSetsTheFlagDuringTheLoadOnly_data();
    void openSetsTheFlagDuringTheLoadOnly();
    void openingTheSameFileTwiceGivesTwoWindows();
    void openCancelledChangesNothing();
    void openOfAMissingFileLeavesAnEmptyCurrentWindow();
    void saveAsWritesExactlyTheText();
    void saveOnUntitledAsksTwice();
    void saveOnTitledCancelledWritesItsOwnFile();
    void saveOnTitledToAnotherName();
    void saveDialogOffersTheLastConfirmedName();
    void saveFailureLeavesCaptionAndFlag();
    void openOfANamedPipeWaitsForItsWriter();
    void saveAsOntoANamedPipe_data();
    void saveAsOntoANamedPipe();
    void saveAsOntoADevice_data();
    void saveAsOntoADevice();
    void toolbarHandlersAreTheMenuCommands();
    void fontRestylesTheCurrentDocumentNotTheActiveOne();
    void fontCancelledChangesNothing();
    void fontAfterTheCurrentDocumentClosedDoesNothing();
    void yesOnUntitledSavesThenCloses();
    void yesWithBothDialogsCancelledKeepsTheWindow();
    void yesOnTitledWithDialogCancelledWritesAndCloses();
    void yesBringsTheAskedDocumentToTheFront();
    void failedSaveDuringTheCloseStopsIt();

private:
    // Only joins the names and creates nothing, so a name with a folder in it, such as
    // "missing/x.txt", gives a path that cannot be created.
    QString path(const QString &name) const { return dir_->filePath(name); }
    TChildForm *openFile(const QString &file);

    // Replaced before each test, which deletes the previous folder with its files.
    std::unique_ptr<QTemporaryDir> dir_;
};

// Qt Test runs this before each test function and each data row, so all of them begin with an
// empty folder and a freshly started program. That program shows one unchanged untitled window,
// which is why the window counts below are one higher than the number of documents a test opens.
void TestDocumentCommands::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(ProgramFixture::start());
}

void TestDocumentCommands::cleanup()
{
    // An answer still pending here means that an expected dialog never came, and that fails the
    // test. Tests must therefore use up the dialog answers they schedule.
    QCOMPARE(DialogDriver::dropPending(), 0);
    ProgramFixture::stop();
}

// The answer has to be scheduled before the click, because N3Click() returns only after its dialog
// has closed. The result is the window active afterwards, so if the dialog was not answered it is
// an older window, not null.
TChildForm *TestDocumentCommands::openFile(const QString &file)
{
    auto seen = DialogDriver::acceptFileDialog(file);
    MainForm->N3Click(nullptr);
    // A warning instead of QVERIFY2, whose bare return does not fit a function that returns a
    // value.
    if (!seen->answered)
        qWarning("open dialog: %s", qPrintable(seen->failure));
    return MainForm->ActiveMDIChild();
}

void TestDocumentCommands::openLoadsTheFileIntoANewWindow()
{
    // The content mixes a lone LF, a lone CR and bytes above 0x7F. Loading turns both kinds of
    // line end into CR LF and leaves the other bytes as they are.
    QVERIFY(FileFixtures::writeFile(path(QStringLiteral("a.txt")), "a\nb\r\xCF\xF0\xE8\xE2\xE5\xF2"));
    TChildForm *startup = ChildForm;

    auto seen = DialogDriver::acceptFileDialog(path(QStringLiteral("a.txt")));
    MainForm->N3Click(nullptr);
    QVERIFY2(seen->answered, qPrintable(seen->failure));
    QCOMPARE(seen->objectName, QStringLiteral("OpenDialog"));
    QCOMPARE(seen->title, QStringLiteral("Открыть текстовый файл"));
    QCOMPARE(seen->fileTypes, (QStringList{QStringLiteral("Текстовые файлы"), QStringLiteral("Все файлы"),
                                           QStringLiteral("WEB-страницы")}));

    TChildForm *opened = MainForm->ActiveMDIChild();
    QVERIFY(opened != startup);
    QCOMPARE(ChildForm.data(), opened);
    QCOMPARE(opened->Caption(), path(QStringLiteral("a.txt")));
    // Lines.Text() gives the Windows-1251 bytes, while SelText() below gives the same text as
    // Unicode.
    QCOMPARE(opened->Memo1->Lines.Text(), QByteArray("a\r\nb\r\n\xCF\xF0\xE8\xE2\xE5\xF2"));
    opened->Memo1->SelectAll();
    QCOMPARE(opened->Memo1->SelText(), QStringLiteral("a\r\nb\r\nПривет"));
    // Tag is the document's changed flag: 1 after an edit, 0 after a load or a successful save.
    QCOMPARE(opened->Memo1->Tag, 0);
    QCOMPARE(MainForm->MDIChildCount(), 2);
}

void TestDocumentCommands::openSetsTheFlagDuringTheLoadOnly_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<int>>("flagsDuringLoad");

    // One change signal is expected, sent while the flag is already 1; the load sets it back to 0
    // afterwards. An empty file changes no text, so it sends no signal at all.
    QTest::newRow("non-empty file") << QByteArray("text") << QList<int>{1};
    QTest::newRow("empty file") << QByteArray() << QList<int>{};
}

void TestDocumentCommands::openSetsTheFlagDuringTheLoadOnly()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<int>, flagsDuringLoad);

    QVERIFY(FileFixtures::writeFile(path(QStringLiteral("f.txt")), content));
    QList<int> flags;
    QList<TChildForm *> watched;
    // The window is created inside the Open command, too late to connect to after the call and too
    // early before it. Its activation comes before the load, so the change signal is hooked up
    // from there.
    connect(MainForm->DocumentArea, &QMdiArea::subWindowActivated, this, [&flags, &watched](QMdiSubWindow *window) {
        auto *document = qobject_cast<TChildForm *>(window);
        // The signal passes null when no window is active, and it repeats when a window is
        // activated again. Without the second test a document would be connected twice and its
        // flag recorded twice.
        if (!document || watched.contains(document))
            return;
        watched.append(document);
        connect(document->Memo1, &TMemo::OnChange, document, [&flags, document] { flags.append(document->Memo1->Tag); });
    });
    TChildForm *opened = openFile(path(QStringLiteral("f.txt")));
    QCOMPARE(flags, flagsDuringLoad);
    QCOMPARE(opened->Memo1->Tag, 0);
    QCOMPARE(opened->Caption(), path(QStringLiteral("f.txt")));

    // The answer is there only so that an unexpected save question could not block the test; the
    // empty list below proves that none was asked.
    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Cancel)});
    QVERIFY(opened->Close());
    QVERIFY(boxes.seen().isEmpty());
}

void TestDocumentCommands::openingTheSameFileTwiceGivesTwoWindows()
{
    QVERIFY(FileFixtures::writeFile(path(QStringLiteral("same.txt")), "same"));
    TChildForm *first = openFile(path(QStringLiteral("same.txt")));
    TChildForm *second = openFile(path(QStringLiteral("same.txt")));
    // Open does not look for a window that already shows the file. The count of 3 is the startup
    // window and these two.
    QVERIFY(first != second);
    QCOMPARE(first->Caption(), second->Caption());
    QCOMPARE(ChildForm.data(), second);
    QCOMPARE(MainForm->MDIChildCount(), 3);
}

void TestDocumentCommands::openCancelledChangesNothing()
{
    TChildForm *startup = ChildForm;
    auto seen = DialogDriver::cancelFileDialog();
    MainForm->N3Click(nullptr);
    QVERIFY2(seen->answered, qPrintable(seen->failure));
    QCOMPARE(MainForm->MDIChildCount(), 1);
    QCOMPARE(ChildForm.data(), startup);
    // A cancelled dialog leaves its FileName alone, whereas a confirmed one keeps the name even if
    // the command then fails, as the next test shows.
    QCOMPARE(MainForm->OpenDialog1.FileName, QString());
}

void TestDocumentCommands::openOfAMissingFileLeavesAnEmptyCurrentWindow()
{
    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Ok)});
    auto seen = DialogDriver::acceptFileDialog(path(QStringLiteral("missing.txt")));
    MainForm->N3->trigger();
    QVERIFY2(seen->answered, qPrintable(seen->failure));

    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen().first().objectName, QStringLiteral("ErrorReport"));
    QCOMPARE(boxes.seen().first().text,
             QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(path(QStringLiteral("missing.txt"))));

    // The window is created and made current before the file is read, so a failed load leaves it
    // behind, untitled, empty and unchanged.
    TChildForm *window = MainForm->ActiveMDIChild();
    QCOMPARE(MainForm->MDIChildCount(), 2);
    QCOMPARE(ChildForm.data(), window);
    QCOMPARE(window->Caption(), QStringLiteral("Безимянный"));
    QCOMPARE(window->Memo1->Lines.Text(), QByteArray());
    QCOMPARE(window->Memo1->Tag, 0);
    QCOMPARE(MainForm->OpenDialog1.FileName, path(QStringLiteral("missing.txt")));

    // It is the current document now: Font restyles it.
    DialogDriver::FontDialogAnswer bigger;
    bigger.size = QStringLiteral("20");
    auto font = DialogDriver::answerFontDialog(bigger);
    MainForm->N22Click(nullptr);
    QVERIFY2(font->answered, qPrintable(font->failure));
    // A negative height is the size in pixels: 20 points at 96 dots per inch are 20 * 96 / 72 =
    // 26.7, rounded to 27.
    QCOMPARE(window->Memo1->Font().Height, -27);
}

void TestDocumentCommands::saveAsWritesExactlyTheText()
{
    QVERIFY(FileFixtures::writeFile(path(QStringLiteral("lf.txt")), "a\nb"));
    TChildForm *opened = openFile(path(QStringLiteral("lf.txt")));
    // The name has no extension on purpose: the file must appear under exactly this name, with
    // nothing appended.
    auto seen = DialogDriver::acceptFileDialog(path(QStringLiteral("crlf")));
    MainForm->N5Click(nullptr);
    QVERIFY2(seen->answered, qPrintable(seen->failure));
    QCOMPARE(seen->objectName, QStringLiteral("SaveDialog"));
    QCOMPARE(seen->title, saveTitle);
    // The CR LF comes from the load, not from the save, and no line end is added after the last
    // line.
    QCOMPARE(FileFixtures::contentOf(path(QStringLiteral("crlf"))), QByteArray("a\r\nb"));
    QCOMPARE(opened->Caption(), path(QStringLiteral("crlf")));
    QCOMPARE(opened->Memo1->Tag, 0);
    // The old file is untouched.
    QCOMPARE(FileFixtures::contentOf(path(QStringLiteral("lf.txt"))), QByteArray("a\nb"));
}

// Save on an untitled document opens the dialog, and after a cancel opens it once more. Only the
// second cancel ends the command, leaving caption, flag and folder as they were.
void TestDocumentCommands::saveOnUntitledAsksTwice()
{
    QTest::keyClicks(ChildForm->Memo1, QStringLiteral("unsaved"));
    auto first = DialogDriver::cancelFileDialog();
    auto second = DialogDriver::cancelFileDialog();
    MainForm->N4Click(nullptr);
    QVERIFY2(first->answered, qPrintable(first->failure));
    QVERIFY2(second->answered, qPrintable(second->failure));
    QCOMPARE(first->title, saveTitle);
    QCOMPARE(second->title, saveTitle);
    QCOMPARE(ChildForm->Caption(), QStringLiteral("Безимянный"));
    QCOMPARE(ChildForm->Memo1->Tag, 1);
    // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
    QVERIFY(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // The second dialog confirmed: written there.
    auto cancel = DialogDriver::cancelFileDialog();
    // Answers are used in the order they were scheduled, so the cancel meets the first dialog and
    // this name the second.
    auto confirm = DialogDriver::acceptFileDialog(path(QStringLiteral("second.txt")));
    MainForm->N4Click(nullptr);
    QVERIFY2(confirm->answered, qPrintable(confirm->failure));
    QCOMPARE(FileFixtures::contentOf(path(QStringLiteral("second.txt"))), QByteArray("unsaved"));
    QCOMPARE(ChildForm->Caption(), path(QStringLiteral("second.txt")));
    QCOMPARE(ChildForm->Memo1->Tag, 0);
}

// Save on a titled document also opens the dialog, but here a cancel does not give up the save:
// the text goes to the file named in the caption, and no second dialog follows.
void TestDocumentCommands::saveOnTitledCancelledWritesItsOwnFile()
{
    QVERIFY(FileFixtures::writeFile(path(QStringLiteral("own.txt")), "old"));
    TChildForm *opened = openFile(path(QStringLiteral("own.txt")));
    opened->Memo1->Lines.SetText("new\r\n");
    QCOMPARE(opened->Memo1->Tag, 1);
    auto seen = DialogDriver::cancelFileDialog();
    MainForm->N4Click(nullptr);
    QVERIFY2(seen->answered, qPrintable(seen->failure));
    QCOMPARE(FileFixtures::contentOf(path(QStringLiteral("own.txt"))), QByteArray("new\r\n"));
    QCOMPARE(opened->Caption(), path(QStringLiteral("own.txt")));
    QCOMPARE(opened->Memo1->Tag, 0);
}

void TestDocumentCommands::saveOnTitledToAnotherName()
{
    QVERIFY(FileFixtures::writeFile(path(QStringLiteral("old.txt")), "old"));
    TChildForm *opened = openFile(path(QStringLiteral("old.txt")));
    opened->Memo1->Lines.SetText("changed");
    auto seen = DialogDriver::acceptFileDialog(path(QStringLiteral("other.html")), QStringLiteral("WEB-страницы"));
    MainForm->N4Click(nullptr);
    QVERIFY2(seen->answered, qPrintable(seen->failure));
    QCOMPARE(FileFixtures::contentOf(path(QStringLiteral("other.html"))), QByteArray("changed"));
    QCOMPARE(FileFixtures::contentOf(path(QStringLiteral("old.txt"))), QByteArray("old"));
    QCOMPARE(opened->Caption(), path(QStringLiteral("other.html")));
    // FilterIndex counts from 1, and the web pages are third in the list of file types.
    QCOMPARE(MainForm->SaveDialog1.FilterIndex, 3);
}

// SaveDialog1 belongs to the main form and serves all documents, so the name confirmed for one
// window is offered for the next. Accepting it there replaces the first document's file.
void TestDocumentCommands::saveDialogOffersTheLastConfirmedName()
{
    ChildForm->Memo1->Lines.SetText("first");
    auto first = DialogDriver::acceptFileDialog(path(QStringLiteral("shared.txt")));
    MainForm->N5Click(nullptr);
    QVERIFY2(first->answered, qPrintable(first->failure));

    MainForm->N2Click(nullptr);
    // New makes its window active, and Save As works on the active window, so the second text is
    // the one written.
    TChildForm *second = MainForm->ActiveMDIChild();
    second->Memo1->Lines.SetText("second");
    auto offered = DialogDriver::acceptFileDialog(QString());
    MainForm->N5Click(nullptr);
    QVERIFY2(offered->answered, qPrintable(offered->failure));
    // The driver was given no name, so the folder and name seen here are the dialog's own offer.
    QCOMPARE(QDir(offered->folder).filePath(offered->fileName), path(QStringLiteral("shared.txt")));
    // The file exists by now, yet it is replaced without a question.
    QVERIFY(offered->question.isEmpty());
    QCOMPARE(FileFixtures::contentOf(path(QStringLiteral("shared.txt"))), QByteArray("second"));
    QCOMPARE(second->Caption(), path(QStringLiteral("shared.txt")));
}

void TestDocumentCommands::saveFailureLeavesCaptionAndFlag()
{
    ChildForm->Memo1->Lines.SetText("text");
    const QString target = path(QStringLiteral("no-such-folder/file.txt"));
    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Ok)});
    auto seen = DialogDriver::acceptFileDialog(target);
    MainForm->N5->trigger();
    QVERIFY2(seen->answered, qPrintable(seen->failure));
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen().first().text,
             QStringLiteral("Cannot create file \"%1\". No such file or directory.").arg(target));
    // Caption and flag change only after a successful write, so the text still counts as unsaved.
    // The dialog, however, keeps the name that failed.
    QCOMPARE(ChildForm->Caption(), QStringLiteral("Безимянный"));
    QCOMPARE(ChildForm->Memo1->Tag, 1);
    QCOMPARE(MainForm->SaveDialog1.FileName, target);
}

// While the load waits for the writer the program answers with a busy
// cursor, and a close cannot take the window away from under the load.
void TestDocumentCommands::openOfANamedPipeWaitsForItsWriter()
{
    const QString fifo = path(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QByteArray name = QFile::encodeName(fifo);
    // The read end must be opened first: a non-blocking open for writing fails while a pipe has no
    // reader. It is never read from, so all the lines are left for the program.
    const int holder = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int writeEnd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(holder >= 0 && writeEnd >= 0);

    const QList<QByteArray> lines{"first\n", "second\n", "third"};
    int sent = 0;
    QList<Qt::CursorShape> cursors;
    QTimer writer;
    writer.setInterval(100);
    // This runs inside the Open command, which must go on handling events while it waits for data.
    // If it blocked instead, no line would be sent and the load would never end.
    connect(&writer, &QTimer::timeout, this, [&] {
        // Without an override cursor the pointer is null, recorded here as the plain arrow.
        const QCursor *cursor = QApplication::overrideCursor();
        cursors.append(cursor ? cursor->shape() : Qt::ArrowCursor);
        // On the second tick the load is under way with one line sent. The close must be refused,
        // which the checks of Terminated and isVisible() below confirm.
        if (sent == 1)
            MainForm->close(); // as the window manager's close box would
        QCOMPARE(::write(writeEnd, lines.at(sent).constData(), size_t(lines.at(sent).size())),
                 lines.at(sent).size());
        // After the third line the write end is closed. It is the only one, since holder just
        // reads, so the program now meets the end of the file and the load finishes. Storing -1
        // keeps the code after openFile() from closing the descriptor twice.
        if (++sent == lines.size()) {
            writer.stop();
            ::close(std::exchange(writeEnd, -1));
        }
    });
    writer.start();

    TChildForm *opened = openFile(fifo);
    writer.stop();
    // Still open only if the command returned before all three lines were sent.
    if (writeEnd >= 0)
        ::close(writeEnd);
    ::close(holder);

    QCOMPARE(sent, 3);
    QCOMPARE(cursors, (QList<Qt::CursorShape>{Qt::WaitCursor, Qt::WaitCursor, Qt::WaitCursor}));
    // The wait cursor has to be taken off again once the load is over.
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!Application.Terminated);
    QVERIFY(MainForm->isVisible());
    QVERIFY(opened);
    QCOMPARE(opened->Caption(), fifo);
    QCOMPARE(opened->Memo1->Lines.Text(), QByteArray("first\r\nsecond\r\nthird"));
    QCOMPARE(opened->Memo1->Tag, 0);
}

void TestDocumentCommands::saveAsOntoANamedPipe_data()
{
    QTest::addColumn<PipeReader>("reader");
    QTest::addColumn<QString>("report"); // empty: saved

    QTest::newRow("reader takes it all") << PipeReader::ReadsAll << QString();
    QTest::newRow("reader quits early") << PipeReader::QuitsEarly << QStringLiteral("Stream write error");
    // The pipe has a reader here, so opening succeeds and the writes stall once it is full. The
    // program has to give up by itself for the report to appear.
    QTest::newRow("reader never reads") << PipeReader::NeverReads << QStringLiteral("Stream write error");
}

// The program must neither die of a closed reader nor hang on one that does
// not read: the save fails with the report and the document stays changed.
void TestDocumentCommands::saveAsOntoANamedPipe()
{
    QFETCH(PipeReader, reader);
    QFETCH(QString, report);

    // Far more than a pipe holds, so the writer has to wait for the reader.
    const QByteArray text = QByteArray("line of text\r\n").repeated(64 * 1024);
    // The text is 14 * 65536 = 917504 bytes, while a Linux pipe holds 65536 by default.
    ChildForm->Memo1->Lines.SetText(text);
    const QString fifo = path(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Must exist before the save starts and stay open during it.
    PipeReaderThread other(fifo, reader);
    QVERIFY(other.isOpen());

    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Ok)});
    auto seen = DialogDriver::acceptFileDialog(fifo);
    MainForm->N5->trigger();
    QVERIFY2(seen->answered, qPrintable(seen->failure));
    // For a reader with a thread this waits until the thread has ended, so a complete save is
    // compared with all that was written.
    const QByteArray arrived = other.finish();

    if (report.isEmpty()) {
        QCOMPARE(boxes.seen().size(), 0);
        QCOMPARE(arrived.size(), text.size());
        QVERIFY(arrived == text);
        QCOMPARE(ChildForm->Caption(), fifo);
        QCOMPARE(ChildForm->Memo1->Tag, 0);
    } else {
        QCOMPARE(boxes.seen().size(), 1);
        // The error box adds a full stop to the message, so the row's text is compared with one
        // appended.
        QCOMPARE(boxes.seen().first().text, report + QLatin1Char('.'));
        QCOMPARE(ChildForm->Caption(), QStringLiteral("Безимянный"));
        QCOMPARE(ChildForm->Memo1->Tag, 1);
    }
    // The pipe is still the pipe: nothing was renamed over it.
    struct stat status;
    // lstat() looks at the path itself without following a link. A save through a temporary file
    // and a rename would have left a regular file here.
    QCOMPARE(::lstat(QFile::encodeName(fifo).constData(), &status), 0);
    QVERIFY(S_ISFIFO(status.st_mode));
}

void TestDocumentCommands::saveAsOntoADevice_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("report"); // empty: saved

    QTest::newRow("/dev/null takes everything") << QStringLiteral("/dev/null") << QString();
    // The device can be opened but refuses each write as if the disk were full, so the report is a
    // write error and not "Cannot create file".
    QTest::newRow("/dev/full takes nothing") << QStringLiteral("/dev/full") << QStringLiteral("Stream write error");
}

void TestDocumentCommands::saveAsOntoADevice()
{
    QFETCH(QString, device);
    QFETCH(QString, report);

    ChildForm->Memo1->Lines.SetText(QByteArray("line of text\r\n").repeated(64 * 1024));
    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Ok)});
    auto seen = DialogDriver::acceptFileDialog(device);
    MainForm->N5->trigger();
    QVERIFY2(seen->answered, qPrintable(seen->failure));
    if (report.isEmpty()) {
        QCOMPARE(boxes.seen().size(), 0);
        QCOMPARE(ChildForm->Memo1->Tag, 0);
    } else {
        QCOMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen().first().text, report + QLatin1Char('.'));
        QCOMPARE(ChildForm->Memo1->Tag, 1);
    }
}

// The four buttons stand for New, Open, Save and Save As, in that order. They are told apart by
// their effect: a new window, a loaded file, a cancelled dialog that still writes t.txt, and a
// copy under another name.
void TestDocumentCommands::toolbarHandlersAreTheMenuCommands()
{
    MainForm->ToolButton1Click(nullptr);
    QCOMPARE(MainForm->MDIChildCount(), 2);

    QVERIFY(FileFixtures::writeFile(path(QStringLiteral("t.txt")), "t"));
    auto open = DialogDriver::acceptFileDialog(path(QStringLiteral("t.txt")));
    MainForm->ToolButton2Click(nullptr);
    QVERIFY2(open->answered, qPrintable(open->failure));
    QCOMPARE(ChildForm->Caption(), path(QStringLiteral("t.txt")));

    ChildForm->Memo1->Lines.SetText("t2");
    auto save = DialogDriver::cancelFileDialog();
    MainForm->ToolButton3Click(nullptr);
    QVERIFY2(save->answered, qPrintable(save->failure));
    QCOMPARE(FileFixtures::contentOf(path(QStringLiteral("t.txt"))), QByteArray("t2"));

    auto saveAs = DialogDriver::acceptFileDialog(path(QStringLiteral("t3.txt")));
    MainForm->ToolButton4Click(nullptr);
    QVERIFY2(saveAs->answered, qPrintable(saveAs->failure));
    QCOMPARE(FileFixtures::contentOf(path(QStringLiteral("t3.txt"))), QByteArray("t2"));
}

// Two notions of the document in front exist side by side. Font works on ChildForm, which Open
// sets but New leaves alone; Save and Save As work on the active window. After New the two differ,
// so the startup window is restyled and the new one is not.
void TestDocumentCommands::fontRestylesTheCurrentDocumentNotTheActiveOne()
{
    TChildForm *startup = ChildForm;
    startup->Memo1->Lines.SetText("text");
    // Setting the text raised the flag; it is cleared by hand so that the check below can show
    // that a font change does not count as an edit.
    startup->Memo1->Tag = 0;
    MainForm->N2Click(nullptr);
    TChildForm *active = MainForm->ActiveMDIChild();
    QVERIFY(active != startup);

    // The face is left unset, so the document gets the dialog's own face along with the chosen
    // style and size. 12 points give 12 * 96 / 72 = 16, hence a height of -16.
    DialogDriver::FontDialogAnswer answer;
    answer.style = QStringLiteral("Полужирный");
    answer.size = QStringLiteral("12");
    auto seen = DialogDriver::answerFontDialog(answer);
    MainForm->N22Click(nullptr);
    QVERIFY2(seen->answered, qPrintable(seen->failure));
    // The dialog opens with its own font, not a document's.
    QCOMPARE(seen->face, QStringLiteral("MS Sans Serif"));
    QCOMPARE(seen->size, QStringLiteral("8"));

    QCOMPARE(startup->Memo1->Font().Name, QStringLiteral("MS Sans Serif"));
    QCOMPARE(startup->Memo1->Font().Height, -16);
    QCOMPARE(startup->Memo1->Font().Style, TFontStyles(fsBold));
    QVERIFY(startup->Memo1->font().bold());
    QCOMPARE(startup->Memo1->Tag, 0);
    QCOMPARE(active->Memo1->Font().Name, QStringLiteral("Arial"));
    QCOMPARE(active->Memo1->Font().Height, -15);
}

void TestDocumentCommands::fontCancelledChangesNothing()
{
    const TFont before = ChildForm->Memo1->Font();
    auto seen = DialogDriver::cancelFontDialog();
    MainForm->N22Click(nullptr);
    QVERIFY2(seen->answered, qPrintable(seen->failure));
    QCOMPARE(ChildForm->Memo1->Font(), before);
}

void TestDocumentCommands::fontAfterTheCurrentDocumentClosedDoesNothing()
{
    QVERIFY(ChildForm->Close());
    // A closed window is deleted only when pending events are handled, and ChildForm becomes null
    // with it.
    ProgramFixture::settle();
    QVERIFY(ChildForm.isNull());
    // New does not make its window current, so there is an active document but still none for Font
    // to work on.
    MainForm->N2Click(nullptr);

    auto seen = DialogDriver::answerFontDialog({}, 300);
    MainForm->N22Click(nullptr);
    // The driver has to finish without an answer, which shows that the font dialog never opened.
    QTRY_VERIFY(seen->done());
    QVERIFY(!seen->answered);
    QCOMPARE(MainForm->ActiveMDIChild()->Memo1->Font().Name, QStringLiteral("Arial"));
}

void TestDocumentCommands::yesOnUntitledSavesThenCloses()
{
    // A guarded pointer, because the test has to see that the window was really deleted and not
    // just hidden.
    QPointer<TChildForm> document = ChildForm.data();
    QTest::keyClicks(document->Memo1, QStringLiteral("keep me"));
    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Yes)});
    auto seen = DialogDriver::acceptFileDialog(path(QStringLiteral("kept.txt")));
    QVERIFY(document->Close());
    QVERIFY2(seen->answered, qPrintable(seen->failure));
    QCOMPARE(FileFixtures::contentOf(path(QStringLiteral("kept.txt"))), QByteArray("keep me"));
    ProgramFixture::settle();
    QVERIFY(document.isNull());
}

// Yes runs Save, which on an untitled document asks twice. With both dialogs cancelled nothing was
// saved, so Close() returns false and the window stays, still marked as changed.
void TestDocumentCommands::yesWithBothDialogsCancelledKeepsTheWindow()
{
    QPointer<TChildForm> document = ChildForm.data();
    QTest::keyClicks(document->Memo1, QStringLiteral("x"));
    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Yes)});
    auto first = DialogDriver::cancelFileDialog();
    auto second = DialogDriver::cancelFileDialog();
    QVERIFY(!document->Close());
    QVERIFY(first->answered && second->answered);
    ProgramFixture::settle();
    QVERIFY(!document.isNull());
    QCOMPARE(document->Memo1->Tag, 1);
    QCOMPARE(document->Caption(), QStringLiteral("Безимянный"));
}

void TestDocumentCommands::yesOnTitledWithDialogCancelledWritesAndCloses()
{
    QVERIFY(FileFixtures::writeFile(path(QStringLiteral("titled.txt")), "before"));
    QPointer<TChildForm> document = openFile(path(QStringLiteral("titled.txt")));
    document->Memo1->Lines.SetText("after");
    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Yes)});
    auto seen = DialogDriver::cancelFileDialog();
    // Cancelling the dialog of a titled document still writes its own file, so the save counts as
    // done and the close goes on.
    QVERIFY(document->Close());
    QVERIFY(seen->answered);
    QCOMPARE(FileFixtures::contentOf(path(QStringLiteral("titled.txt"))), QByteArray("after"));
    ProgramFixture::settle();
    QVERIFY(document.isNull());
}

void TestDocumentCommands::yesBringsTheAskedDocumentToTheFront()
{
    QVERIFY(FileFixtures::writeFile(path(QStringLiteral("a.txt")), "a"));
    QVERIFY(FileFixtures::writeFile(path(QStringLiteral("b.txt")), "b"));
    TChildForm *a = openFile(path(QStringLiteral("a.txt")));
    TChildForm *b = openFile(path(QStringLiteral("b.txt")));
    a->Memo1->Lines.SetText("a changed");
    b->Memo1->Lines.SetText("b changed");
    QCOMPARE(MainForm->ActiveMDIChild(), b);

    // b was focused last, so it is asked first: No. Then a: Yes, written to its own file.
    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::No), MessageBoxAnswerer::click(QMessageBox::Yes)});
    auto seen = DialogDriver::cancelFileDialog();
    // Closing the main form asks for both changed documents. The startup window is unchanged and
    // gets no question, which makes two boxes.
    MainForm->close();
    QCOMPARE(boxes.seen().size(), 2);
    QVERIFY(seen->answered);
    // MDIChildren() lists the front window first. b was in front before, so a was raised when its
    // turn came; Save needs that because it works on the active window.
    QCOMPARE(MainForm->MDIChildren().first(), a);
    QCOMPARE(FileFixtures::contentOf(path(QStringLiteral("a.txt"))), QByteArray("a changed"));
    QCOMPARE(FileFixtures::contentOf(path(QStringLiteral("b.txt"))), QByteArray("b"));
    QVERIFY(Application.Terminated);
}

void TestDocumentCommands::failedSaveDuringTheCloseStopsIt()
{
    QVERIFY(FileFixtures::writeFile(path(QStringLiteral("a.txt")), "a"));
    TChildForm *a = openFile(path(QStringLiteral("a.txt")));
    a->Memo1->Lines.SetText("a changed");
    MainForm->N2Click(nullptr);
    TChildForm *untitled = MainForm->ActiveMDIChild();
    untitled->Memo1->Lines.SetText("lost?");

    // The untitled one is asked first: Yes, and its save cannot be created.
    const QString target = path(QStringLiteral("missing/x.txt"));
    // The third answer is a spare: it would be used only if the close went on to ask about a. Two
    // boxes seen, the question and the error report, prove that it stopped at the failed save.
    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Yes), MessageBoxAnswerer::click(QMessageBox::Ok),
                              MessageBoxAnswerer::click(QMessageBox::No)});
    auto seen = DialogDriver::acceptFileDialog(target);
    MainForm->close();
    QVERIFY(seen->answered);
    QCOMPARE(boxes.seen().size(), 2);
    QCOMPARE(boxes.seen().at(1).text,
             QStringLiteral("Cannot create file \"%1\". No such file or directory.").arg(target));
    QVERIFY(!Application.Terminated);
    QVERIFY(MainForm->isVisible());
    // The startup window, a and the untitled one are all still open, and both changed documents
    // keep their flag.
    QCOMPARE(MainForm->MDIChildCount(), 3);
    QCOMPARE(untitled->Memo1->Tag, 1);
    QCOMPARE(untitled->Caption(), QStringLiteral("Безимянный"));
    QCOMPARE(a->Memo1->Tag, 1);
}

// The full main with a QApplication is needed here, because the tests run real windows and
// dialogs.
QTEST_MAIN(TestDocumentCommands)
#include "tst_documentcommands.moc"
