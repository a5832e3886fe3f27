// Opening files the way desktop users do: named on the command line (as a
// file manager's "Open With" starts the program) and dropped on the frame.

#include "About/About.h"
#include "ChildUnit/ChildUnit.h"
#include "MainUnit/MainUnit.h"
#include "platform/widgets/ToolBar.h"
#include "app/Program.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Memo.h"
#include "support/FileFixtures.h"
#include "support/MessageBoxAnswerer.h"
#include "support/ProgramFixture.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>
#include <memory>

namespace {

// Holds a CR LF line end, so a comparison of bytes also shows whether opening a file changes its
// line ends.
const QByteArray TextOfA("first\r\nfile");
const QByteArray TextOfB("second");

/** One document window as the test sees it. */
struct Document
{
    QString caption;
    QByteArray text;
    // Taken from the memo: 0 for a document just created or opened, 1 once dropped text has been
    // inserted.
    int tag = 0;

    // Lets QCOMPARE compare whole lists of documents; a difference in caption, text or tag makes
    // two unequal.
    bool operator==(const Document &other) const
    {
        return caption == other.caption && text == other.text && tag == other.tag;
    }
};

// Copies the values out, so the list stays valid after the windows are gone. Creation order does
// not depend on which window is active, which lets a test write down the expected list in advance.
QList<Document> documents()
{
    QList<Document> seen;
    for (TChildForm *document : MainForm->MDIChildrenInCreationOrder())
        seen.append({document->Caption(), document->Memo1->Lines.Text(), document->Memo1->Tag});
    return seen;
}

// Picks out the error reports by object name. Other boxes are left out here but remain in
// boxes.seen(), so a test that wants no further box has to check that list too.
QStringList reportTexts(const MessageBoxAnswerer &boxes)
{
    QStringList texts;
    for (const MessageBoxAnswerer::Seen &box : boxes.seen()) {
        if (box.objectName == QLatin1String("ErrorReport"))
            texts.append(box.text);
    }
    return texts;
}

/** The widget a drop at a point of the main window reaches, as Qt finds it. */
QWidget *dropTargetAt(const QPoint &inFrame)
{
    // childAt() gives the innermost widget at the point, which often takes no drops itself. The
    // search climbs through its parents to one that does and stops at a window. Where no child
    // lies under the point the result is null, and the main window is the target.
    QWidget *widget = MainForm->childAt(inFrame);
    while (widget && !widget->isWindow() && !widget->acceptDrops())
        widget = widget->parentWidget();
    return widget ? widget : MainForm;
}

/** Drags data over a point of the main window and drops it there; the drop's action, or IgnoreAction. */
Qt::DropAction dropAt(const QPoint &inFrame, QMimeData *data)
{
    QWidget *target = dropTargetAt(inFrame);
    // The events carry positions in the target's own coordinates, while callers give points in
    // those of the main window.
    const QPoint at = target->mapFrom(MainForm, inFrame);
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, offered, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A target that refuses the enter event gets no move or drop, as in a real drag.
    if (!enter.isAccepted())
        return Qt::IgnoreAction;
    QDragMoveEvent move(at, offered, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(at, offered, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // The drop action is read after the target has handled the event, so it is the target's choice
    // among the three offered. The data still belongs to the caller.
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

} // namespace

Q_DECLARE_METATYPE(Document)

class TestFileOpening : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void startsWithTwoFiles();
    void startsWithoutArgumentsAsBefore();
    void namesOnTheCommandLine_data();
    void namesOnTheCommandLine();
    void droppedFilesOpen_data();
    void droppedFilesOpen();
    void droppedTextIsInserted();

private:
    // Absolute, because captions and reports show full paths even when the file was named relative
    // to the working folder.
    QString path(const QString &name) const { return QDir(dir_->path()).absoluteFilePath(name); }

    std::unique_ptr<QTemporaryDir> dir_;
    QString workingFolder_;
};

void TestFileOpening::init()
{
    // A new folder for every row, so files from one row cannot affect another. Assigning it also
    // deletes the previous folder, which cleanup() has by then left as the working folder.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(FileFixtures::writeFile(path(QStringLiteral("a.txt")), TextOfA));
    QVERIFY(FileFixtures::writeFile(path(QStringLiteral("b.txt")), TextOfB));
    // The space and the "#" have to be escaped in a URL, and the colon in the next name makes it
    // look like one.
    QVERIFY(FileFixtures::writeFile(path(QStringLiteral("with space #1.txt")), TextOfB));
    QVERIFY(FileFixtures::writeFile(path(QStringLiteral("a:b.txt")), TextOfB));
    // Relative names are taken from the working folder.
    workingFolder_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_->path()));
}

void TestFileOpening::cleanup()
{
    // Leaves the temporary folder before it is deleted, which happens at the next init() or with
    // the test object.
    QDir::setCurrent(workingFolder_);
    ProgramFixture::stop();
}

void TestFileOpening::startsWithTwoFiles()
{
    // As main() runs: start-up, then the loop, in which the files open.
    Program::Initialize();
    Program::CreateForms();
    // One OK is prepared, for the report on the missing file. It has to be ready before Run(),
    // which does not return until the loop ends.
    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Ok)});
    QList<Document> seen;
    // Ends the loop once the files have been opened and the report answered.
    const QDeadlineTimer deadline(30000);
    std::function<void()> endWhenOpened = [&] {
        // Three windows are expected: the untitled one from start-up, the one for a.txt and an
        // untitled one for the missing file. The count alone is not enough, since the report may
        // still be up when the third window exists.
        const bool opened = MainForm->MDIChildCount() == 3 && boxes.done() && !QApplication::activeModalWidget();
        if (!opened && !deadline.hasExpired()) {
            // Queues itself again instead of waiting here, so the loop can go on opening files and
            // handling the box between two checks. After 30 seconds it stops asking and ends the
            // loop anyway; the comparisons then fail, but the test does not hang.
            QMetaObject::invokeMethod(qApp, endWhenOpened, Qt::QueuedConnection);
            return;
        }
        seen = documents();
        Application.Terminate();
    };
    // Queued before Run(), since nothing here gets control again until the loop has ended. The
    // function captures local variables by reference, which is sound because Run() returns before
    // they go out of scope.
    QMetaObject::invokeMethod(qApp, endWhenOpened, Qt::QueuedConnection);
    // The first argument is the program's own name and is not opened; relative names are completed
    // from the working folder set in init().
    Program::Run({QStringLiteral("quillora"), QStringLiteral("a.txt"), QStringLiteral("missing.txt")});

    QCOMPARE(seen,
             (QList<Document>{{UntitledCaption, {}, 0}, {path(QStringLiteral("a.txt")), TextOfA, 0},
                              {UntitledCaption, {}, 0}}));
    QCOMPARE(reportTexts(boxes),
             QStringList{QStringLiteral("Cannot open file \"%1\". No such file or directory.")
                             .arg(path(QStringLiteral("missing.txt")))});
    // Counts boxes of any kind, so an extra question or message fails the test even though
    // reportTexts() would skip it.
    QCOMPARE(boxes.seen().size(), 1);
    // The last one is the current document and the active window.
    const QList<TChildForm *> windows = MainForm->MDIChildrenInCreationOrder();
    QCOMPARE(ChildForm.data(), windows.last());
    QCOMPARE(MainForm->ActiveMDIChild(), windows.last());
    QVERIFY(AboutBox && !AboutBox->isVisible());
}

void TestFileOpening::startsWithoutArgumentsAsBefore()
{
    QVERIFY(Program::FilesToOpen({QStringLiteral("quillora")}).isEmpty());
    QVERIFY(ProgramFixture::start());
    // No answers are prepared because no box is expected; the last check confirms that none came.
    MessageBoxAnswerer boxes({});
    // Kept to show that the same window is still current afterwards, not a new untitled one that
    // would look alike in the list.
    TChildForm *startUp = ChildForm;
    Program::OpenCommandLineFiles({QStringLiteral("quillora")});
    ProgramFixture::settle();

    QCOMPARE(documents(), (QList<Document>{{UntitledCaption, {}, 0}}));
    QCOMPARE(ChildForm.data(), startUp);
    QCOMPARE(MainForm->ActiveMDIChild(), startUp);
    QVERIFY(AboutBox && !AboutBox->isVisible());
    QVERIFY(boxes.seen().isEmpty());
}

void TestFileOpening::namesOnTheCommandLine_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("opens");
    QTest::addColumn<QString>("report");

    // The data function runs once, before init() makes the row's folder, so the real path is not
    // known yet. "%DIR%" marks its place and is replaced in the test.
    const auto here = [](const char *name) { return QStringLiteral("%DIR%/") + QString::fromUtf8(name); };
    QTest::newRow("relative name") << "a.txt" << here("a.txt") << "";
    QTest::newRow("relative with dots") << "./sub/../a.txt" << here("a.txt") << "";
    QTest::newRow("full path") << here("b.txt") << here("b.txt") << "";
    // Read strictly as a URL, this would have the scheme "a". It has to open as a file of that
    // name.
    QTest::newRow("colon in a plain name") << "a:b.txt" << here("a:b.txt") << "";
    QTest::newRow("file URL") << "file://%DIR%/a.txt" << here("a.txt") << "";
    QTest::newRow("relative file URL") << "file:a.txt" << here("a.txt") << "";
    QTest::newRow("file URL of localhost") << "file://localhost%DIR%/a.txt" << here("a.txt") << "";
    // "%20" stands for the space and "%23" for the "#", which unescaped would begin the URL's
    // fragment and cut the name short.
    QTest::newRow("file URL, escaped characters") << "file://%DIR%/with%20space%20%231.txt"
                                                  << here("with space #1.txt") << "";
    QTest::newRow("missing file")
        << "missing.txt" << QString() << "Cannot open file \"%DIR%/missing.txt\". No such file or directory.";
    QTest::newRow("web URL") << "https://example.com/a.txt" << QString()
                             << "Cannot open \"https://example.com/a.txt\". Only local files can be opened.";
    // The host is neither empty nor localhost, so the file is not looked for on this machine,
    // although the scheme is "file".
    QTest::newRow("file URL of another machine")
        << "file://elsewhere/a.txt" << QString() << "Cannot open \"file://elsewhere/a.txt\". Only local files can be opened.";
}

void TestFileOpening::namesOnTheCommandLine()
{
    QFETCH(QString, argument);
    QFETCH(QString, opens);
    QFETCH(QString, report);
    const QString dir = dir_->path();
    argument.replace(QStringLiteral("%DIR%"), dir);
    opens.replace(QStringLiteral("%DIR%"), dir);
    report.replace(QStringLiteral("%DIR%"), dir);

    QVERIFY(ProgramFixture::start());
    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Ok)});
    // A file after the one tried still opens.
    Program::OpenCommandLineFiles({QStringLiteral("quillora"), argument, QStringLiteral("b.txt")});

    QList<Document> expected{{UntitledCaption, {}, 0}};
    if (!opens.isEmpty())
        expected.append({opens, FileFixtures::contentOf(opens), 0});
    else if (argument.startsWith(QLatin1String("missing")))
        expected.append({UntitledCaption, {}, 0});
    expected.append({path(QStringLiteral("b.txt")), TextOfB, 0});
    QCOMPARE(documents(), expected);
    // The report is expected exactly as built from the row, and an empty "report" column means no
    // report at all.
    QCOMPARE(reportTexts(boxes), report.isEmpty() ? QStringList() : QStringList{report});
    QCOMPARE(MainForm->ActiveMDIChild(), MainForm->MDIChildrenInCreationOrder().last());
}

void TestFileOpening::droppedFilesOpen_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("files");

    QTest::newRow("on the toolbar, two files") << "toolbar" << QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")};
    QTest::newRow("on the document area") << "area" << QStringList{QStringLiteral("b.txt")};
    QTest::newRow("on a document's text, one missing") << "text" << QStringList{QStringLiteral("missing.txt"), QStringLiteral("a.txt")};
    QTest::newRow("on a document's title bar") << "title" << QStringList{QStringLiteral("a.txt")};
}

void TestFileOpening::droppedFilesOpen()
{
    QFETCH(QString, where);
    QFETCH(QStringList, files);

    QVERIFY(ProgramFixture::start());
    TChildForm *startUp = ChildForm;
    QPoint point;
    // The points are worked out from the live widgets, so they follow the actual layout, and are
    // then mapped to the main window, as dropAt() expects.
    if (where == QLatin1String("toolbar"))
        point = MainForm->ToolBar1->mapTo(MainForm, MainForm->ToolBar1->rect().center() + QPoint(200, 0));
    else if (where == QLatin1String("area"))
        point = MainForm->DocumentArea->mapTo(MainForm, MainForm->DocumentArea->rect().bottomRight() - QPoint(10, 10));
    else if (where == QLatin1String("text"))
        point = startUp->Memo1->mapTo(MainForm, startUp->Memo1->rect().center());
    else
        point = startUp->mapTo(MainForm, QPoint(startUp->width() / 2, 5));
    if (where == QLatin1String("area") || where == QLatin1String("toolbar")) {
        QWidget *target = dropTargetAt(point);
        // Guards the two rows that aim beside the documents: if the start-up window covered the
        // point, they would pass while testing a drop on a document instead.
        QVERIFY(target != startUp && !startUp->isAncestorOf(target));
    }

    // As a file manager offers them: the files' URLs, and their paths as text.
    auto *data = new QMimeData;
    QList<QUrl> urls;
    QStringList paths;
    for (const QString &file : files) {
        // fromLocalFile() escapes the path where needed, so the names need no care here.
        urls.append(QUrl::fromLocalFile(path(file)));
        paths.append(path(file));
    }
    data->setUrls(urls);
    data->setText(paths.join(QLatin1Char('\n')));
    // Neither the events nor dropAt() take over the data, so it is freed here at the end of the
    // test, well after the drop.
    std::unique_ptr<QMimeData> owned(data);

    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Ok)});
    // Copied, never moved: the file manager must leave the files where they are.
    QCOMPARE(dropAt(point, data), Qt::CopyAction);

    QList<Document> expected{{UntitledCaption, {}, 0}};
    QStringList reports;
    // The expected windows follow the order of the dropped files. For missing.txt and a.txt the
    // list is the start-up window, an untitled one with a report, and then a.txt.
    for (const QString &file : files) {
        if (QFileInfo::exists(path(file))) {
            expected.append({path(file), FileFixtures::contentOf(path(file)), 0});
        } else {
            expected.append({UntitledCaption, {}, 0});
            reports.append(QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(path(file)));
        }
    }
    // Retries, since the files may open only after the drop event has returned and the event loop
    // has run.
    QTRY_COMPARE(documents(), expected);
    QCOMPARE(reportTexts(boxes), reports);
    QCOMPARE(ChildForm.data(), MainForm->MDIChildrenInCreationOrder().last());
    QCOMPARE(MainForm->ActiveMDIChild(), MainForm->MDIChildrenInCreationOrder().last());
    // The names did not go into the text they were dropped on.
    QCOMPARE(startUp->Memo1->Lines.Text(), QByteArray());
}

void TestFileOpening::droppedTextIsInserted()
{
    QVERIFY(ProgramFixture::start());
    TChildForm *startUp = ChildForm;
    auto data = std::make_unique<QMimeData>();
    // Holds text and no URLs, so this drop must end up in the memo and not open anything.
    data->setText(QStringLiteral("dropped"));

    QVERIFY(dropAt(startUp->Memo1->mapTo(MainForm, startUp->Memo1->rect().center()), data.get())
            != Qt::IgnoreAction);
    ProgramFixture::settle();
    QCOMPARE(startUp->Memo1->Lines.Text(), QByteArray("dropped"));
    // The inserted text counts as a change to the document, unlike text loaded from a file, which
    // leaves the tag at 0.
    QCOMPARE(startUp->Memo1->Tag, 1);
    QCOMPARE(MainForm->MDIChildCount(), 1);

    // Text dropped on the frame beside the documents goes nowhere.
    QCOMPARE(dropAt(MainForm->ToolBar1->mapTo(MainForm, MainForm->ToolBar1->rect().center() + QPoint(200, 0)),
                    data.get()),
             Qt::IgnoreAction);
    // The refused drop must not have opened a window; the start-up document is still the only one.
    QCOMPARE(MainForm->MDIChildCount(), 1);
}

QTEST_MAIN(TestFileOpening)
#include "tst_fileopening.moc"
