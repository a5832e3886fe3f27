// A save through the document window when the file system takes its time
// or never answers: the check before it, the write off the user-interface
// thread with its box and «Отмена», and the end of the program meanwhile.

#include "ChildUnit/ChildUnit.h"
#include "ChildUnit/DocumentSave.h"
#include "ChildUnit/DocumentWatch.h"
#include "MainUnit/MainUnit.h"
#include "platform/core/watch/BackgroundJobs.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/NoticeBar.h"
#include "support/DeadMount.h"
#include "support/FileFixtures.h"
#include "support/MessageBoxAnswerer.h"
#include "support/NoticeBars.h"
#include "support/ProgramFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace {

using FileFixtures::contentOf;
using FileFixtures::writeFile;
using FileFixtures::writeInPlace;

const QByteArray original = "first line\r\nsecond line\r\n";

/**
 * Watches for the save's box while it lives: when it comes, how it reads,
 * and (when told to) presses its «Отмена», from inside the save's own loop.
 */
class ProgressBoxWatcher : public QObject
{
public:
    explicit ProgressBoxWatcher(bool cancel)
        : cancel_(cancel)
    {
        clock_.start();
        connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start(10);
    }

    bool seen() const { return shownAfterMs_ >= 0; }
    qint64 shownAfterMs() const { return shownAfterMs_; }
    const QString &label() const { return label_; }
    const QString &button() const { return button_; }
    bool modal() const { return modal_; }
    bool pressed() const { return pressed_; }

private:
    void Poll()
    {
        auto *box = qApp->findChild<QProgressDialog *>(QStringLiteral("SaveProgress"));
        if (!box) {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (top->objectName() == QStringLiteral("SaveProgress") && top->isVisible())
                    box = qobject_cast<QProgressDialog *>(top);
            }
        }
        if (!box || !box->isVisible())
            return;
        if (shownAfterMs_ < 0) {
            shownAfterMs_ = clock_.elapsed();
            if (auto *text = box->findChild<QLabel *>())
                label_ = text->text();
            if (auto *cancel = box->findChild<QPushButton *>())
                button_ = cancel->text();
            modal_ = box->isModal();
        }
        // Long enough to see that it keeps being painted, then called off.
        if (cancel_ && !pressed_ && clock_.elapsed() - shownAfterMs_ > 300) {
            if (auto *cancel = box->findChild<QPushButton *>()) {
                pressed_ = true;
                QTest::mouseClick(cancel, Qt::LeftButton);
            }
        }
    }

    bool cancel_;
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 shownAfterMs_ = -1;
    QString label_;
    QString button_;
    bool modal_ = false;
    bool pressed_ = false;
};

} // namespace

class TestDocumentSave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void aSaveOntoADeadMountCanBeCalledOff();
    void aSlowCheckStillAsksBeforeReplacing_data();
    void aSlowCheckStillAsksBeforeReplacing();
    void theEndWaitsForTheSaveAndThenComes();
    void aSaveThatEndsQuicklyShowsNoBox();
    void saveAsOntoTheWatchedFileByAnotherPathAsks_data();
    void saveAsOntoTheWatchedFileByAnotherPathAsks();
    void aComparisonWithoutAThreadIsTriedAgain();

private:
    QString path(const QString &name) const { return dir_->filePath(name); }
    TChildForm *open(const QString &file);

    std::unique_ptr<QTemporaryDir> dir_;
};

void TestDocumentSave::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(ProgramFixture::start());
}

void TestDocumentSave::cleanup()
{
    ProgramFixture::stop();
    // A write called off goes on in the background until its file system answers.
    QTRY_COMPARE_WITH_TIMEOUT(DocumentSave::Unfinished(), 0, 30000);
}

TChildForm *TestDocumentSave::open(const QString &file)
{
    return NoticeBars::opened(file);
}

void TestDocumentSave::aSaveOntoADeadMountCanBeCalledOff()
{
    const QString file = path(QStringLiteral("on a dead mount.txt"));
    QVERIFY(writeFile(file, original));
    TChildForm *document = open(file);
    QVERIFY(document);
    QTest::keyClicks(document->Memo1, QStringLiteral("mine "));

    auto dead = std::make_unique<DeadMount>();
    // The check does not come back in time: asked all the same, and Yes.
    MessageBoxAnswerer asked({MessageBoxAnswerer::click(QMessageBox::Yes)});
    ProgressBoxWatcher box(true);
    bool saved = true;
    QElapsedTimer took;
    took.start();
    const int longest = longestStallMs([&] { saved = document->Watch->SaveToFile(file); }, 0);

    QCOMPARE(asked.seen().size(), 1);
    QVERIFY2(asked.seen().first().text.contains(QStringLiteral("не удалось вовремя сравнить")),
             qPrintable(asked.seen().first().text));
    QCOMPARE(asked.seen().first().defaultButton, QMessageBox::No);
    QVERIFY2(took.elapsed() >= DocumentWatch::SaveCheckMs, qPrintable(QString::number(took.elapsed())));
    // The write never answered either: its box came, said which file, and was called off.
    QVERIFY(box.seen());
    QVERIFY(box.pressed());
    QVERIFY2(box.label().contains(QStringLiteral("«%1»").arg(file)), qPrintable(box.label()));
    QCOMPARE(box.button(), QStringLiteral("Отмена"));
    QVERIFY(box.modal());
    QVERIFY2(longest < 400, qPrintable(QString::number(longest)));
    QVERIFY(!saved);
    QCOMPARE(contentOf(file), original);
    QCOMPARE(document->Memo1->Tag, 1);
    QCOMPARE(DocumentSave::Running(), 0);

    // The file system answers at last: the write called off does not go on.
    QVERIFY(DocumentSave::Unfinished() > 0);
    dead->Release();
    QTRY_COMPARE(DocumentSave::Unfinished(), 0);
    QCOMPARE(contentOf(file), original);
    QVERIFY(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden).size() == 1);

    // And a save now writes, asking nothing: nobody else changed the file.
    MessageBoxAnswerer none({{QMessageBox::NoButton, MessageBoxAnswerer::Escape}});
    QVERIFY(document->Watch->SaveToFile(file));
    QCOMPARE(none.seen().size(), 0);
    QCOMPARE(contentOf(file), document->Memo1->Lines.Text());
}

void TestDocumentSave::aSlowCheckStillAsksBeforeReplacing_data()
{
    QTest::addColumn<bool>("toldFirst");
    QTest::addColumn<QString>("asked");

    // Told of the change already: the question about it, however slow the check.
    QTest::newRow("told of the change first") << true << QStringLiteral("изменён другой программой");
    // Not yet told: that the file could not be compared in time.
    QTest::newRow("changed unseen") << false << QStringLiteral("не удалось вовремя сравнить");
}

void TestDocumentSave::aSlowCheckStillAsksBeforeReplacing()
{
    QFETCH(bool, toldFirst);
    QFETCH(QString, asked);

    const QString file = path(QStringLiteral("slow.txt"));
    QVERIFY(writeFile(file, original));
    TChildForm *document = open(file);
    QVERIFY(document);
    QTest::keyClicks(document->Memo1, QStringLiteral("mine "));
    const QByteArray theirs = "their work\r\n";
    if (toldFirst) {
        // Told in the window's bar, and kept.
        QVERIFY(writeInPlace(file, theirs));
        QTRY_VERIFY(NoticeBars::fileNotice(document));
        QVERIFY(NoticeBars::click(NoticeBars::fileNotice(document), QStringLiteral("Оставить как есть")));
        QTRY_VERIFY(document->Watch->Idle());
    }

    // Slow, not dead: it answers, but only after the check's bound.
    DeadMount slow;
    MessageBoxAnswerer answerer({MessageBoxAnswerer::click(QMessageBox::No)});
    if (!toldFirst)
        QVERIFY(writeInPlace(file, theirs));
    QVERIFY(!document->Watch->SaveToFile(file));
    QCOMPARE(answerer.seen().size(), 1);
    QVERIFY2(answerer.seen().first().text.contains(asked), qPrintable(answerer.seen().first().text));
    QVERIFY(answerer.seen().first().text.contains(QStringLiteral("Заменить его")));
    QCOMPARE(contentOf(file), theirs);
    QCOMPARE(document->Memo1->Tag, 1);
    slow.Release();
    if (!toldFirst) {
        // Once the file system answers, the change is found and asked about as any other, in the bar.
        QTRY_VERIFY(NoticeBars::fileNotice(document));
        QVERIFY(NoticeBars::fileNotice(document)->Text().contains(QStringLiteral("Прочитать его заново")));
    }
    QTRY_VERIFY(document->Watch->Idle());
}

void TestDocumentSave::theEndWaitsForTheSaveAndThenComes()
{
    const QString file = path(QStringLiteral("at the end.txt"));
    QVERIFY(writeFile(file, original));
    TChildForm *document = open(file);
    QVERIFY(document);
    QTest::keyClicks(document->Memo1, QStringLiteral("mine "));

    DeadMount dead;
    // Comparisons held too, as on a mount gone away.
    MainForm->BringToFront(new TChildForm(MainForm));
    MainForm->BringToFront(document);
    QTRY_VERIFY(dead.stalled() >= 1);

    // Выход while the save's box is up: nothing closes until the save is called off.
    bool closeTried = false;
    bool openWhileSaving = false;
    QTimer exitWhileUp;
    connect(&exitWhileUp, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
        if (!box || closeTried)
            return;
        closeTried = true;
        MainForm->N8Click(nullptr);
        QCoreApplication::processEvents();
        openWhileSaving = MainForm->isVisible() && !Application.Terminated;
    });
    exitWhileUp.start(10);
    MessageBoxAnswerer answers({MessageBoxAnswerer::click(QMessageBox::Yes), MessageBoxAnswerer::click(QMessageBox::No)});
    ProgressBoxWatcher box(true);
    QVERIFY(!document->Watch->SaveToFile(file));
    QVERIFY(closeTried);
    QVERIFY(openWhileSaving);

    // Called off: the close goes on, asks about the changed text (No), and the program ends,
    // whatever the comparisons and the write are stuck in.
    QElapsedTimer ending;
    ending.start();
    QTRY_VERIFY_WITH_TIMEOUT(Application.Terminated, 5000);
    QCOMPARE(answers.seen().size(), 2);
    QVERIFY(answers.seen().at(1).text.contains(QStringLiteral("сохранить изменения")));
    ProgramFixture::stop();
    QVERIFY2(ending.elapsed() < 3000, qPrintable(QString::number(ending.elapsed())));
    QCOMPARE(contentOf(file), original);
    QVERIFY(ProgramFixture::start());
}

void TestDocumentSave::aSaveThatEndsQuicklyShowsNoBox()
{
    const QString file = path(QStringLiteral("quick.txt"));
    QVERIFY(writeFile(file, original));
    TChildForm *document = open(file);
    QVERIFY(document);
    QTest::keyClicks(document->Memo1, QStringLiteral("mine "));
    {
        ProgressBoxWatcher box(false);
        MessageBoxAnswerer none({{QMessageBox::NoButton, MessageBoxAnswerer::Escape}});
        QVERIFY(document->Watch->SaveToFile(file));
        QCOMPARE(contentOf(file), document->Memo1->Lines.Text());
        QVERIFY(!box.seen());
        QCOMPARE(none.seen().size(), 0);
    }
    // Known by the bytes it wrote: a write of the same size by another program is seen.
    QByteArray same = document->Memo1->Lines.Text();
    same[0] = same[0] == 'x' ? 'y' : 'x';
    QVERIFY(writeInPlace(file, same));
    QTRY_VERIFY(NoticeBars::fileNotice(document));
}

void TestDocumentSave::saveAsOntoTheWatchedFileByAnotherPathAsks_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("a symbolic link to its folder") << QStringLiteral("folder link");
    QTest::newRow("a hard link to it") << QStringLiteral("hard link");
    QTest::newRow("a symbolic link to it") << QStringLiteral("file link");
}

void TestDocumentSave::saveAsOntoTheWatchedFileByAnotherPathAsks()
{
    QFETCH(QString, how);

    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("real")));
    const QString file = path(QStringLiteral("real/theirs.txt"));
    QVERIFY(writeFile(file, original));
    QString other;
    if (how == QStringLiteral("folder link")) {
        QVERIFY(QFile::link(path(QStringLiteral("real")), path(QStringLiteral("linked"))));
        other = path(QStringLiteral("linked/theirs.txt"));
    } else if (how == QStringLiteral("hard link")) {
        other = path(QStringLiteral("hard.txt"));
        QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()) == 0);
    } else {
        other = path(QStringLiteral("link.txt"));
        QVERIFY(QFile::link(file, other));
    }
    TChildForm *document = open(file);
    QVERIFY(document);
    QTest::keyClicks(document->Memo1, QStringLiteral("mine "));
    const QByteArray mine = document->Memo1->Lines.Text();

    // Another program's work, then Save As onto the same file by the other path, before any notification.
    const QByteArray theirs = "their work\r\n";
    QVERIFY(writeInPlace(file, theirs));
    {
        MessageBoxAnswerer no({MessageBoxAnswerer::click(QMessageBox::No)});
        QVERIFY(!document->Watch->SaveToFile(other));
        QCOMPARE(no.seen().size(), 1);
        QVERIFY2(no.seen().first().text.contains(QStringLiteral("изменён другой программой")),
                 qPrintable(no.seen().first().text));
        QCOMPARE(contentOf(file), theirs);
    }
    // Yes replaces it, through that path; the window watches it from then on.
    MessageBoxAnswerer yes({MessageBoxAnswerer::click(QMessageBox::Yes)});
    QVERIFY(document->Watch->SaveToFile(other));
    QCOMPARE(yes.seen().size(), 1);
    QCOMPARE(contentOf(file), mine);
    QCOMPARE(contentOf(other), mine);
    // A file elsewhere is not the watched one: nothing is asked.
    MessageBoxAnswerer none({{QMessageBox::NoButton, MessageBoxAnswerer::Escape}});
    QVERIFY(document->Watch->SaveToFile(path(QStringLiteral("elsewhere.txt"))));
    QCOMPARE(none.seen().size(), 0);
}

void TestDocumentSave::aComparisonWithoutAThreadIsTriedAgain()
{
    const QString file = path(QStringLiteral("no threads.txt"));
    QVERIFY(writeFile(file, original));
    TChildForm *document = open(file);
    QVERIFY(document);

    // No thread to be had for the next comparisons (a limit on processes):
    // no error report, and the window is compared once one can be had.
    MessageBoxAnswerer none({{QMessageBox::NoButton, MessageBoxAnswerer::Escape}});
    BackgroundJobs::RefuseNext(3);
    QVERIFY(writeInPlace(file, "theirs\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(NoticeBars::fileNotice(document), 10000);
    NoticeBar *bar = NoticeBars::fileNotice(document);
    QVERIFY2(bar->Text().contains(QStringLiteral("Прочитать его заново")), qPrintable(bar->Text()));
    QVERIFY(NoticeBars::click(bar, QStringLiteral("Прочитать заново")));
    QCOMPARE(document->Memo1->Lines.Text(), QByteArray("theirs\r\n"));
    QCOMPARE(none.seen().size(), 0);
    BackgroundJobs::RefuseNext(0);
}

QTEST_MAIN(TestDocumentSave)
#include "tst_documentsave.moc"
