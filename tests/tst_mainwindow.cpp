// The main window: start-up, its frame, and the close sequence.

#include "ChildUnit/ChildUnit.h"
#include "MainUnit/MainUnit.h"
#include "platform/core/settings/SettingsLocation.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/ToolBar.h"
#include "support/MessageBoxAnswerer.h"
#include "support/ProgramFixture.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTest>

#include <algorithm>

namespace {

// In the test program's own settings folder, never the user's: the tests delete it.
QString settingsPath()
{
    // init() checks that the program resolves options.ini to this same path before anything is
    // removed.
    return TestEnvironment::settingsFolder() + QStringLiteral("/options.ini");
}

// Relies on the new window becoming the active one at once, so that ActiveMDIChild() returns it.
// Setting the text is enough to make the document count as changed: the close tests below are
// asked about it and find its Tag at 1. The tests pass plain ASCII, which toLatin1() carries over
// unaltered.
TChildForm *newChangedDocument(const QString &text)
{
    MainForm->N2Click(nullptr);
    TChildForm *document = MainForm->ActiveMDIChild();
    document->Memo1->Lines.SetText(text.toLatin1());
    return document;
}

// Changes a document through a key event instead of SetText(), which suits the start-up document,
// whose text the tests have not set.
void change(TChildForm *document)
{
    QTest::keyClicks(document->Memo1, QStringLiteral("x"));
}

} // namespace

// Each test gets a freshly started program from init() and loses it in cleanup(), so window order,
// changed documents and Application.Terminated do not leak from one test to the next.
class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    // Qt Test runs this after a failed test as well. noForEveryDocumentEndsWithoutSaving() has
    // already called stop() by then, so stop() has to bear a second call.
    void cleanup() { ProgramFixture::stop(); }

    void startsAsDesigned();
    void documentAreaHasASunkenEdge_data();
    void documentAreaHasASunkenEdge();
    void startupDocumentIsTheCurrentDocument();
    void newDocumentsCascadeInsideTheArea();
    void askingOrderIsMostRecentlyFocusedFirst();
    void neverFocusedWindowsFollowInCreationOrder();
    void closeWithNothingChangedEnds();
    void cancelAtTheSecondQuestionStopsEverything();
    void noForEveryDocumentEndsWithoutSaving();
    void exitCommandIsTheCloseBox();
    void closingEveryDocumentLeavesTheFrame();
    void helpDoesNothing();
    void endOfSessionEndsWithoutStoringBounds();
};

// The order matters. The path check comes first, because a failure there leaves init() before the
// file is removed and skips the test. The removal precedes the start, so the program finds no
// stored bounds and opens with the designed ones, which startsAsDesigned() expects.
void TestMainWindow::init()
{
    QCOMPARE(SettingsLocation::pathOf(QStringLiteral("options.ini")), settingsPath());
    QFile::remove(settingsPath());
    QVERIFY(ProgramFixture::start());
}

void TestMainWindow::startsAsDesigned()
{
    QCOMPARE(MainForm->windowTitle(), QStringLiteral("QUILLORA"));
    QCOMPARE(MainForm->Left(), 110);
    QCOMPARE(MainForm->Top(), 121);
    QCOMPARE(MainForm->Width(), 890);
    QCOMPARE(MainForm->Height(), 580);
    // The same four numbers as above, now against Qt's frame rectangle: Left, Top, Width and
    // Height include the title bar and borders, not just the client area.
    QCOMPARE(MainForm->frameGeometry(), QRect(110, 121, 890, 580));
    // The client area holds the toolbar along the top and the document area below it.
    QCOMPARE(MainForm->DocumentArea->parentWidget(), MainForm->centralWidget());
    // With a toolbar 30 pixels high and a central widget of 880 by 520, for example, the area
    // would have to be at (0, 30) and measure 880 by 490, leaving no gap and no overlap.
    QCOMPARE(MainForm->DocumentArea->geometry(),
             QRect(0, MainForm->ToolBar1->height(), MainForm->centralWidget()->width(),
                   MainForm->centralWidget()->height() - MainForm->ToolBar1->height()));
    QCOMPARE(MainForm->DocumentArea->frameShadow(), QFrame::Sunken);
    QCOMPARE(MainForm->DocumentArea->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(MainForm->DocumentArea->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(Application.Title, QStringLiteral("QUILLORA"));
    QCOMPARE(Application.HelpFile, QStringLiteral("help.doc"));
    // Qt must not quit on its own when the last window closes. The tests read the end of the
    // program from Application.Terminated.
    QVERIFY(!QApplication::quitOnLastWindowClosed());
}

void TestMainWindow::documentAreaHasASunkenEdge_data()
{
    QTest::addColumn<Qt::Edge>("side");
    QTest::addColumn<QPalette::ColorRole>("outer");
    QTest::addColumn<QPalette::ColorRole>("inner");

    // Two pixels: shaded dark above and on the left, lit below and on the right.
    QTest::newRow("top") << Qt::TopEdge << QPalette::Dark << QPalette::Shadow;
    QTest::newRow("left") << Qt::LeftEdge << QPalette::Dark << QPalette::Shadow;
    QTest::newRow("bottom") << Qt::BottomEdge << QPalette::Light << QPalette::Midlight;
    QTest::newRow("right") << Qt::RightEdge << QPalette::Light << QPalette::Midlight;
}

// Grabs the whole area as an image and compares two neighbouring pixels on one side with the
// palette. The inner pixel is the outer one moved by one step towards the middle.
void TestMainWindow::documentAreaHasASunkenEdge()
{
    QFETCH(Qt::Edge, side);
    QFETCH(QPalette::ColorRole, outer);
    QFETCH(QPalette::ColorRole, inner);

    QMdiArea *area = MainForm->DocumentArea;
    // The two samples per side cover the frame exactly only while it is two pixels wide, so this
    // is checked before looking at colours.
    QCOMPARE(area->frameWidth(), 2);
    const QImage image = area->grab().toImage();
    const QPalette palette = area->palette();
    const int w = image.width();
    const int h = image.height();
    // Halfway along the side, clear of the start-up document and the corners.
    QPoint outerPixel;
    // The step points inwards. At the bottom, the outer pixel (w - 10, h - 1) plus (0, -1) gives
    // (w - 10, h - 2), the inner row of the frame. Every sample keeps ten pixels from the far
    // corner.
    QPoint step;
    switch (side) {
    case Qt::TopEdge: outerPixel = QPoint(w - 10, 0); step = QPoint(0, 1); break;
    case Qt::LeftEdge: outerPixel = QPoint(0, h - 10); step = QPoint(1, 0); break;
    case Qt::BottomEdge: outerPixel = QPoint(w - 10, h - 1); step = QPoint(0, -1); break;
    case Qt::RightEdge: outerPixel = QPoint(w - 1, h - 10); step = QPoint(-1, 0); break;
    }
    // name() gives the colour as #rrggbb, so alpha and the way a colour was specified play no part
    // in the comparison.
    QCOMPARE(QColor(image.pixel(outerPixel)).name(), palette.color(outer).name());
    QCOMPARE(QColor(image.pixel(outerPixel + step)).name(), palette.color(inner).name());
}

void TestMainWindow::startupDocumentIsTheCurrentDocument()
{
    QCOMPARE(MainForm->MDIChildCount(), 1);
    QVERIFY(ChildForm);
    QCOMPARE(MainForm->ActiveMDIChild(), ChildForm.data());
    QVERIFY(ChildForm->isVisible());
    QVERIFY(MainForm->DocumentArea->viewport()->rect().contains(ChildForm->geometry()));

    // New does not move the current document.
    TChildForm *startup = ChildForm;
    // Afterwards two notions part: ActiveMDIChild() follows the new window, while ChildForm goes
    // on naming the start-up document.
    MainForm->N2Click(nullptr);
    QCOMPARE(MainForm->MDIChildCount(), 2);
    QVERIFY(MainForm->ActiveMDIChild() != startup);
    QCOMPARE(ChildForm.data(), startup);
}

void TestMainWindow::newDocumentsCascadeInsideTheArea()
{
    const QRect area = MainForm->DocumentArea->viewport()->rect();
    MainForm->N2Click(nullptr);
    QRect previous = MainForm->ActiveMDIChild()->geometry();
    // Integer arithmetic, multiplied before it is divided: an area 886 wide gives 2658 / 4 = 664.
    // Dividing first would give 663, so the order of the operations must match the program's.
    QCOMPARE(previous.size(), QSize(area.width() * 3 / 4, area.height() * 3 / 4));
    // Each window leaves only a quarter of the area free in either direction, so steps that kept
    // growing could run out of room. Twelve more windows probe that. A place may be used again
    // later; just two windows in a row must differ.
    for (int i = 0; i < 12; ++i) {
        MainForm->N2Click(nullptr);
        const QRect placed = MainForm->ActiveMDIChild()->geometry();
        QVERIFY2(area.contains(placed), qPrintable(QStringLiteral("window %1 outside the area").arg(i)));
        QVERIFY(placed.topLeft() != previous.topLeft());
        QCOMPARE(placed.size(), previous.size());
        previous = placed;
    }
}

void TestMainWindow::askingOrderIsMostRecentlyFocusedFirst()
{
    TChildForm *a = ChildForm;
    TChildForm *b = newChangedDocument(QStringLiteral("b"));
    TChildForm *c = newChangedDocument(QStringLiteral("c"));
    // Creating a window brings it to the front of the order, so the two new ones stand before the
    // start-up document, the later one first.
    QCOMPARE(MainForm->MDIChildren(), (QList<TChildForm *>{c, b, a}));

    MainForm->BringToFront(b);
    // Retried, since the focus change may reach the list only once events have been processed.
    QTRY_COMPARE(MainForm->MDIChildren(), (QList<TChildForm *>{b, c, a}));

    // A click into a window's text area focuses it as well.
    QTest::mouseClick(a->Memo1, Qt::LeftButton);
    QTRY_COMPARE(MainForm->MDIChildren(), (QList<TChildForm *>{a, b, c}));
}

// Exercises FocusOrder by itself, with bare subwindows that belong to no area. Focusing moves a
// window to the front, and the others keep their relative order: a, b, c becomes c, a, b after c,
// and a, c, b after a.
void TestMainWindow::neverFocusedWindowsFollowInCreationOrder()
{
    FocusOrder order;
    auto *a = new QMdiSubWindow;
    auto *b = new QMdiSubWindow;
    auto *c = new QMdiSubWindow;
    order.Add(a);
    order.Add(b);
    order.Add(c);
    QCOMPARE(order.Windows(), (QList<QMdiSubWindow *>{a, b, c}));
    order.Focused(c);
    QCOMPARE(order.Windows(), (QList<QMdiSubWindow *>{c, a, b}));
    order.Focused(a);
    QCOMPARE(order.Windows(), (QList<QMdiSubWindow *>{a, c, b}));
    // The test deletes the window without telling the list, which has to drop it by itself and not
    // keep a dangling pointer.
    delete c;
    QCOMPARE(order.Windows(), (QList<QMdiSubWindow *>{a, b}));
    delete a;
    delete b;
    QVERIFY(order.Windows().isEmpty());
}

void TestMainWindow::closeWithNothingChangedEnds()
{
    MainForm->N2Click(nullptr);
    // No question is expected. Should one appear, the Cancel held ready would answer it and keep
    // the window open, so the checks below would fail.
    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Cancel)});
    MainForm->close();
    QVERIFY(boxes.seen().isEmpty());
    QVERIFY(Application.Terminated);
    QVERIFY(!MainForm->isVisible());
    QVERIFY(QFile::exists(settingsPath()));
}

// The window in front is asked about first and gets No, the next one gets Cancel. The third answer
// must remain unused, hence two boxes seen. The unchanged document raises no question.
void TestMainWindow::cancelAtTheSecondQuestionStopsEverything()
{
    TChildForm *unchanged = ChildForm;
    TChildForm *first = newChangedDocument(QStringLiteral("first"));
    TChildForm *second = newChangedDocument(QStringLiteral("second"));
    MainForm->BringToFront(first);
    QTRY_COMPARE(MainForm->MDIChildren().first(), first);

    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::No),
                              MessageBoxAnswerer::click(QMessageBox::Cancel),
                              MessageBoxAnswerer::click(QMessageBox::No)});
    MainForm->close();
    ProgramFixture::settle();

    QCOMPARE(boxes.seen().size(), 2);
    QVERIFY(!Application.Terminated);
    QVERIFY(MainForm->isVisible());
    // The cancelled close leaves all three windows in their order. Both Tags still read 1, so the
    // No given for the first document has not marked it as unchanged, and no settings file has
    // been written.
    QCOMPARE(MainForm->MDIChildren(), (QList<TChildForm *>{first, second, unchanged}));
    QCOMPARE(first->Memo1->Tag, 1);
    QCOMPARE(second->Memo1->Tag, 1);
    QVERIFY(!QFile::exists(settingsPath()));

    // A later close asks again from the first window.
    MessageBoxAnswerer again({MessageBoxAnswerer::click(QMessageBox::Cancel)});
    // One box with one Cancel: the earlier No is not remembered, otherwise the question about the
    // first document would be missing.
    MainForm->close();
    QCOMPARE(again.seen().size(), 1);
    QVERIFY(!Application.Terminated);
}

void TestMainWindow::noForEveryDocumentEndsWithoutSaving()
{
    change(ChildForm);
    newChangedDocument(QStringLiteral("two"));
    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::No),
                              MessageBoxAnswerer::click(QMessageBox::No)});
    MainForm->close();
    QCOMPARE(boxes.seen().size(), 2);
    QVERIFY(Application.Terminated);
    QVERIFY(QFile::exists(settingsPath()));
    // The end destroys the windows without asking again.
    MessageBoxAnswerer none({MessageBoxAnswerer::click(QMessageBox::Cancel)});
    // Stopped inside the test, while the answerer is still watching. Left to cleanup(), the
    // destruction would come after that object is gone and a stray question would go unnoticed.
    ProgramFixture::stop();
    QVERIFY(none.seen().isEmpty());
}

void TestMainWindow::exitCommandIsTheCloseBox()
{
    change(ChildForm);
    {
        // The inner blocks end the first answerer before the second is set up, so each trigger
        // meets just the answer meant for it.
        MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Cancel)});
        MainForm->N8->trigger();
        QCOMPARE(boxes.seen().size(), 1);
        QVERIFY(!Application.Terminated);
        QVERIFY(MainForm->isVisible());
    }
    {
        MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::No)});
        MainForm->N8->trigger();
        QCOMPARE(boxes.seen().size(), 1);
        QVERIFY(Application.Terminated);
    }
}

void TestMainWindow::closingEveryDocumentLeavesTheFrame()
{
    MainForm->N2Click(nullptr);
    MainForm->N2Click(nullptr);
    for (TChildForm *document : MainForm->MDIChildren())
        QVERIFY(document->Close());
    // The windows have agreed to close, but the count is read only after settle(), when pending
    // events have had their turn.
    ProgramFixture::settle();
    QCOMPARE(MainForm->MDIChildCount(), 0);
    QCOMPARE(MainForm->ActiveMDIChild(), nullptr);
    QVERIFY(MainForm->isVisible());
    QVERIFY(!Application.Terminated);

    // With no document, Save and Save As do nothing and show nothing.
    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Ok)});
    MainForm->N4Click(nullptr);
    MainForm->N5Click(nullptr);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(boxes.seen().isEmpty());
}

void TestMainWindow::helpDoesNothing()
{
    TMemo *memo = ChildForm->Memo1;
    memo->Lines.SetText("text");
    // SetText() marks the document as changed, so Tag is put back to 0 here. The check after F1
    // then shows that the key changed nothing.
    memo->Tag = 0;
    QTest::keyClick(memo, Qt::Key_F1);
    QCOMPARE(memo->Lines.Text(), QByteArray("text"));
    QCOMPARE(memo->Tag, 0);
    const QWidgetList windows = QApplication::topLevelWidgets();
    QCOMPARE(std::count_if(windows.begin(), windows.end(),
                           [](const QWidget *w) { return w->isVisible() && w != MainForm; }),
             0);

    bool callHelp = false;
    // callHelp goes in as false and must come out as false, while the returned true reports the
    // request as handled.
    QVERIFY(MainForm->FormHelp(0, 0, callHelp));
    QVERIFY(!callHelp);
}

// The counterpart to closeWithNothingChangedEnds(): the quit event ends the program without
// asking, although a document has changed, and leaves no settings file, whereas the close box
// writes one. sendEvent() delivers at once, so the checks need no waiting.
void TestMainWindow::endOfSessionEndsWithoutStoringBounds()
{
    change(ChildForm);
    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Cancel)});
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    QVERIFY(Application.Terminated);
    QVERIFY(boxes.seen().isEmpty());
    QVERIFY(!QFile::exists(settingsPath()));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
