// The window actions of the menu "Окна" and its list of open documents.

#include "ChildUnit/ChildUnit.h"
#include "MainUnit/MainUnit.h"
#include "MainUnit/WindowList.h"
#include "platform/widgets/Memo.h"
#include "support/DialogDriver.h"
#include "support/MessageBoxAnswerer.h"
#include "support/ProgramFixture.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

/** Opens a menu of the menu bar as the user does: a click on its title. */
bool openMenu(QMenu *menu)
{
    // The click lands in the centre of the title's rectangle, which actionGeometry() gives in the
    // menu bar's own coordinates. False means the menu had not appeared before the wait timed out.
    QMenuBar *bar = MainForm->MainMenu1;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    return QTest::qWaitFor([menu] { return menu->isVisible(); });
}

// Closing the topmost popup brings the one beneath it to activePopupWidget(), so the loop runs
// until none is left. With no popup open it does nothing, which lets cleanup() call it after any
// test.
void closeMenus()
{
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

/** Opens the menu and clicks the item. */
bool choose(QMenu *menu, QAction *item)
{
    // The menu has to be on screen before actionGeometry() is asked for the item's place, so an
    // unopened menu ends the attempt here.
    if (!openMenu(menu))
        return false;
    // The click is delivered directly, not queued, and a dialog that the item opens may run inside
    // it. Answers to dialogs therefore have to be prepared before choose() is called.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    return QTest::qWaitFor([menu] { return !menu->isVisible(); });
}

// Calls the handler itself instead of going through the menu, and relies on the new document
// becoming the active one: that is how its pointer is found.
TChildForm *newDocument()
{
    MainForm->N2Click(nullptr);
    return MainForm->ActiveMDIChild();
}

// The viewport's rectangle starts at 0,0. The tests compare it directly with the documents'
// geometry(), which counts from the same corner.
QRect area()
{
    return MainForm->DocumentArea->viewport()->rect();
}

/** Records the order in which windows are minimised. */
class MinimiseLog : public QObject
{
public:
    // The log only observes and owns no window. It has to be installed before the windows are
    // minimised, since earlier changes are not recorded.
    void watch(QWidget *window) { window->installEventFilter(this); }
    QList<QObject *> minimised;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // WindowStateChange arrives after the state has changed, so isMinimized() already tells
        // the new state. The contains() check keeps the first place of a window that reports the
        // state more than once. The cast holds because watch() accepts widgets only.
        if (event->type() == QEvent::WindowStateChange && static_cast<QWidget *>(watched)->isMinimized()
            && !minimised.contains(watched))
            minimised.append(watched);
        // False lets the event go on to the window, so logging does not alter what is being
        // tested.
        return false;
    }
};

// The texts are the raw ones of the actions, with "&" before the access key and "&&" for a literal
// ampersand.
QStringList entryTexts()
{
    QStringList texts;
    for (QAction *entry : MainForm->WindowList1->Entries())
        texts.append(entry->text());
    return texts;
}

// Used in failure messages: a rectangle at 0,250 that is 640 wide and 250 high reads "0,250
// 640x250".
QString rectText(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

} // namespace

class TestWindowActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void closeRunsTheCloseQuery_data();
    void closeRunsTheCloseQuery();
    void minimiseAllThenArrangeIcons_data();
    void minimiseAllThenArrangeIcons();
    void restoredIconLeavesTheLineAndComesBackLast();
    void tilingWithTwoWindows_data();
    void tilingWithTwoWindows();
    void tilingLeavesTheIconsUncovered();
    void manyWindowsTileInsideTheArea_data();
    void manyWindowsTileInsideTheArea();
    void tiledWindowsEachShowARowOfText_data();
    void tiledWindowsEachShowARowOfText();
    void cascadeOverlapsWithOffsets();

    void windowListAfterOpenAndSaveAs();
    void choosingAnEntryActivatesAndRestores();
    void windowListFollowsClosing();

private:
    // Replaced by init() for each test. Dropping the old object deletes its folder with the files
    // in it.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestWindowActions::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(ProgramFixture::start());
}

// Popups go first, because a test may end, by a failure or by design, with a menu still open. The
// comparison with 0 then catches a dialog answer that was prepared but never used.
void TestWindowActions::cleanup()
{
    closeMenus();
    QCOMPARE(DialogDriver::dropPending(), 0);
    ProgramFixture::stop();
}

void TestWindowActions::closeRunsTheCloseQuery_data()
{
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("stays");

    // No question is expected in this row, so its answer is only a filler for the column.
    QTest::newRow("unchanged: closes without a question") << false << QMessageBox::Cancel << 0 << false;
    QTest::newRow("changed, Cancel: stays") << true << QMessageBox::Cancel << 1 << true;
    QTest::newRow("changed, No: closes unsaved") << true << QMessageBox::No << 1 << false;
}

void TestWindowActions::closeRunsTheCloseQuery()
{
    QFETCH(bool, changed);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(int, questions);
    QFETCH(bool, stays);

    TChildForm *other = ChildForm;
    // A QPointer turns null when its object is destroyed, so the test can ask whether the document
    // still exists without touching a dead pointer.
    QPointer<TChildForm> document = newDocument();
    if (changed)
        QTest::keyClicks(document->Memo1, QStringLiteral("x"));

    // Prepared before the menu is used, since the question comes up while the item's action runs.
    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(answer)});
    QVERIFY(choose(MainForm->WindowMenu, MainForm->N17));
    QCOMPARE(boxes.seen().size(), questions);
    if (questions > 0)
        QCOMPARE(boxes.seen().first().text, QStringLiteral("Вы желаете сохранить изменения?"));
    // Destruction of a closed window can be deferred to the event loop, so pending events are
    // handled before the pointer and the count are checked.
    ProgramFixture::settle();
    QCOMPARE(!document.isNull(), stays);
    QCOMPARE(MainForm->MDIChildCount(), stays ? 2 : 1);
    // Only the active window is closed.
    QCOMPARE(MainForm->MDIChildren().contains(other), true);
}

void TestWindowActions::minimiseAllThenArrangeIcons_data()
{
    // "focused" lists the documents, numbered from 1, that are brought to the front after
    // creation. "icons" is the order expected from left to right.
    QTest::addColumn<QList<int>>("focused");
    QTest::addColumn<QList<int>>("icons");

    // Documents 1, 2, 3 in creation order; each is focused when it is created.
    QTest::newRow("focused as created") << QList<int>{} << QList<int>{1, 2, 3};
    // Only the last focus of each document counts: 1 was last focused at step one, 3 at step three
    // and 2 at step four, which gives 1, 3, 2.
    QTest::newRow("1, 2, 3, then 2") << QList<int>{1, 2, 3, 2} << QList<int>{1, 3, 2};
    // Does not continue the row above: the program is restarted, so the order is 1, 2, 3 again and
    // focusing 1 moves it to the end.
    QTest::newRow("then 1") << QList<int>{1} << QList<int>{2, 3, 1};
    QTest::newRow("3, 1, 2") << QList<int>{3, 1, 2} << QList<int>{3, 1, 2};
}

void TestWindowActions::minimiseAllThenArrangeIcons()
{
    QFETCH(QList<int>, focused);
    QFETCH(QList<int>, icons);

    // A braced list is evaluated from left to right, so the index is the creation order, and
    // document n stands at n - 1.
    const QList<TChildForm *> documents{ChildForm, newDocument(), newDocument()};
    for (int number : focused)
        MainForm->BringToFront(documents.at(number - 1));
    // MDIChildren() gives the most recently focused first, the reverse of the icon order, hence
    // prepend(): icons 1, 3, 2 become the list 2, 3, 1. Waiting for it makes sure the focus
    // changes have taken effect before anything is minimised.
    QList<TChildForm *> inFocusOrder;
    for (int number : icons)
        inFocusOrder.prepend(documents.at(number - 1));
    QTRY_COMPARE(MainForm->MDIChildren(), inFocusOrder);

    MinimiseLog log;
    for (TChildForm *document : documents)
        log.watch(document);
    QVERIFY(choose(MainForm->WindowMenu, MainForm->N18));
    for (TChildForm *document : documents)
        QVERIFY(document->isMinimized());
    // Least recently focused first, the most recently focused last.
    QList<QObject *> expected;
    for (int number : icons)
        expected.append(documents.at(number - 1));
    QCOMPARE(log.minimised, expected);

    // Walks the icons in the expected order. Each must be minimised, stand on the bottom edge and
    // begin exactly where the one before ended, so gaps, overlaps and swapped icons all fail.
    const auto iconsInLine = [&] {
        const QRect frame = area();
        int left = 0;
        for (int number : icons) {
            TChildForm *document = documents.at(number - 1);
            const QRect icon = document->geometry();
            if (!document->isMinimized() || icon.bottom() != frame.bottom() || icon.left() != left) {
                qWarning("document %d: %s in %s", number, qPrintable(rectText(icon)), qPrintable(rectText(frame)));
                return false;
            }
            // QRect::right() is the last pixel inside: an icon over pixels 0 to 159 puts the next
            // one at 160.
            left = icon.right() + 1;
        }
        // Here left is one past the last icon, so a line exactly as wide as the frame still fits.
        return left <= frame.width();
    };
    // In the order they were minimised, as soon as they are icons.
    QVERIFY(iconsInLine());

    // An icon moved away comes back into line, in the same order.
    documents.at(icons.first() - 1)->move(150, 60);
    // The first icon was moved up and to the right, so it fails both the bottom and the left check
    // until the item puts it back.
    QVERIFY(choose(MainForm->WindowMenu, MainForm->N13));
    QVERIFY(iconsInLine());

    // The frame made smaller and larger again: still in that order.
    const QSize size = MainForm->size();
    // A changed height moves the bottom edge, so the icons have to follow on shrinking and again
    // on growing. The layout may come with later events, hence the waiting checks.
    MainForm->resize(size - QSize(40, 30));
    QTRY_VERIFY(iconsInLine());
    MainForm->resize(size);
    QTRY_VERIFY(iconsInLine());
}

void TestWindowActions::restoredIconLeavesTheLineAndComesBackLast()
{
    TChildForm *a = ChildForm;
    TChildForm *b = newDocument();
    TChildForm *c = newDocument();
    // Minimised directly and in an order unlike that of creation, so that the line can only match
    // if it follows the order of minimising.
    for (TChildForm *document : {c, a, b})
        document->showMinimized();
    // MDIChildren() is ordered by focus and not by place, so the minimised documents are sorted by
    // their x.
    const auto leftToRight = [] {
        QList<TChildForm *> documents;
        for (TChildForm *document : MainForm->MDIChildren()) {
            if (document->isMinimized())
                documents.append(document);
        }
        std::sort(documents.begin(), documents.end(),
                  [](TChildForm *x, TChildForm *y) { return x->x() < y->x(); });
        return documents;
    };
    QCOMPARE(leftToRight(), (QList<TChildForm *>{c, a, b}));

    a->showNormal();
    QCOMPARE(leftToRight(), (QList<TChildForm *>{c, b}));
    QCOMPARE(c->x(), 0);
    a->showMinimized();
    // The icon returns at the end of the line and not to its former middle place: c, a, b became
    // c, b and is now c, b, a.
    QCOMPARE(leftToRight(), (QList<TChildForm *>{c, b, a}));
    // With every document minimised there is nothing to tile, and the command must leave the order
    // of the icons alone.
    QVERIFY(choose(MainForm->WindowMenu, MainForm->N19));
    QCOMPARE(leftToRight(), (QList<TChildForm *>{c, b, a}));
}

void TestWindowActions::tilingWithTwoWindows_data()
{
    QTest::addColumn<bool>("horizontally");

    QTest::newRow("horizontally: one above the other") << true;
    QTest::newRow("vertically: side by side") << false;
}

void TestWindowActions::tilingWithTwoWindows()
{
    QFETCH(bool, horizontally);

    TChildForm *first = ChildForm;
    TChildForm *second = newDocument();
    // A maximised window would ignore the tiles, so the command has to bring it back to the normal
    // state first. It is also the active one, which decides who gets the first tile.
    second->showMaximized();
    QVERIFY(choose(MainForm->WindowMenu, horizontally ? MainForm->N19 : MainForm->N20));
    QVERIFY(!second->isMaximized());

    // The active window first: at the top, or on the left.
    const QRect frame = area();
    const QRect one = second->geometry();
    const QRect two = first->geometry();
    const QString seen = rectText(one) + QStringLiteral(" / ") + rectText(two) + QStringLiteral(" in ")
        + rectText(frame);
    QVERIFY2(one.topLeft() == frame.topLeft(), qPrintable(seen));
    QVERIFY2(!one.intersects(two), qPrintable(seen));
    if (horizontally) {
        QVERIFY2(one.left() == frame.left() && two.left() == frame.left(), qPrintable(seen));
        QVERIFY2(one.width() == frame.width() && two.width() == frame.width(), qPrintable(seen));
        // bottom() is the last row inside, so the next window starts one below it, with neither
        // gap nor overlap, and the second ends on the frame's last row.
        QVERIFY2(two.top() == one.bottom() + 1 && two.bottom() == frame.bottom(), qPrintable(seen));
        // An odd height cannot be halved: 501 rows give 251 and 250, so a difference of one is
        // allowed.
        QVERIFY2(qAbs(one.height() - two.height()) <= 1, qPrintable(seen));
    } else {
        QVERIFY2(one.top() == frame.top() && two.top() == frame.top(), qPrintable(seen));
        QVERIFY2(one.height() == frame.height() && two.height() == frame.height(), qPrintable(seen));
        QVERIFY2(two.left() == one.right() + 1 && two.right() == frame.right(), qPrintable(seen));
        QVERIFY2(qAbs(one.width() - two.width()) <= 1, qPrintable(seen));
    }
}

void TestWindowActions::tilingLeavesTheIconsUncovered()
{
    TChildForm *minimised = ChildForm;
    TChildForm *b = newDocument();
    TChildForm *c = newDocument();
    minimised->showMinimized();
    QVERIFY(choose(MainForm->WindowMenu, MainForm->N19));

    // The icon keeps its place on the bottom edge, and the two tiles share only the height above
    // it.
    const QRect frame = area();
    const QRect icon = minimised->geometry();
    QVERIFY(minimised->isMinimized());
    QCOMPARE(icon.bottom(), frame.bottom());
    for (TChildForm *tiled : {b, c}) {
        QVERIFY2(!tiled->geometry().intersects(icon), qPrintable(rectText(tiled->geometry())));
        QCOMPARE(tiled->geometry().width(), frame.width());
    }
    // The most recently created document is the active one and takes the top tile. The other ends
    // on the row just above the icon, although the icon is narrower than the frame.
    QCOMPARE(c->geometry().top(), frame.top());
    QCOMPARE(b->geometry().top(), c->geometry().bottom() + 1);
    QCOMPARE(b->geometry().bottom(), icon.top() - 1);
}

void TestWindowActions::manyWindowsTileInsideTheArea_data()
{
    QTest::addColumn<bool>("horizontally");

    QTest::newRow("horizontally") << true;
    QTest::newRow("vertically") << false;
}

void TestWindowActions::manyWindowsTileInsideTheArea()
{
    QFETCH(bool, horizontally);

    // More windows than fit in one column at their smallest height, or one row at their smallest width.
    for (int i = 0; i < 24; ++i)
        newDocument();
    QVERIFY(choose(MainForm->WindowMenu, horizontally ? MainForm->N19 : MainForm->N20));

    const QRect frame = area();
    const QList<TChildForm *> documents = MainForm->MDIChildren();
    QCOMPARE(documents.size(), 25);
    int covered = 0;
    for (int i = 0; i < documents.size(); ++i) {
        const QRect one = documents.at(i)->geometry();
        QVERIFY2(frame.contains(one), qPrintable(rectText(one)));
        // None squeezed below the size a window can usefully have.
        const QSize smallest = documents.at(i)->minimumSizeHint();
        // A tile may not go below the window's minimumSizeHint() in either direction, so the
        // windows have to be spread over several rows and columns.
        QVERIFY2(one.width() >= smallest.width() && one.height() >= smallest.height(), qPrintable(rectText(one)));
        // The sum is proof of full cover only together with the other two checks: when all the
        // windows lie inside the frame and no two overlap, equal areas leave no gap.
        covered += one.width() * one.height();
        // Starting at i + 1 compares each pair once, 300 pairs for 25 windows.
        for (int j = i + 1; j < documents.size(); ++j)
            QVERIFY2(!one.intersects(documents.at(j)->geometry()), qPrintable(rectText(one)));
    }
    // Together they fill the area.
    QCOMPARE(covered, frame.width() * frame.height());
}

void TestWindowActions::tiledWindowsEachShowARowOfText_data()
{
    QTest::addColumn<bool>("horizontally");

    QTest::newRow("horizontally") << true;
    QTest::newRow("vertically") << false;
}

void TestWindowActions::tiledWindowsEachShowARowOfText()
{
    QFETCH(bool, horizontally);

    // Twelve windows in the main window as it starts: the tiling makes more
    // columns (or rows) rather than text areas too low for one row.
    for (int i = 1; i < 12; ++i)
        newDocument();
    QVERIFY(choose(MainForm->WindowMenu, horizontally ? MainForm->N19 : MainForm->N20));

    for (TChildForm *document : MainForm->MDIChildren()) {
        TMemo *memo = document->Memo1;
        memo->Lines.SetText("x");
        const QRect firstRow = memo->CharacterRect(0);
        QVERIFY(!firstRow.isEmpty());
        QVERIFY2(memo->contentsRect().contains(firstRow),
                 qPrintable(rectText(firstRow) + QStringLiteral(" in ") + rectText(memo->contentsRect())));
        QVERIFY2(memo->contentsRect().width() > firstRow.width(), qPrintable(rectText(memo->contentsRect())));
    }
}

void TestWindowActions::cascadeOverlapsWithOffsets()
{
    TChildForm *a = ChildForm;
    TChildForm *b = newDocument();
    TChildForm *c = newDocument();
    // Side by side first, so the windows neither overlap nor differ in top, and the checks below
    // cannot pass on the layout that was there before.
    MainForm->TileVertically1->trigger();
    QVERIFY(choose(MainForm->WindowMenu, MainForm->N16));

    QList<QRect> placed{a->geometry(), b->geometry(), c->geometry()};
    // The test does not fix which document takes which step of the cascade, so the rectangles are
    // put in order from the top down.
    std::sort(placed.begin(), placed.end(), [](const QRect &l, const QRect &r) { return l.top() < r.top(); });
    QCOMPARE(placed.first().topLeft(), area().topLeft());
    for (int i = 1; i < placed.size(); ++i) {
        // Each offset down and to the right from the one before, overlapping it.
        QVERIFY2(placed.at(i).top() > placed.at(i - 1).top(), qPrintable(rectText(placed.at(i))));
        QVERIFY2(placed.at(i).left() > placed.at(i - 1).left(), qPrintable(rectText(placed.at(i))));
        QVERIFY(placed.at(i).intersects(placed.at(i - 1)));
    }
}

void TestWindowActions::windowListAfterOpenAndSaveAs()
{
    // The "&" in the name is deliberate: in a menu text a single one would mark an access key and
    // vanish.
    const QString opened = dir_->filePath(QStringLiteral("a&b.txt"));
    QFile file(opened);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("text");
    file.close();

    // Prepared before the item is chosen. The returned record is read afterwards, and its failure
    // text explains a dialog that was not answered.
    auto seen = DialogDriver::acceptFileDialog(opened);
    QVERIFY(choose(MainForm->N1, MainForm->N3));
    QVERIFY2(seen->answered, qPrintable(seen->failure));

    QVERIFY(openMenu(MainForm->WindowMenu));
    const QList<QAction *> items = MainForm->WindowMenu->actions();
    // Six fixed items, one separator and two entries: indexes 0 to 5, 6, and 7 to 8.
    QCOMPARE(items.size(), 6 + 1 + 2);
    QVERIFY(items.at(6)->isSeparator());
    QCOMPARE(items.mid(7), MainForm->WindowList1->Entries());
    // The number carries the access key and the path's own "&" is doubled, so a path ending in
    // a&b.txt gives an entry ending in a&&b.txt. The document from the start stays in the list as
    // the first, unnamed entry.
    QCOMPARE(entryTexts(), (QStringList{QStringLiteral("&1 Безимянный"), QStringLiteral("&2 ") + QString(opened).replace(QStringLiteral("&"), QStringLiteral("&&"))}));
    // Shown as it stands: the "&" of the path is no access letter.
    QAccessibleInterface *menu = QAccessible::queryAccessibleInterface(MainForm->WindowMenu);
    // Child 8 is the second entry. Its accessible name has the access marks resolved: the "&"
    // before the 2 is gone and "&&" is a single "&" again.
    QCOMPARE(menu->child(8)->text(QAccessible::Name), QStringLiteral("2 ") + opened);
    QVERIFY(!items.at(7)->isChecked());
    QVERIFY(items.at(8)->isChecked());
    // The next menu can only be clicked once this popup is gone, since an open popup takes the
    // mouse.
    closeMenus();

    // Save As renames the entry at once.
    const QString renamed = dir_->filePath(QStringLiteral("b.txt"));
    auto savedAs = DialogDriver::acceptFileDialog(renamed);
    QVERIFY(choose(MainForm->N1, MainForm->N5));
    QVERIFY2(savedAs->answered, qPrintable(savedAs->failure));
    // Checked before the menu is opened, so the list cannot depend on being rebuilt at that
    // moment. The same check after opening shows that opening does not change it.
    QCOMPARE(entryTexts(), (QStringList{QStringLiteral("&1 Безимянный"), QStringLiteral("&2 ") + renamed}));
    QVERIFY(openMenu(MainForm->WindowMenu));
    QCOMPARE(entryTexts(), (QStringList{QStringLiteral("&1 Безимянный"), QStringLiteral("&2 ") + renamed}));
}

void TestWindowActions::choosingAnEntryActivatesAndRestores()
{
    TChildForm *first = ChildForm;
    TChildForm *second = newDocument();
    first->showMinimized();
    // Sets up the case whatever minimising did to the activation: the first document is an icon
    // and the second is active, so its own entry must be unchecked.
    MainForm->BringToFront(second);
    QCOMPARE(MainForm->ActiveMDIChild(), second);

    QVERIFY(openMenu(MainForm->WindowMenu));
    QAction *entry = MainForm->WindowList1->Entries().first();
    QVERIFY(!entry->isChecked());
    // The menu is already open for the check above, so the entry is clicked directly instead of
    // through choose(), which would click the title again.
    QTest::mouseClick(MainForm->WindowMenu, Qt::LeftButton, {}, MainForm->WindowMenu->actionGeometry(entry).center());
    QCOMPARE(MainForm->ActiveMDIChild(), first);
    QVERIFY(!first->isMinimized());
    // Keyboard focus may arrive with later events, so this waits until the editor of the restored
    // document has it.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(first->Memo1));

    QVERIFY(openMenu(MainForm->WindowMenu));
    QVERIFY(MainForm->WindowList1->Entries().first()->isChecked());
    QVERIFY(!MainForm->WindowList1->Entries().last()->isChecked());
}

void TestWindowActions::windowListFollowsClosing()
{
    TChildForm *second = newDocument();
    // The entry takes its text from the caption, so no file of that name is needed.
    second->SetCaption(QStringLiteral("/tmp/second.txt"));
    QCOMPARE(entryTexts(), (QStringList{QStringLiteral("&1 Безимянный"), QStringLiteral("&2 /tmp/second.txt")}));

    QVERIFY(ChildForm->Close());
    ProgramFixture::settle();
    QVERIFY(openMenu(MainForm->WindowMenu));
    // The numbers follow the place in the list: the entry that was 2 becomes 1 when the document
    // before it is closed.
    QCOMPARE(entryTexts(), (QStringList{QStringLiteral("&1 /tmp/second.txt")}));
    closeMenus();

    // With no document left, the six items alone.
    QVERIFY(second->Close());
    ProgramFixture::settle();
    QVERIFY(openMenu(MainForm->WindowMenu));
    // The separator has to go with the last entry, or seven actions would remain.
    QCOMPARE(MainForm->WindowMenu->actions().size(), 6);
    QVERIFY(entryTexts().isEmpty());
}

QTEST_MAIN(TestWindowActions)
#include "tst_windowactions.moc"
