// A QUILLORA of the recovery tests' own: the program started as main()
// starts it, its windows real, driven from a seeded script and reporting
// on its standard output what it did, so that a test in another process
// can kill it at chosen moments and check what the records give back.
//
//   recovery_child edit STATE DOCUMENTS OPEN SEED STEPS [STEP:OP ...]
//       Edits the start-up document (OPEN "-") or the file OPEN, one change
//       of the text a step. After each step it prints
//           step N OP SIZE HASH DURABLE
//       (DURABLE: the last step forced to disk) and waits for a line on its
//       standard input before the next; "changed N" comes as soon as step N
//       has changed the text, a save prints "saving PATH" first, and a
//       huge paste "expect N SIZE HASH" before it begins.
//   recovery_child offer STATE ANSWER
//       Starts, asks the start-up question, if any, answering it (ANSWER:
//       yes, no, cancel; anything else Escape), prints what it saw and
//       restored, then waits for a line and ends normally.
//   recovery_child nospace STATE DOCUMENTS full|readonly
//       The state folder on a small file system of its own that fills up or
//       turns read-only while a document is edited and saved, then frees up.
//   recovery_child nospace STATE DOCUMENTS offer-readonly
//       Records of a program that is gone, on a small file system of its
//       own turned read-only before the start: asks the start-up question,
//       answers Да, prints what it saw and restored, and ends.
//   recovery_child limits STATE DOCUMENTS threads|memory|pastes
//       Edits while no new thread can start (RLIMIT_NPROC, as an ordinary
//       user), while the address space runs out (RLIMIT_AS), or pastes
//       twelve 20 MiB texts and deletes them all; then lifts the limit and
//       prints whether the records came back and what they take.
//
// "noflush" among an edit's steps: no step is forced to disk by the child;
// "nosave": its steps neither save nor replace the whole text.
// Each text is named by its size and a hash of its bytes.

#include "ChildUnit/ChildUnit.h"
#include "ChildUnit/DocumentFind.h"
#include "ChildUnit/FindBar.h"
#include "MainUnit/MainUnit.h"
#include "app/Program.h"
#include "platform/core/text/CodePage.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/NoticeBar.h"
#include "platform/core/recovery/RecoveryDigest.h"
#include "platform/widgets/RecoveryService.h"
#include "support/DialogDriver.h"
#include "support/Keyboard.h"
#include "support/MessageBoxAnswerer.h"
#include "support/NoticeBars.h"
#include "support/RecordedTexts.h"
#include "support/SmallFileSystem.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QTest>

#include <QDirIterator>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <malloc.h>
#include <random>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

void say(const QByteArray &line)
{
    const QByteArray bytes = line + '\n';
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(STDOUT_FILENO, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            ::_exit(3);
        done += wrote;
    }
}

/** The next line from the test; false when it has gone. */
bool heard()
{
    char c;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        if (c == '\n')
            return true;
    }
}

QByteArray nameOf(const QByteArray &text)
{
    return QByteArray::number(text.size()) + ' ' + QByteArray::number(quint64(qHash(QByteArrayView(text), 0)), 16);
}

TMemo *memo()
{
    return MainForm->ActiveMDIChild()->Memo1;
}

/** What the recovery records' bars say, one line each: "notice <bar>\t<kind>\t<text>". */
void sayNotices()
{
    for (const NoticeBar *bar : NoticeBars::recoveryNotices())
        say("notice " + bar->objectName().toUtf8() + '\t' + QByteArray::number(int(bar->NoticeKind())) + '\t'
            + bar->Text().toUtf8().replace('\n', "\\n"));
}

/** Words of Latin and Cyrillic letters with spaces and line breaks, about size characters. */
QString wordsOf(std::mt19937 &random, qsizetype size)
{
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzабвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    QString text;
    text.reserve(size + 16);
    while (text.size() < size) {
        const int length = 1 + int(random() % 9);
        for (int i = 0; i < length; ++i)
            text.append(letters.at(int(random() % letters.size())));
        const unsigned gap = random() % 10;
        text.append(gap == 0 ? QStringLiteral("\n") : QStringLiteral(" "));
    }
    return text;
}

/** Lines of Latin words with CR LF, about size bytes: a text the code page takes as it is. */
QByteArray linesOf(std::mt19937 &random, qsizetype size)
{
    QByteArray line;
    for (int i = 0; i < 64; ++i)
        line += wordsOf(random, 70).toLatin1().replace('\n', ' ') + "\r\n";
    for (char &c : line) {
        if (uchar(c) > 127)
            c = 'q';
    }
    QByteArray bytes;
    bytes.reserve(size + line.size());
    while (bytes.size() < size)
        bytes += line;
    return bytes;
}

bool startProgram()
{
    Program::Initialize();
    Program::CreateForms();
    MainForm->show();
    return QTest::qWaitForWindowActive(MainForm);
}

void endProgram()
{
    QCoreApplication::processEvents();
    Program::DestroyForms();
    QCoreApplication::processEvents();
}

/** The ops of a script; each changes the text once, but for a save. */
QString chooseOp(std::mt19937 &random)
{
    const unsigned roll = random() % 100;
    if (roll < 38)
        return QStringLiteral("key");
    if (roll < 44)
        return QStringLiteral("enter");
    if (roll < 52)
        return QStringLiteral("backspace");
    if (roll < 66)
        return QStringLiteral("paste");
    if (roll < 76)
        return QStringLiteral("cut");
    if (roll < 88)
        return QStringLiteral("undo");
    if (roll < 96)
        return QStringLiteral("redo");
    if (roll < 98)
        return QStringLiteral("replace");
    return QStringLiteral("save");
}

/** Puts the caret somewhere, now and then, so changes do not all come at the end. */
void moveCaret(std::mt19937 &random)
{
    TMemo *area = memo();
    const qsizetype size = area->Lines.Text().size();
    if (random() % 3 == 0 && size > 0)
        area->SetSelection(int(random() % quint64(size + 1)), 0);
}

/** Does op; false when it could not (an undo with nothing to undo), so the step is taken by a key instead. */
bool perform(const QString &op, std::mt19937 &random, const QString &documents, int step, bool big)
{
    TMemo *area = memo();
    const qsizetype size = area->Lines.Text().size();
    if (op == QLatin1String("key")) {
        moveCaret(random);
        static const QString keys = QStringLiteral("aeiostnrзыкпёжЯ ,.");
        Keyboard::typeText(area, QString(keys.at(int(random() % keys.size()))));
    } else if (op == QLatin1String("enter")) {
        moveCaret(random);
        QTest::keyClick(area, Qt::Key_Return);
    } else if (op == QLatin1String("backspace")) {
        if (size == 0)
            return false;
        moveCaret(random);
        if (area->SelStart() == 0)
            area->SetSelection(int(size), 0);
        QTest::keyClick(area, Qt::Key_Backspace);
    } else if (op == QLatin1String("paste") || op == QLatin1String("bigpaste")) {
        const qsizetype length = op == QLatin1String("bigpaste") ? qsizetype(6) << 20 : 1 + qsizetype(random() % 400);
        QGuiApplication::clipboard()->setText(wordsOf(random, length));
        const int at = size ? int(random() % quint64(size + 1)) : 0;
        const int replaced = random() % 4 == 0 ? int(std::min<qsizetype>(random() % 50, size - at)) : 0;
        area->SetSelection(at, replaced);
        area->PasteFromClipboard();
    } else if (op == QLatin1String("hugepaste") || op == QLatin1String("paste300")) {
        // Long enough to be caught while it is written: what it makes is said first.
        const qsizetype length = qsizetype(op == QLatin1String("hugepaste") ? 32 : 300) << 20;
        QByteArray bytes = linesOf(random, length);
        const QByteArray old = area->Lines.Text();
        say("expect " + QByteArray::number(step) + ' ' + nameOf(old + bytes));
        QGuiApplication::clipboard()->setText(QString::fromLatin1(bytes));
        area->SetSelection(int(old.size()), 0);
        area->PasteFromClipboard();
    } else if (op == QLatin1String("cut")) {
        if (size < 2)
            return false;
        const int at = int(random() % quint64(size - 1));
        const int length = 1 + int(random() % quint64(std::min<qsizetype>(size - at - 1, 600) + 1));
        area->SetSelection(at, length);
        area->CutToClipboard();
    } else if (op == QLatin1String("undo")) {
        if (!area->CanUndo())
            return false;
        area->Undo();
    } else if (op == QLatin1String("redo")) {
        if (!area->CanRedo())
            return false;
        area->Redo();
    } else if (op == QLatin1String("replace")) {
        // A large text is replaced by itself with a line more, so that it stays large.
        const QByteArray text = big ? QByteArray("Заголовок\r\n") + area->Lines.Text()
                                    : area->Lines.Text().left(qsizetype(random() % 500))
                + wordsOf(random, 1000 + qsizetype(random() % 20000)).toUtf8();
        area->Lines.SetText(text);
    } else if (op == QLatin1String("replaceall")) {
        // Through the find bar: every "а", either case, becomes "ой"; on a large text it runs on its thread.
        DocumentFind &find = MainForm->ActiveMDIChild()->Find();
        find.Open(FindBar::Mode::Replace);
        find.Bar()->FindField()->setText(QStringLiteral("а"));
        find.Bar()->ReplaceField()->setText(QStringLiteral("ой"));
        const QByteArray before = area->Lines.Text();
        // What it makes is said first, so that a kill as it is recorded knows what may come back.
        QString after = CodePage::decode(before);
        after.replace(QStringLiteral("а"), QStringLiteral("ой"), Qt::CaseInsensitive);
        say("expect " + QByteArray::number(step) + ' ' + nameOf(CodePage::encode(after)));
        for (QPushButton *button : find.Bar()->findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("Заменить все"))
                button->click();
        }
        QElapsedTimer waited;
        waited.start();
        while (find.Bar()->Status().startsWith(QStringLiteral("Замена")) && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        find.Close();
        if (area->Lines.Text() == before)
            return false;
    } else if (op == QLatin1String("save")) {
        const QString path = QDir(documents).filePath(QStringLiteral("saved-%1.txt").arg(step));
        say("saving " + QFile::encodeName(path));
        const auto seen = DialogDriver::acceptFileDialog(path);
        MainForm->N5Click(nullptr);
        if (!seen->answered)
            say("save failed: " + seen->failure.toUtf8());
    }
    return true;
}

int edit(const QStringList &arguments)
{
    // STATE DOCUMENTS OPEN SEED STEPS [STEP:OP ...]
    const QString documents = arguments.at(1);
    const QString open = arguments.at(2);
    std::mt19937 random(arguments.at(3).toUInt());
    const int steps = arguments.at(4).toInt();
    QHash<int, QString> forced;
    bool flushes = true;
    bool saves = true;
    for (qsizetype i = 5; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("noflush")) {
            flushes = false;
            continue;
        }
        if (arguments.at(i) == QLatin1String("nosave")) {
            saves = false;
            continue;
        }
        const QStringList pair = arguments.at(i).split(QLatin1Char(':'));
        forced.insert(pair.at(0).toInt(), pair.at(1));
    }
    // A killed child cannot remove its own temporary folders: the test does.
    say("root " + QFile::encodeName(TestEnvironment::root()));
    say("pid " + QByteArray::number(qint64(::getpid())));
    if (!startProgram())
        return 2;
    const bool big = open != QLatin1String("-") && QFileInfo(open).size() > (qint64(8) << 20);
    if (open != QLatin1String("-"))
        MainForm->OpenDocument(open);
    say("step 0 open " + nameOf(memo()->Lines.Text()) + " 0");
    int durable = 0;
    int step = 0;
    int announced = 0;
    // Said as soon as the change is handed to the records, before the step is done.
    QObject::connect(memo(), &TMemo::TextChanged, memo(), [&](const MemoModel::Change &) {
        if (announced != step) {
            announced = step;
            say("changed " + QByteArray::number(step));
        }
    });
    for (step = 1; step <= steps; ++step) {
        if (!heard())
            return 0;
        QString op = forced.value(step, chooseOp(random));
        if (!saves && (op == QLatin1String("save") || op == QLatin1String("replace")))
            op = QStringLiteral("key");
        if (!perform(op, random, documents, step, big)) {
            op = QStringLiteral("key");
            perform(op, random, documents, step, big);
        }
        // Now and then forced to disk, as the writer does within its delay
        // anyway; never after a forced step, so that a kill right after it
        // meets the writer at work.
        if (flushes && random() % 4 == 0 && !forced.contains(step)) {
            RecoveryService::Instance()->Flush();
            durable = step;
        }
        say("step " + QByteArray::number(step) + ' ' + op.toLatin1() + ' ' + nameOf(memo()->Lines.Text()) + ' '
            + QByteArray::number(durable));
    }
    say("end");
    heard();
    // Left as a killed program would leave it: the test removes the folders.
    ::_exit(0);
}

int offer(const QStringList &arguments)
{
    const QString answer = arguments.at(1);
    if (!startProgram())
        return 2;
    QList<MessageBoxAnswerer::Answer> answers;
    if (answer == QLatin1String("yes"))
        answers.append(MessageBoxAnswerer::click(QMessageBox::Yes));
    else if (answer == QLatin1String("no"))
        answers.append(MessageBoxAnswerer::click(QMessageBox::No));
    else if (answer == QLatin1String("cancel"))
        answers.append(MessageBoxAnswerer::click(QMessageBox::Cancel));
    else
        answers.append({QMessageBox::NoButton, MessageBoxAnswerer::Escape});
    // A second box (a failure to restore) is answered too, and counted.
    answers.append(MessageBoxAnswerer::click(QMessageBox::Ok));
    MessageBoxAnswerer boxes(answers);
    // What Program::Run queues once the main window is up.
    MainForm->OfferRecovery();
    QCoreApplication::processEvents();
    say("boxes " + QByteArray::number(boxes.seen().size()));
    for (const MessageBoxAnswerer::Seen &seen : boxes.seen())
        say("box " + seen.title.toUtf8() + '\t' + seen.text.toUtf8().replace('\n', "\\n"));
    for (TChildForm *document : MainForm->MDIChildrenInCreationOrder()) {
        say("document " + document->Caption().toUtf8() + '\t' + nameOf(document->Memo1->Lines.Text()) + '\t'
            + QByteArray::number(document->Memo1->Tag) + '\t' + document->Memo1->Font().Name.toUtf8());
        say("lines " + document->Caption().toUtf8() + '\t'
            + (document->Memo1->Model().Lines().Built() ? "indexed" : "not indexed"));
    }
    say("ready");
    heard();
    endProgram();
    say("ended");
    return 0;
}


/** Fills the file system of folder to the last block; the filler's name. */
QString fill(const QString &folder)
{
    const QString name = QDir(folder).filePath(QStringLiteral("filler"));
    const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const QByteArray block(4096, 'f');
    while (::write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    ::close(fd);
    return name;
}

/** Records left behind, then a state folder gone read-only: they are given back all the same. */
int offerReadOnly(const QString &state)
{
    {
        RecoveryWriter writer({});
        writer.Begin(QStringLiteral("gone"), QStringLiteral("Безимянный"), {}, {});
        writer.Edit(QStringLiteral("gone"), 1, 0, 0, QByteArray("saved \xe2\xf1\xb8"));
        writer.Flush();
    }
    if (::mount(nullptr, QFile::encodeName(state).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        say("skip: read-only remount: " + QByteArray(::strerror(errno)));
        return 0;
    }
    if (!startProgram())
        return 2;
    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Yes), {QMessageBox::NoButton, MessageBoxAnswerer::Escape}});
    MainForm->OfferRecovery();
    // The writer cannot carry the records on there: it says so, once, in the restored window.
    if (!QTest::qWaitFor([] { return !NoticeBars::recoveryNotices().isEmpty(); }, 5000))
        say("no notice");
    for (const MessageBoxAnswerer::Seen &seen : boxes.seen())
        say("box " + seen.title.toUtf8() + '\t' + QByteArray::number(int(seen.icon)) + '\t'
            + seen.text.toUtf8().replace('\n', "\\n"));
    sayNotices();
    for (TChildForm *document : MainForm->MDIChildrenInCreationOrder())
        say("document " + document->Caption().toUtf8() + '\t' + document->Memo1->Lines.Text().toHex() + '\t'
            + QByteArray::number(document->Memo1->Tag));
    say("boxes " + QByteArray::number(boxes.seen().size()));
    endProgram();
    return 0;
}

int nospace(const QStringList &arguments)
{
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    const QString documents = arguments.at(1);
    if (arguments.at(2) == QLatin1String("offer-readonly"))
        return offerReadOnly(state);
    const bool readOnly = arguments.at(2) == QLatin1String("readonly");
    if (!startProgram())
        return 2;
    MessageBoxAnswerer boxes({{QMessageBox::NoButton, MessageBoxAnswerer::Escape}});
    TMemo *first = memo();
    QString filler;
    if (readOnly) {
        if (::mount(nullptr, QFile::encodeName(state).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            say("skip: read-only remount: " + QByteArray(::strerror(errno)));
            return 0;
        }
        Keyboard::typeText(first, QStringLiteral("начало "));
    } else {
        Keyboard::typeText(first, QStringLiteral("начало "));
        RecoveryService::Instance()->Flush();
        filler = fill(state);
        // More than the few blocks a full file system may still take.
        QGuiApplication::clipboard()->setText(QString(256 * 1024, QLatin1Char('x')));
        first->PasteFromClipboard();
    }
    Keyboard::typeText(first, QStringLiteral("дальше "));
    if (!QTest::qWaitFor([] { return !NoticeBars::recoveryNotices().isEmpty(); }, 5000))
        say("no notice");
    sayNotices();
    // Editing and saving go on, in this document and in a new one.
    Keyboard::typeText(first, QStringLiteral("ещё "));
    MainForm->N2Click(nullptr);
    TMemo *second = memo();
    Keyboard::typeText(second, QStringLiteral("второй документ "));
    const QString saved = QDir(documents).filePath(QStringLiteral("saved.txt"));
    const auto seen = DialogDriver::acceptFileDialog(saved);
    MainForm->N5Click(nullptr);
    QFile file(saved);
    const bool savedWhole = seen->answered && file.open(QIODevice::ReadOnly) && file.readAll() == second->Lines.Text()
        && second->Tag == 0;
    say(QByteArray("saved ") + (savedWhole ? "whole" : "not"));
    Keyboard::typeText(second, QStringLiteral("после сохранения "));
    Keyboard::typeText(first, QStringLiteral("и ещё "));
    RecoveryService::Instance()->Flush();
    // Still failing: nothing more is said, in this window or the other.
    QCoreApplication::processEvents();
    say("while failing, notices " + QByteArray::number(NoticeBars::recoveryNotices().size()));

    if (readOnly) {
        if (::mount(nullptr, QFile::encodeName(state).constData(), nullptr, MS_REMOUNT, nullptr) != 0) {
            say("skip: read-write remount: " + QByteArray(::strerror(errno)));
            return 0;
        }
    } else {
        QFile::remove(filler);
    }
    // Once the folder takes writes again the records start anew from the texts as they stand.
    // By text: the base each document's records now stand on.
    QMap<QByteArray, QByteArray> recorded;
    const auto bothKept = [&] {
        RecoveryService::Instance()->Flush();
        recorded.clear();
        for (const RecordedTexts::Text &kept : RecordedTexts::in(state + QStringLiteral("/quillora/recovery")))
            recorded.insert(kept.text, kept.snapshot ? "snapshot" : "file");
        return recorded.contains(first->Lines.Text()) && recorded.contains(second->Lines.Text());
    };
    const bool back = QTest::qWaitFor(bothKept, 15000);
    say(QByteArray("records ") + (back ? "back" : "not back") + " first from "
        + recorded.value(first->Lines.Text(), "nothing") + ", second from "
        + recorded.value(second->Lines.Text(), "nothing"));
    Keyboard::typeText(first, QStringLiteral("конец"));
    say(QByteArray("later change ") + (bothKept() ? "kept" : "lost"));
    say("boxes " + QByteArray::number(boxes.seen().size()) + ", notices "
        + QByteArray::number(NoticeBars::recoveryNotices().size()));
    endProgram();
    return 0;
}


/** The records of the recovery folder in state hold text (the shown text of some document); false when not yet. */
bool recordsHold(const QString &state, const QByteArray &text)
{
    RecoveryService::Instance()->Flush(2000);
    for (const RecordedTexts::Text &kept : RecordedTexts::in(state + QStringLiteral("/quillora/recovery")))
        if (kept.text == text)
            return true;
    return false;
}

/** The bytes of every record file in the recovery folder of state. */
qint64 recordBytes(const QString &state)
{
    qint64 bytes = 0;
    const QDir folder(state + QStringLiteral("/quillora/recovery"));
    for (const QFileInfo &file : folder.entryInfoList({QStringLiteral("*.qrec")}, QDir::Files))
        bytes += file.size();
    return bytes;
}

void setSoftLimit(int resource, rlim_t value)
{
    rlimit limit;
    ::getrlimit(resource, &limit);
    limit.rlim_cur = std::min(value, limit.rlim_max);
    if (::setrlimit(resource, &limit) != 0)
        say("setrlimit: " + QByteArray(::strerror(errno)));
}

/** The address space the process holds now, in bytes. */
rlim_t addressSpace()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            return rlim_t(line.mid(7).trimmed().split(' ').first().toULongLong()) * 1024;
    }
    return 0;
}

/** Does work, telling an allocation that failed on this thread (a refused edit, as the text area refuses it). */
void tryToEdit(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::bad_alloc &) {
        say("refused on the window's thread");
    }
}

int limits(const QStringList &arguments)
{
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    const QString how = arguments.at(2);
    if (!startProgram())
        return 2;
    // Made where no limit is in force: it must answer whatever comes later.
    std::unique_ptr<MessageBoxAnswerer> answerer;
    const auto answer = [&] {
        answerer = std::make_unique<MessageBoxAnswerer>(QList<MessageBoxAnswerer::Answer>{
            MessageBoxAnswerer::click(QMessageBox::Ok), MessageBoxAnswerer::click(QMessageBox::Ok),
            MessageBoxAnswerer::click(QMessageBox::Ok)});
    };
    answer();
    TMemo *area = memo();
    std::mt19937 random(5);
    if (how == QLatin1String("pastes")) {
        // Twelve pastes of 20 MiB, then Select All and Delete: the records
        // end near the size of the empty text, not of the pastes.
        QGuiApplication::clipboard()->setText(QString::fromLatin1(linesOf(random, qsizetype(20) << 20)));
        qint64 most = 0;
        for (int i = 0; i < 12; ++i) {
            area->PasteFromClipboard();
            RecoveryService::Instance()->Flush();
            most = std::max(most, recordBytes(state));
        }
        say("text " + QByteArray::number(area->Lines.Text().size()) + " records at most " + QByteArray::number(most));
        area->SelectAll();
        QTest::keyClick(area, Qt::Key_Delete);
        Keyboard::typeText(area, QStringLiteral("после"));
        const bool back = QTest::qWaitFor([&] { return recordsHold(state, area->Lines.Text()); }, 60000);
        say(QByteArray("records ") + (back ? "back" : "not back") + ", text "
            + QByteArray::number(area->Lines.Text().size()) + " records " + QByteArray::number(recordBytes(state)));
    } else {
        const QByteArray large = linesOf(random, qsizetype(24) << 20);
        const QString paste = QString::fromLatin1(large.left(qsizetype(6) << 20));
        if (how == QLatin1String("threads")) {
            // No thread starts from here on: the writer's, the sync's, a compaction's, a digest's.
            setSoftLimit(RLIMIT_NPROC, 0);
            Keyboard::typeText(area, QStringLiteral("без потоков "));
            QGuiApplication::clipboard()->setText(paste);
            area->PasteFromClipboard();
            say("digest " + QByteArray(RecoveryDigest::ofText(large) == RecoveryDigest::ofText(large) ? "same" : "differs"));
            Keyboard::typeText(area, QStringLiteral("ещё "));
            if (!QTest::qWaitFor([] { return !NoticeBars::recoveryNotices().isEmpty(); }, 5000))
                say("no notice");
        } else {
            // Every allocation from 128 KiB on takes address space of its
            // own (no arena grown earlier hides it): the limit meets it on
            // whatever thread makes it.
            ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
            // Records under way first: the writer's threads and the window's own.
            Keyboard::typeText(area, QStringLiteral("начало "));
            RecoveryService::Instance()->Flush();
            // Each time less room: the failures fall wherever they fall, the text area's included.
            for (const rlim_t room : {rlim_t(64) << 20, rlim_t(24) << 20, rlim_t(8) << 20, rlim_t(2) << 20}) {
                setSoftLimit(RLIMIT_AS, addressSpace() + room);
                tryToEdit([&] { area->Lines.SetText(large); });
                tryToEdit([&] { Keyboard::typeText(area, QStringLiteral("мало места ")); });
                tryToEdit([&] {
                    QGuiApplication::clipboard()->setText(paste);
                    area->PasteFromClipboard();
                });
                tryToEdit([&] { QTest::qWait(200); });
                setSoftLimit(RLIMIT_AS, RLIM_INFINITY);
            }
            QTest::qWait(2000);
        }
        say("while limited, notices " + QByteArray::number(NoticeBars::recoveryNotices().size()));
        setSoftLimit(RLIMIT_NPROC, RLIM_INFINITY);
        setSoftLimit(RLIMIT_AS, RLIM_INFINITY);
        Keyboard::typeText(area, QStringLiteral("после"));
        const bool back = QTest::qWaitFor([&] { return recordsHold(state, area->Lines.Text()); }, 30000);
        say(QByteArray("records ") + (back ? "back" : "not back"));
    }
    sayNotices();
    say("boxes " + QByteArray::number(answerer->seen().size()));
    endProgram();
    return 0;
}

/** The limits case as an ordinary user: root ignores RLIMIT_NPROC. Its folders are handed over first. */
bool becomeOrdinaryUser(const QString &state, const QString &documents)
{
    if (::geteuid() != 0)
        return true;
    constexpr uid_t nobody = 65534;
    const QString root = TestEnvironment::root();
    QStringList paths{QFileInfo(state).path(), state, documents};
    QDirIterator all(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    paths.append(root);
    while (all.hasNext())
        paths.append(all.next());
    for (const QString &path : paths) {
        if (::lchown(QFile::encodeName(path).constData(), nobody, nobody) != 0)
            return false;
    }
    return ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s edit|offer|nospace STATE ...\n", argv[0]);
        return 2;
    }
    // The state folder is the test's, not this program's own temporary one.
    qputenv("XDG_STATE_HOME", argv[2]);
    if (std::strcmp(argv[1], "nospace") == 0) {
        // Before any thread: a new user namespace needs a process of one.
        const QByteArray why = mountSmallFileSystem(QString::fromLocal8Bit(argv[2]), 512);
        if (!why.isEmpty()) {
            say("skip: " + why);
            return 0;
        }
    }
    if (std::strcmp(argv[1], "limits") == 0 && argc > 4 && std::strcmp(argv[4], "threads") == 0
        && !becomeOrdinaryUser(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]))) {
        say("skip: cannot become an ordinary user");
        return 0;
    }
    QApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(2);
    const QByteArray mode = argv[1];
    if (mode == "edit")
        return edit(arguments);
    if (mode == "offer")
        return offer(arguments);
    if (mode == "nospace")
        return nospace(arguments);
    if (mode == "limits")
        return limits(arguments);
    return 2;
}
