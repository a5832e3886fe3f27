// The start-up offer of recovery records: its three answers, records that
// cannot all be given back (a base file missing, changed, not answering, a
// newer format, a broken record among good ones), a question about many
// documents, a second program running beside the first, and a state folder
// that fills up or turns read-only while documents are edited and saved.

#include "ChildUnit/ChildUnit.h"
#include "ChildUnit/DocumentRecorder.h"
#include "ChildUnit/DocumentWatch.h"
#include "MainUnit/MainUnit.h"
#include "platform/core/recovery/RecoveryDigest.h"
#include "platform/core/recovery/RecoveryFolder.h"
#include "platform/core/recovery/RecoveryRebuild.h"
#include "platform/core/recovery/RecoveryRecord.h"
#include "platform/core/recovery/RecoveryOrphans.h"
#include "platform/core/text/CodePage.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/NoticeBar.h"
#include "platform/widgets/RecoveryService.h"
#include "support/FileFixtures.h"
#include "support/Keyboard.h"
#include "support/MessageBoxAnswerer.h"
#include "support/NoticeBars.h"
#include "support/ProgramFixture.h"
#include "support/RecordedTexts.h"
#include "support/RecoveryChild.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace {

/** A generation file written by hand, as a program that is gone leaves it. */
class HandMadeRecords
{
public:
    HandMadeRecords(const QString &id, const QString &caption, qint64 createdMs)
        : id_(id)
    {
        Add(RecoveryRecord::Type::Header, RecoveryRecord::HeaderPayload(1, id, caption, createdMs));
    }

    /** The text of a file, as the program had just read it. */
    HandMadeRecords &FileBase(const QString &path, const QByteArray &text)
    {
        return Add(RecoveryRecord::Type::BaseFile,
                   RecoveryRecord::BaseFilePayload(path, text.size(), RecoveryDigest::ofText(text), 0));
    }
    /** A file base that claims a size, whatever the file holds. */
    HandMadeRecords &ClaimedFileBase(const QString &path, qint64 size)
    {
        return Add(RecoveryRecord::Type::BaseFile, RecoveryRecord::BaseFilePayload(path, size, 0, 0));
    }
    HandMadeRecords &EmptyBase()
    {
        return Add(RecoveryRecord::Type::SnapshotEnd,
                   RecoveryRecord::SnapshotEndPayload(0, RecoveryDigest::ofText(QByteArray()), 0));
    }
    HandMadeRecords &Edit(quint64 sequence, qint64 timeMs, qint64 position, qint64 removed, const QByteArray &inserted)
    {
        return Add(RecoveryRecord::Type::Edit, RecoveryRecord::EditFields(sequence, timeMs, position, removed),
                   inserted);
    }
    /** As a newer version of the format would write it: another number after the header's magic. */
    HandMadeRecords &OfANewerFormat()
    {
        QByteArray header = RecoveryRecord::HeaderPayload(1, id_, UntitledCaption, 1);
        header[7] = '2';
        bytes_ = RecoveryRecord::Frame(RecoveryRecord::Type::Header, header) + header;
        return *this;
    }

    bool Write() const
    {
        return QDir().mkpath(RecoveryFolder::Path())
            && FileFixtures::writeFile(QDir(RecoveryFolder::Path()).filePath(id_ + QStringLiteral(".1.qrec")), bytes_);
    }

private:
    HandMadeRecords &Add(RecoveryRecord::Type type, const QByteArray &fields, const QByteArray &bulk = {})
    {
        bytes_ += RecoveryRecord::Frame(type, fields, bulk.constData(), bulk.size()) + fields + bulk;
        return *this;
    }

    QString id_;
    QByteArray bytes_;
};

/** An untitled document whose one change typed text, at timeMs. */
bool leaveUntitled(const QString &id, const QByteArray &text, qint64 timeMs)
{
    return HandMadeRecords(id, UntitledCaption, timeMs - 1).EmptyBase().Edit(1, timeMs, 0, 0, text).Write();
}

/** A base file's read that does not return until it is let go, as on a mount that does not answer. */
class DeadMount
{
public:
    explicit DeadMount(const QString &path)
        : path_(path)
    {
        RecoveryRebuild::SetStall([this](const QString &opened) {
            if (opened != path_)
                return;
            std::unique_lock<std::mutex> lock(mutex_);
            // The user-interface thread must never get here: it would hang the program.
            if (QThread::currentThread() == qApp->thread()) {
                onUserInterfaceThread_ = true;
                return;
            }
            ++stalled_;
            released_.wait(lock, [this] { return let_; });
        });
    }
    ~DeadMount()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            let_ = true;
        }
        released_.notify_all();
        RecoveryRebuild::SetStall({});
    }
    int Stalled()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return stalled_;
    }
    bool OnUserInterfaceThread()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return onUserInterfaceThread_;
    }

private:
    QString path_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool let_ = false;
    int stalled_ = 0;
    bool onUserInterfaceThread_ = false;
};

QStringList recordFiles()
{
    return QDir(RecoveryFolder::Path()).entryList({QStringLiteral("*.qrec")}, QDir::Files, QDir::Name);
}

/** Names, sizes and change times of a folder's record files. */
QStringList filesOf(const QString &folder)
{
    QStringList files;
    for (const QFileInfo &file : QDir(folder).entryInfoList({QStringLiteral("*.qrec")}, QDir::Files, QDir::Name))
        files.append(QStringLiteral("%1 %2 %3")
                         .arg(file.fileName())
                         .arg(file.size())
                         .arg(file.lastModified().toMSecsSinceEpoch()));
    return files;
}

/** The lines a child says from now until one that starts with last. */
QList<QByteArray> linesUntil(RecoveryChild &child, const QByteArray &last, int timeoutMs = 60000)
{
    QList<QByteArray> lines;
    for (;;) {
        const QByteArray line = child.line(timeoutMs);
        if (line.isEmpty())
            return lines;
        lines.append(line);
        if (line.startsWith(last) || line.startsWith("skip: "))
            return lines;
    }
}

QList<QByteArray> linesStarting(const QList<QByteArray> &lines, const QByteArray &start)
{
    QList<QByteArray> found;
    for (const QByteArray &line : lines) {
        if (line.startsWith(start))
            found.append(line);
    }
    return found;
}

QByteArray lineStarting(const QList<QByteArray> &lines, const QByteArray &start)
{
    for (const QByteArray &line : lines) {
        if (line.startsWith(start))
            return line;
    }
    return {};
}

/** A run of the child with its state folder on a small file system of its own, to its end. */
struct NoRoomRun
{
    bool started = false;
    bool ended = false;
    /** Why the file system could not be had, when it could not. */
    QByteArray skip;
    QList<QByteArray> said;
    QString recoveryFolder;
    QByteArray all() const { return said.join('\n'); }
};

NoRoomRun runChild(const QString &mode, const QString &how)
{
    NoRoomRun run;
    RecoveryChild child;
    run.recoveryFolder = child.recoveryFolder();
    run.started = child.start(mode, {child.documentsFolder(), how});
    if (!run.started)
        return run;
    run.said = linesUntil(child, "boxes ");
    run.skip = lineStarting(run.said, "skip: ");
    run.ended = run.skip.isEmpty() && child.waitForEnd();
    return run;
}

NoRoomRun runWithoutRoom(const QString &how)
{
    return runChild(QStringLiteral("nospace"), how);
}

} // namespace

class TestRecoveryPrograms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void answers_data();
    void answers();
    void restoredAndGoneAgain();
    void recordCases_data();
    void recordCases();
    void aBaseThatDoesNotAnswer();
    void manyDocumentsFitTheScreen_data();
    void manyDocumentsFitTheScreen();
    void aRestoredWindowKnowsItsFile_data();
    void aRestoredWindowKnowsItsFile();
    void twoPrograms();
    void stateFolderWithoutRoom_data();
    void stateFolderWithoutRoom();
    void aReadOnlyStateFolderStillGivesBack();
    void limitCases_data();
    void limitCases();

private:
    QTemporaryDir files_;
};

void TestRecoveryPrograms::init()
{
    QDir(RecoveryFolder::Path()).removeRecursively();
}

void TestRecoveryPrograms::cleanup()
{
    ProgramFixture::stop();
    QDir(RecoveryFolder::Path()).removeRecursively();
}

void TestRecoveryPrograms::answers_data()
{
    QTest::addColumn<MessageBoxAnswerer::Answer>("answer");
    QTest::addColumn<bool>("restored");
    QTest::addColumn<bool>("keptForNextStart");

    QTest::newRow("Да") << MessageBoxAnswerer::click(QMessageBox::Yes) << true << false;
    QTest::newRow("Нет") << MessageBoxAnswerer::click(QMessageBox::No) << false << false;
    QTest::newRow("Отмена") << MessageBoxAnswerer::click(QMessageBox::Cancel) << false << true;
    QTest::newRow("Escape") << MessageBoxAnswerer::Answer{QMessageBox::NoButton, MessageBoxAnswerer::Escape} << false
                            << true;
    QTest::newRow("close button") << MessageBoxAnswerer::Answer{QMessageBox::NoButton, MessageBoxAnswerer::CloseButton}
                                  << false << true;
}

// A program that is gone left an untitled document and a file's document
// in another font; the next start asks once.
void TestRecoveryPrograms::answers()
{
    QFETCH(MessageBoxAnswerer::Answer, answer);
    QFETCH(bool, restored);
    QFETCH(bool, keptForNextStart);

    const QString path = files_.filePath(QStringLiteral("letter.txt"));
    QVERIFY(FileFixtures::writeFile(path, "Dear Sir,\r\n"));
    QVERIFY(ProgramFixture::start());
    TChildForm *untitled = MainForm->ActiveMDIChild();
    Keyboard::typeText(untitled->Memo1, QStringLiteral("Черновик\nвторая строка"));
    // Apart in time, so that the order of the last changes is plain.
    QTest::qWait(20);
    MainForm->OpenDocument(path);
    TChildForm *letter = MainForm->ActiveMDIChild();
    letter->Memo1->SetSelection(9, 0);
    Keyboard::typeText(letter->Memo1, QStringLiteral(" I regret"));
    TFont font = letter->Memo1->Font();
    font.Name = QStringLiteral("DejaVu Serif");
    font.Height = -19;
    // What "Шрифт..." does once its dialog is answered.
    letter->Memo1->SetFont(font);
    letter->Recorder->FontChanged();
    const QByteArray untitledText = untitled->Memo1->Lines.Text();
    const QByteArray letterText = letter->Memo1->Lines.Text();
    QCOMPARE(letterText, QByteArray("Dear Sir, I regret\r\n"));
    RecoveryService::Instance()->Flush();
    RecoveryService::Abandon();
    ProgramFixture::stop();
    QCOMPARE(recordFiles().size(), 2);

    QVERIFY(ProgramFixture::start());
    {
        MessageBoxAnswerer boxes({answer, MessageBoxAnswerer::click(QMessageBox::Ok)});
        MainForm->OfferRecovery();
        QCOMPARE(boxes.seen().size(), 1);
        const MessageBoxAnswerer::Seen &question = boxes.seen().first();
        QCOMPARE(question.objectName, QStringLiteral("MessageBox"));
        QCOMPARE(question.title, QStringLiteral("Вопрос"));
        QCOMPARE(question.icon, QMessageBox::Question);
        QCOMPARE(question.buttons, (QList<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::No,
                                                                       QMessageBox::Cancel}));
        // Told apart from other untitled ones by its first words.
        QVERIFY2(question.text.contains(QStringLiteral("Безимянный «Черновиквторая строка» (изменён ")),
                 qPrintable(question.text));
        QVERIFY2(question.text.startsWith(QStringLiteral("Программа завершилась, не сохранив изменения в документах:")),
                 qPrintable(question.text));
        QVERIFY2(question.text.contains(path + QStringLiteral(" (изменён ")), qPrintable(question.text));
    }
    const QList<TChildForm *> documents = MainForm->MDIChildrenInCreationOrder();
    if (restored) {
        QCOMPARE(documents.size(), 3);
        // The start-up document stays as it was.
        QCOMPARE(documents.at(0)->Memo1->Lines.Text(), QByteArray());
        QCOMPARE(documents.at(0)->Memo1->Tag, 0);
        TChildForm *first = documents.at(1);
        TChildForm *second = documents.at(2);
        // Restored in the order of their last changes.
        QCOMPARE(first->Caption(), UntitledCaption);
        QCOMPARE(first->Memo1->Lines.Text(), untitledText);
        QCOMPARE(first->Memo1->Tag, 1);
        QCOMPARE(second->Caption(), path);
        QCOMPARE(second->Memo1->Lines.Text(), letterText);
        QCOMPARE(second->Memo1->Tag, 1);
        QCOMPARE(second->Memo1->Font().Name, QStringLiteral("DejaVu Serif"));
        QCOMPARE(second->Memo1->Font().Height, -19);
        QCOMPARE(first->Memo1->Font().Name, documents.at(0)->Memo1->Font().Name);
        // The file itself is written only by a save.
        QCOMPARE(FileFixtures::contentOf(path), QByteArray("Dear Sir,\r\n"));
        // Carried on: a further change is kept too, in the records taken over.
        Keyboard::typeText(second->Memo1, QStringLiteral("!"));
        QCOMPARE(second->Memo1->Lines.Text(), "!" + letterText);
        RecoveryService::Instance()->Flush();
        QCOMPARE(recordFiles().size(), 2);
        const QMap<QString, RecordedTexts::Text> kept = RecordedTexts::in(RecoveryFolder::Path());
        QCOMPARE(kept.size(), 2);
        QStringList captions;
        for (const RecordedTexts::Text &text : kept) {
            captions.append(text.caption);
            QCOMPARE(text.text, text.caption == path ? second->Memo1->Lines.Text() : untitledText);
        }
        captions.sort();
        QCOMPARE(captions, (QStringList{path, UntitledCaption}));
    } else {
        QCOMPARE(documents.size(), 1);
        QCOMPARE(recordFiles().size(), keptForNextStart ? 2 : 0);
    }
    // The normal end removes what it restored; the next start asks only about what was kept.
    ProgramFixture::stop();
    QCOMPARE(recordFiles().size(), keptForNextStart ? 2 : 0);
    QVERIFY(ProgramFixture::start());
    MessageBoxAnswerer next({MessageBoxAnswerer::click(QMessageBox::Cancel)});
    MainForm->OfferRecovery();
    QCOMPARE(next.seen().size(), keptForNextStart ? 1 : 0);
    QCOMPARE(MainForm->MDIChildCount(), 1);
}

// Restored, then gone again before any further change: the next start
// names the same time of the last change.
void TestRecoveryPrograms::restoredAndGoneAgain()
{
    // Large enough that its first copy into the records is not done when the program goes.
    const QString path = files_.filePath(QStringLiteral("note.txt"));
    QByteArray lines;
    while (lines.size() < (qsizetype(32) << 20))
        lines += "abc def ghi jkl mno pqr stu vwx\r\n";
    QVERIFY(FileFixtures::writeFile(path, lines));
    const auto timeIn = [](const QString &question) {
        const QRegularExpressionMatch found
            = QRegularExpression(QStringLiteral("\\(изменён ([^)]+)\\)")).match(question);
        return found.captured(1);
    };
    QVERIFY(ProgramFixture::start());
    MainForm->OpenDocument(path);
    Keyboard::typeText(MainForm->ActiveMDIChild()->Memo1, QStringLiteral("x"));
    RecoveryService::Instance()->Flush();
    RecoveryService::Abandon();
    ProgramFixture::stop();
    // The next start comes later than the change, by more than the question shows.
    QTest::qWait(1100);

    QVERIFY(ProgramFixture::start());
    QString first;
    {
        MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Yes)});
        MainForm->OfferRecovery();
        QCOMPARE(boxes.seen().size(), 1);
        first = timeIn(boxes.seen().first().text);
    }
    QVERIFY(!first.isEmpty());
    QCOMPARE(MainForm->ActiveMDIChild()->Memo1->Lines.Text(), "x" + lines);
    // Whatever the records taken over do meanwhile (a compaction of their own).
    QTest::qWait(1500);
    RecoveryService::Instance()->Flush();
    RecoveryService::Abandon();
    ProgramFixture::stop();

    QVERIFY(ProgramFixture::start());
    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Cancel)});
    MainForm->OfferRecovery();
    QCOMPARE(boxes.seen().size(), 1);
    const QString second = timeIn(boxes.seen().first().text);
    QCOMPARE(second, first);
}

void TestRecoveryPrograms::recordCases_data()
{
    QTest::addColumn<QString>("records");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QList<QByteArray>>("restored");
    QTest::addColumn<QStringList>("failures");
    QTest::addColumn<int>("filesLeft");
    QTest::addColumn<QString>("nextStart");

    const QString kept = QStringLiteral("; изменения оставлены до следующего запуска.");
    QTest::newRow("a base that cannot be read: kept, offered again")
        << QStringLiteral("missing") << QStringLiteral("letter.txt (изменён ") << QList<QByteArray>{}
        << QStringList{QStringLiteral("letter.txt: файл, из которого документ был открыт, сейчас не удаётся "
                                      "прочитать (No such file or directory)")
                       + kept}
        << 1 << QStringLiteral("letter.txt (изменён ");
    QTest::newRow("a base read and different: named, removed")
        << QStringLiteral("changed") << QStringLiteral("letter.txt (изменён ") << QList<QByteArray>{}
        << QStringList{QStringLiteral("letter.txt: файл, из которого документ был открыт, с тех пор изменён другой "
                                      "программой")}
        << 0 << QString();
    QTest::newRow("a newer format beside a good one: mentioned, kept")
        << QStringLiteral("newer")
        << QStringLiteral("\n\nИзменения ещё в 1 документе записаны более новой версией программы")
        << QList<QByteArray>{"hello"} << QStringList{} << 1
        << QStringLiteral("Изменения ещё в 1 документе записаны более новой версией программы");
    QTest::newRow("one broken between two good: the two restored, the broken one named")
        << QStringLiteral("broken") << QStringLiteral("huge.txt (изменён ") << QList<QByteArray>{"first", "second"}
        << QStringList{QStringLiteral("huge.txt: текст больше, чем вмещает окно документа") + kept} << 1
        << QStringLiteral("huge.txt (изменён ");
}

// Records left by a program that is gone, not all of which can be given
// back: Да restores what it can, names the rest with the reason, and
// removes only records that can certainly never give their text back.
void TestRecoveryPrograms::recordCases()
{
    QFETCH(QString, records);
    QFETCH(QString, question);
    QFETCH(QList<QByteArray>, restored);
    QFETCH(QStringList, failures);
    QFETCH(int, filesLeft);
    QFETCH(QString, nextStart);

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QByteArray dear = "Dear Sir,\r\n";
    if (records == QLatin1String("missing") || records == QLatin1String("changed")) {
        // A share not mounted yet, or a file rewritten since.
        const QString letter = files_.filePath(records == QLatin1String("missing") ? QStringLiteral("gone/letter.txt")
                                                                                  : QStringLiteral("letter.txt"));
        QVERIFY(HandMadeRecords(QStringLiteral("letter"), letter, now - 60000)
                    .FileBase(letter, dear)
                    .Edit(1, now - 50000, 9, 0, "!")
                    .Write());
        if (records == QLatin1String("changed"))
            QVERIFY(FileFixtures::writeFile(letter, "Dear Madam,\r\n"));
    } else if (records == QLatin1String("newer")) {
        QVERIFY(leaveUntitled(QStringLiteral("hello"), "hello", now - 50000));
        QVERIFY(HandMadeRecords(QStringLiteral("newer"), UntitledCaption, 1).OfANewerFormat().Write());
        // Old enough to be taken for the debris of a killed start, were it of this format.
        QFile newer(QDir(RecoveryFolder::Path()).filePath(QStringLiteral("newer.1.qrec")));
        QVERIFY(newer.open(QIODevice::ReadWrite));
        QVERIFY(newer.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    } else {
        // A well-formed record that claims a base of 2^40 bytes, between two good ones.
        const QString huge = files_.filePath(QStringLiteral("huge.txt"));
        QVERIFY(leaveUntitled(QStringLiteral("first"), "first", now - 50000));
        QVERIFY(HandMadeRecords(QStringLiteral("huge"), huge, now - 40001)
                    .ClaimedFileBase(huge, qint64(1) << 40)
                    .Edit(1, now - 40000, 0, 0, "x")
                    .Write());
        QVERIFY(leaveUntitled(QStringLiteral("second"), "second", now - 30000));
    }

    QVERIFY(ProgramFixture::start());
    {
        MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Yes), MessageBoxAnswerer::click(QMessageBox::Ok)});
        MainForm->OfferRecovery();
        QCOMPARE(boxes.seen().size(), failures.isEmpty() ? 1 : 2);
        QVERIFY2(boxes.seen().at(0).text.contains(question), qPrintable(boxes.seen().at(0).text));
        if (!failures.isEmpty()) {
            const MessageBoxAnswerer::Seen &said = boxes.seen().at(1);
            QCOMPARE(said.icon, QMessageBox::Warning);
            QVERIFY2(said.text.startsWith(QStringLiteral("Не удалось восстановить изменения в документе:")),
                     qPrintable(said.text));
            for (const QString &failure : failures)
                QVERIFY2(said.text.contains(failure), qPrintable(said.text));
        }
    }
    QList<QByteArray> texts;
    for (TChildForm *document : MainForm->MDIChildrenInCreationOrder().mid(1)) {
        texts.append(document->Memo1->Lines.Text());
        QCOMPARE(document->Memo1->Tag, 1);
    }
    QCOMPARE(texts, restored);
    // The normal end removes what was restored, and only that.
    ProgramFixture::stop();
    QCOMPARE(recordFiles().size(), filesLeft);

    QVERIFY(ProgramFixture::start());
    MessageBoxAnswerer next({{QMessageBox::NoButton, MessageBoxAnswerer::Escape}});
    MainForm->OfferRecovery();
    QCOMPARE(next.seen().size(), nextStart.isEmpty() ? 0 : 1);
    if (!nextStart.isEmpty())
        QVERIFY2(next.seen().first().text.contains(nextStart), qPrintable(next.seen().first().text));
    QCOMPARE(recordFiles().size(), filesLeft);
}

// The base file of one document on a mount that does not answer: nothing
// on the user-interface thread opens it, so the question comes all the
// same; the other document is given back, and the one that hangs is named
// and kept for the next start.
void TestRecoveryPrograms::aBaseThatDoesNotAnswer()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString letter = files_.filePath(QStringLiteral("letter.txt"));
    const QByteArray dear = "Dear Sir,\r\n";
    QVERIFY(FileFixtures::writeFile(letter, dear));
    QVERIFY(HandMadeRecords(QStringLiteral("letter"), letter, now - 60000)
                .FileBase(letter, dear)
                .Edit(1, now - 50000, 9, 0, "!")
                .Write());
    QVERIFY(leaveUntitled(QStringLiteral("note"), "note", now - 40000));
    {
        DeadMount mount(letter);
        QVERIFY(ProgramFixture::start());
        MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Yes), MessageBoxAnswerer::click(QMessageBox::Ok)});
        MainForm->OfferRecovery();
        QVERIFY(!mount.OnUserInterfaceThread());
        QCOMPARE(mount.Stalled(), 1);
        QCOMPARE(boxes.seen().size(), 2);
        QVERIFY2(boxes.seen().at(0).text.contains(letter + QStringLiteral(" (изменён ")),
                 qPrintable(boxes.seen().at(0).text));
        QVERIFY2(boxes.seen().at(1).text.contains(
                     QStringLiteral("letter.txt: файл, из которого документ был открыт, не отвечает")),
                 qPrintable(boxes.seen().at(1).text));
        const QList<TChildForm *> documents = MainForm->MDIChildrenInCreationOrder();
        QCOMPARE(documents.size(), 2);
        QCOMPARE(documents.at(1)->Memo1->Lines.Text(), QByteArray("note"));
        ProgramFixture::stop();
    }
    QCOMPARE(recordFiles(), QStringList{QStringLiteral("letter.1.qrec")});
    // The read given up ends once the mount answers; its lock goes with it.
    QVERIFY(ProgramFixture::start());
    QTRY_VERIFY_WITH_TIMEOUT(([] {
                                 RecoveryOrphans orphans;
                                 return orphans.Documents().size() == 1;
                             }()),
                             10000);
    MessageBoxAnswerer next({MessageBoxAnswerer::click(QMessageBox::Yes)});
    MainForm->OfferRecovery();
    QCOMPARE(next.seen().size(), 1);
    QCOMPARE(MainForm->ActiveMDIChild()->Memo1->Lines.Text(), QByteArray("Dear Sir,!\r\n"));
}

void TestRecoveryPrograms::manyDocumentsFitTheScreen_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("40 documents") << 40;
    QTest::newRow("70 documents") << 70;
}

// Untitled documents told apart by their first words, and so many of them
// that a line each would not fit: the question stays within the screen.
void TestRecoveryPrograms::manyDocumentsFitTheScreen()
{
    QFETCH(int, count);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 1; i <= count; ++i) {
        const QByteArray text = CodePage::encode(QStringLiteral("Заметка номер %1 про всё на свете, и ещё немного слов").arg(i));
        QVERIFY(leaveUntitled(QStringLiteral("doc%1").arg(i), text, now - 100000 + i));
    }
    QVERIFY(ProgramFixture::start());
    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Cancel)});
    MainForm->OfferRecovery();
    QCOMPARE(boxes.seen().size(), 1);
    const MessageBoxAnswerer::Seen &question = boxes.seen().first();
    QVERIFY2(question.screen.contains(question.frame),
             qPrintable(QStringLiteral("%1,%2 %3x%4 beyond %5x%6")
                            .arg(question.frame.x())
                            .arg(question.frame.y())
                            .arg(question.frame.width())
                            .arg(question.frame.height())
                            .arg(question.screen.width())
                            .arg(question.screen.height())));
    QVERIFY2(question.text.contains(QStringLiteral("Безимянный «Заметка номер 1 про всё на…» (изменён ")),
             qPrintable(question.text));
    QVERIFY2(question.text.contains(QStringLiteral("Безимянный «Заметка номер 2 про")), qPrintable(question.text));
    // Nine named, the rest counted.
    QVERIFY2(question.text.contains(QStringLiteral("Заметка номер 9 ")), qPrintable(question.text));
    QVERIFY2(!question.text.contains(QStringLiteral("Заметка номер 10 ")), qPrintable(question.text));
    QVERIFY2(question.text.contains(QStringLiteral("\nи ещё %1\n").arg(count == 40 ? QStringLiteral("31 документ")
                                                                                    : QStringLiteral("61 документ"))),
             qPrintable(question.text));
    QCOMPARE(recordFiles().size(), count);
}

void TestRecoveryPrograms::aRestoredWindowKnowsItsFile_data()
{
    QTest::addColumn<bool>("changedSince");
    QTest::newRow("the file unchanged since") << false;
    QTest::newRow("the file changed by another program since") << true;
}

// A window given back watches its file from the version its text came
// from: a change made meanwhile is told as in any window, and a save onto
// the file asks first.
void TestRecoveryPrograms::aRestoredWindowKnowsItsFile()
{
    QFETCH(bool, changedSince);
    const QString path = files_.filePath(QStringLiteral("letter.txt"));
    const QByteArray theirs = "Another program's letter\r\n";
    QVERIFY(FileFixtures::writeFile(path, "Dear Sir,\r\n"));
    QVERIFY(ProgramFixture::start());
    MainForm->OpenDocument(path);
    TChildForm *letter = MainForm->ActiveMDIChild();
    QTRY_VERIFY(letter->Watch->Idle());
    letter->Memo1->SetSelection(9, 0);
    Keyboard::typeText(letter->Memo1, QStringLiteral(" I regret"));
    // Once the records hold a copy of the file, they stand on their own.
    RecoveryService::Instance()->Writer().Flush();
    RecoveryService::Abandon();
    ProgramFixture::stop();
    if (changedSince)
        QVERIFY(FileFixtures::writeFile(path, theirs));

    QVERIFY(ProgramFixture::start());
    // Да; then, in the window's bar, keep the text rather than read the file again; then do not replace the file.
    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Yes), MessageBoxAnswerer::click(QMessageBox::No)});
    MainForm->OfferRecovery();
    TChildForm *restored = MainForm->ActiveMDIChild();
    QCOMPARE(restored->Caption(), path);
    QCOMPARE(restored->Memo1->Lines.Text(), QByteArray("Dear Sir, I regret\r\n"));
    QTRY_VERIFY(restored->Watch->Idle());
    ProgramFixture::settle();
    NoticeBar *bar = NoticeBars::shown(restored, QStringLiteral("FileNotice"));
    QCOMPARE(bar != nullptr, changedSince);
    if (changedSince) {
        QVERIFY2(bar->Text().contains(QStringLiteral("«%1» изменён другой программой").arg(path)),
                 qPrintable(bar->Text()));
        QVERIFY(NoticeBars::click(bar, QStringLiteral("Оставить как есть")));
    }
    QCOMPARE(boxes.seen().size(), 1);
    const bool saved = restored->Watch->SaveToFile(path);
    QCOMPARE(saved, !changedSince);
    QCOMPARE(boxes.seen().size(), changedSince ? 2 : 1);
    if (changedSince)
        QVERIFY2(boxes.seen().at(1).text.contains(QStringLiteral("Заменить его этим документом?")),
                 qPrintable(boxes.seen().at(1).text));
    QCOMPARE(FileFixtures::contentOf(path), changedSince ? theirs : QByteArray("Dear Sir, I regret\r\n"));
}

// Two programs of one user at once: the second neither offers nor touches
// what the first, alive, keeps; once the first is killed, the next start
// offers it.
void TestRecoveryPrograms::twoPrograms()
{
    RecoveryChild first;
    QVERIFY(first.start(QStringLiteral("edit"), {first.documentsFolder(), QStringLiteral("-"), QStringLiteral("21"),
                                                 QStringLiteral("100")}));
    RecoveryChild::Step step;
    while (first.nextStep(step) && step.number < 12)
        first.go();
    QCOMPARE(step.number, 12);
    // Handed to the system at once: long since on disk for another program to read.
    QTest::qWait(1100);
    const QStringList kept = filesOf(first.recoveryFolder());
    QCOMPARE(kept.size(), 1);

    RecoveryChild second;
    second.shareStateOf(first);
    QVERIFY(second.start(QStringLiteral("offer"), {QStringLiteral("yes")}));
    QList<QByteArray> said = linesUntil(second, "ready");
    QCOMPARE(lineStarting(said, "boxes "), QByteArray("boxes 0"));
    QCOMPARE(linesStarting(said, "document ").size(), 1);
    second.tell("quit");
    said = linesUntil(second, "ended");
    QVERIFY(second.waitForEnd());
    QCOMPARE(filesOf(first.recoveryFolder()), kept);

    first.kill();
    RecoveryChild third;
    third.shareStateOf(first);
    QVERIFY(third.start(QStringLiteral("offer"), {QStringLiteral("yes")}));
    said = linesUntil(third, "ready");
    QCOMPARE(lineStarting(said, "boxes "), QByteArray("boxes 1"));
    QVERIFY2(lineStarting(said, "box ").contains("Безимянный «"), lineStarting(said, "box ").constData());
    QVERIFY2(lineStarting(said, "box ").contains("не сохранив изменения в документе:"),
             lineStarting(said, "box ").constData());
    const QList<QByteArray> documents = linesStarting(said, "document ");
    QCOMPARE(documents.size(), 2);
    QCOMPARE(documents.at(1), "document Безимянный\t" + first.steps().value(12).text + "\t1\t"
                                  + documents.at(0).split('\t').last());
    // Its lines were counted as it was rebuilt: the first go to line counts nothing.
    QCOMPARE(linesStarting(said, "lines ").value(1), QByteArray("lines Безимянный\tindexed"));
    third.tell("quit");
    linesUntil(third, "ended");
    QVERIFY(third.waitForEnd());
    // Nothing is left after the normal end of the program that took them.
    QCOMPARE(filesOf(first.recoveryFolder()), QStringList());
}

void TestRecoveryPrograms::stateFolderWithoutRoom_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    QTest::newRow("full") << QStringLiteral("full") << QStringLiteral("No space left on device");
    QTest::newRow("read-only") << QStringLiteral("readonly") << QStringLiteral("Read-only file system");
}

// The state folder on a small file system of its own (a tmpfs in a private
// mount namespace of the child) that fills up or turns read-only.
void TestRecoveryPrograms::stateFolderWithoutRoom()
{
    QFETCH(QString, how);
    QFETCH(QString, reason);

    const NoRoomRun run = runWithoutRoom(how);
    QVERIFY(run.started);
    if (!run.skip.isEmpty())
        QSKIP(run.skip.constData());
    const QList<QByteArray> &said = run.said;
    const QByteArray all = run.all();
    QVERIFY2(run.ended, all.constData());

    // Said once, plainly, in the bar of the document being typed into.
    const QList<QByteArray> notices = linesStarting(said, "notice ");
    QCOMPARE(notices.size(), 1);
    const QList<QByteArray> notice = notices.first().mid(7).split('\t');
    QCOMPARE(notice.at(0), QByteArray("RecoveryNotice"));
    QCOMPARE(notice.at(1).toInt(), int(NoticeBar::Kind::Warning));
    const QString text = QString::fromUtf8(notice.at(2));
    QVERIFY2(text.contains(run.recoveryFolder), qPrintable(text));
    QVERIFY2(text.contains(reason), qPrintable(text));
    QCOMPARE(lineStarting(said, "saved "), QByteArray("saved whole"));
    QCOMPARE(lineStarting(said, "while failing, notices "), QByteArray("while failing, notices 1"));
    // Back from a fresh snapshot of the text as it stands, and carried on.
    QVERIFY2(lineStarting(said, "records ").startsWith("records back first from snapshot"), all.constData());
    QCOMPARE(lineStarting(said, "later change "), QByteArray("later change kept"));
    // No message box at all.
    QCOMPARE(said.last(), QByteArray("boxes 0, notices 1"));
}

// Records left by a program that is gone, on a file system that has since
// turned read-only: their text comes back, and the writer says once that it
// cannot carry them on.
void TestRecoveryPrograms::aReadOnlyStateFolderStillGivesBack()
{
    const NoRoomRun run = runWithoutRoom(QStringLiteral("offer-readonly"));
    QVERIFY(run.started);
    if (!run.skip.isEmpty())
        QSKIP(run.skip.constData());
    const QList<QByteArray> &said = run.said;
    const QByteArray all = run.all();
    QVERIFY2(run.ended, all.constData());

    // The offer asks in a box; the writer's word is in the restored window's bar.
    const QList<QByteArray> boxes = linesStarting(said, "box ");
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.at(0).startsWith(QStringLiteral("box Вопрос\t").toUtf8()), all.constData());
    const QList<QByteArray> notices = linesStarting(said, "notice ");
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices.at(0).contains("Read-only file system"), all.constData());
    QCOMPARE(notices.at(0).split('\t').at(1).toInt(), int(NoticeBar::Kind::Warning));
    const QList<QByteArray> documents = linesStarting(said, "document ");
    QCOMPARE(documents.size(), 2);
    QCOMPARE(documents.at(1), QStringLiteral("document Безимянный\t").toUtf8() + QByteArray("saved \xe2\xf1\xb8").toHex()
                                  + "\t1");
}

void TestRecoveryPrograms::limitCases_data()
{
    // The child's "limits" cases (tests/recovery_child.cpp), and how many
    // notices each may raise: a failure is said once, and its records start
    // again by themselves once the limit is lifted. Where an address-space
    // limit meets the records' threads, and not the text area's, depends on
    // the moment: it may be said once or not at all.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("leastNotices");
    QTest::addColumn<int>("mostNotices");

    QTest::newRow("twelve 20 MiB pastes, then Select All and Delete") << QStringLiteral("pastes") << 0 << 0;
    QTest::newRow("no thread can start (RLIMIT_NPROC, as an ordinary user)") << QStringLiteral("threads") << 1 << 1;
    QTest::newRow("allocations fail (RLIMIT_AS)") << QStringLiteral("memory") << 0 << 1;
}

void TestRecoveryPrograms::limitCases()
{
    QFETCH(QString, how);
    QFETCH(int, leastNotices);
    QFETCH(int, mostNotices);

    const NoRoomRun run = runChild(QStringLiteral("limits"), how);
    QVERIFY(run.started);
    if (!run.skip.isEmpty())
        QSKIP(run.skip.constData());
    const QList<QByteArray> &said = run.said;
    const QByteArray all = run.all();
    // The program went on to its normal end, whatever failed on its threads.
    QVERIFY2(run.ended, all.constData());
    QVERIFY2(lineStarting(said, "records ").startsWith("records back"), all.constData());
    const qsizetype notices = linesStarting(said, "notice ").size();
    QVERIFY2(notices >= leastNotices && notices <= mostNotices, all.constData());
    if (notices > 0) {
        QCOMPARE(lineStarting(said, "while limited, notices "), QByteArray("while limited, notices 1"));
        QVERIFY2(lineStarting(said, "notice ").contains(run.recoveryFolder.toUtf8()), all.constData());
    }
    if (how == QLatin1String("threads"))
        QCOMPARE(lineStarting(said, "digest "), QByteArray("digest same"));
    if (how == QLatin1String("pastes")) {
        // At most twice the text and a few MiB, during the pastes and once they are deleted.
        const QList<QByteArray> during = lineStarting(said, "text ").split(' ');
        QCOMPARE(during.size(), 6);
        QVERIFY2(during.at(5).toLongLong() <= 2 * during.at(1).toLongLong() + (qint64(8) << 20), all.constData());
        const QList<QByteArray> after = lineStarting(said, "records ").split(' ');
        QCOMPARE(after.size(), 6);
        const qint64 text = after.at(3).toLongLong();
        const qint64 records = after.at(5).toLongLong();
        qInfo("After the deletion: %lld bytes of records for a text of %lld", static_cast<long long>(records),
              static_cast<long long>(text));
        QVERIFY2(records <= 2 * text + (qint64(8) << 20), all.constData());
    }
}

QTEST_MAIN(TestRecoveryPrograms)
#include "tst_recoveryprograms.moc"
