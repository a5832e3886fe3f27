// The menu bar: its titles and items, their pictures and shortcut texts,
// the standard actions' enabled states, and the shortcut keys.

#include "ChildUnit/ChildUnit.h"
#include "MainUnit/ActionList.h"
#include "MainUnit/MainUnit.h"
#include "platform/widgets/Memo.h"
#include "support/DialogDriver.h"
#include "support/MessageBoxAnswerer.h"
#include "support/ProgramFixture.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <memory>

namespace {

/** Records the key events for one key combination that reach a widget. */
class KeyWatcher : public QObject
{
public:
    // The combination is compared as a whole, modifiers included, so a watcher for Ctrl+C does not
    // count Ctrl+Shift+C.
    KeyWatcher(QWidget *widget, QKeyCombination combination)
        : combination_(combination)
    {
        // Qt forgets an event filter when the filter object is destroyed, so a watcher on a test's
        // stack may go before the widget does.
        widget->installEventFilter(this);
    }

    // One key stroke can count twice, as an override request and as a key press. Tests should
    // therefore ask only whether it is zero.
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Qt sends ShortcutOverride to the focused widget before it tries the shortcuts. Counting
        // it too tells a key taken ahead of the widget from one merely not delivered as a press.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->keyCombination() == combination_)
                ++count;
        }
        // Never swallows the event, so watching does not change what the widget does with the key.
        return false;
    }

private:
    QKeyCombination combination_;
};

/** Opens a menu of the menu bar as the user does: a click on its title. */
bool openMenu(QMenu *menu)
{
    QMenuBar *bar = MainForm->MainMenu1;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    // Waits with the event loop running until the menu is up, and gives false on a timeout so the
    // caller's QVERIFY fails at the right place.
    return QTest::qWaitFor([menu] { return menu->isVisible(); });
}

/** Opens the menu and clicks the item. */
bool choose(QMenu *menu, QAction *item)
{
    if (!openMenu(menu))
        return false;
    // The item's place is asked for only now that the menu is open and laid out. A successful
    // click is recognised by the menu closing.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    return QTest::qWaitFor([menu] { return !menu->isVisible(); });
}

void closeMenus()
{
    // Closing one popup can leave another beneath it active, so this goes on until none is left.
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

/** What the accessibility layer reports for an item: its name and access key or shortcut. */
QString accessibleText(QWidget *container, QAction *item, QAccessible::Text kind)
{
    // Failure is told by a marker text and not by an empty one, because several tests expect an
    // empty access key and would otherwise pass with no accessible object at all.
    QAccessibleInterface *menu = QAccessible::queryAccessibleInterface(container);
    if (!menu)
        return QStringLiteral("<no accessible menu>");
    // The position among the widget's actions is used as the child number, which relies on the
    // accessible children coming in the same order, separators included.
    const int index = static_cast<int>(container->actions().indexOf(item));
    QAccessibleInterface *entry = menu->child(index);
    return entry ? entry->text(kind) : QStringLiteral("<no accessible item>");
}

// "text" puts the word "clip" there, "picture" an image without any text, and any other value, the
// empty one included, clears the clipboard.
void setClipboard(const QString &kind)
{
    if (kind == QLatin1String("text")) {
        QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
    } else if (kind == QLatin1String("picture")) {
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QGuiApplication::clipboard()->setImage(picture);
    } else {
        QGuiApplication::clipboard()->clear();
    }
}

QStringList clipboardFormats()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // Qt may return no data object at all, which counts here as no formats.
    return data ? data->formats() : QStringList();
}

void select(TMemo *memo, int from, int to)
{
    // Takes two offsets with the end exclusive and passes on a start and a length: 2 and 7 become
    // 2 and 5. Equal offsets only place the caret.
    memo->SetSelection(from, to - from);
}

TMemo *startupMemo()
{
    // Null while there is no ChildForm, so callers that use the result need a document window to
    // be open.
    return ChildForm ? ChildForm->Memo1 : nullptr;
}

} // namespace

class TestMenus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around each test function, and around each row of one with
    // a table, so every row gets a freshly started program.
    void init();
    void cleanup();

    void titlesInOrderWithoutAccessLetters();
    void fileItems_data();
    void fileItems();
    void fileItemPicturesAreSeeThroughWhereWhite_data();
    void fileItemPicturesAreSeeThroughWhereWhite();
    void actionBoundItemsAreTextOnly();
    void editItemsShowTheirShortcuts_data();
    void editItemsShowTheirShortcuts();
    void actionsAsStored_data();
    void actionsAsStored();
    void captionsStayAsStored();

    void enabledStatesWhenTheMenusOpen_data();
    void enabledStatesWhenTheMenusOpen();
    void clipboardActionsFindNoTargetInAnotherWindow();
    void choosingAnEditItemRunsItsAction();

    void shortcutKeysAreTheEditItems_data();
    void shortcutKeysAreTheEditItems();
    void disabledShortcutDoesNothingAndNeverReachesTheTextArea_data();
    void disabledShortcutDoesNothingAndNeverReachesTheTextArea();
    void enabledShortcutRunsItsActionOnly_data();
    void enabledShortcutRunsItsActionOnly();
    void otherEditingKeysStillWork();
    void failedCommandIsReportedAndTheMenusStayUsable();

private:
    // The folder is deleted with its object, so the assignment in init() also removes the one the
    // previous test used.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestMenus::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // The clipboard lives outside the program and keeps its contents between tests, so it is
    // emptied before the program starts and looks at it.
    QGuiApplication::clipboard()->clear();
    QVERIFY(ProgramFixture::start());
    // The key tests and the edit actions depend on where the focus is, and it arrives through
    // events, so no test begins before the text area has it. The cast gives both sides of the
    // comparison one type.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(startupMemo()));
}

void TestMenus::cleanup()
{
    // Popups go first, while the program and the menus they belong to still exist.
    closeMenus();
    QCOMPARE(DialogDriver::dropPending(), 0);
    ProgramFixture::stop();
}

void TestMenus::titlesInOrderWithoutAccessLetters()
{
    QMenuBar *bar = MainForm->MainMenu1;
    QCOMPARE(MainForm->menuBar(), bar);
    // openMenu() clicks inside the menu bar widget. A native bar is drawn by the platform and
    // would offer no titles to click there.
    QVERIFY(!bar->isNativeMenuBar());

    const QList<QMenu *> menus{MainForm->N1, MainForm->N9, MainForm->N6, MainForm->WindowMenu};
    const QStringList names{QStringLiteral("N1"), QStringLiteral("N9"), QStringLiteral("N6"), QStringLiteral("WindowMenu")};
    const QStringList captions{QStringLiteral("Файл"), QStringLiteral("Правка"), QStringLiteral("Опции"),
                               QStringLiteral("Окна")};
    // One more title may follow at the end.
    QVERIFY(bar->actions().size() >= menus.size());
    for (int i = 0; i < menus.size(); ++i) {
        QAction *title = bar->actions().at(i);
        // Compares the menu objects themselves, so two menus exchanged under the right captions
        // would be noticed.
        QCOMPARE(title->menu(), menus.at(i));
        QCOMPARE(menus.at(i)->objectName(), names.at(i));
        QCOMPARE(title->text(), captions.at(i));
        QVERIFY(title->shortcut().isEmpty());
        // Neither an access key nor shortcut text.
        QCOMPARE(accessibleText(bar, title, QAccessible::Accelerator), QString());
        QCOMPARE(accessibleText(bar, title, QAccessible::Name), captions.at(i));
    }
}

void TestMenus::fileItems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("accessKey");

    // The letter after "&" is the access key and is reported as Alt with that letter. Captions
    // without "&" must report an empty text.
    QTest::newRow("new") << "N2" << "&Новый текстовый документ" << "Alt+Н";
    QTest::newRow("open") << "N3" << "Открыть" << "";
    QTest::newRow("save") << "N4" << "Сохранить" << "";
    QTest::newRow("save as") << "N5" << "Сохранить как..." << "";
    QTest::newRow("exit") << "N8" << "&Выход" << "Alt+В";
}

void TestMenus::fileItems()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, accessKey);

    const QList<QAction *> items = MainForm->N1->actions();
    // Five commands and the separator, which stands at index 4 in front of the exit item.
    QCOMPARE(items.size(), 6);
    QVERIFY(items.at(4)->isSeparator());
    QCOMPARE(items.at(4), MainForm->N7);
    QCOMPARE(items.at(4)->objectName(), QStringLiteral("N7"));

    QAction *item = MainForm->N1->findChild<QAction *>(name);
    QVERIFY(item);
    // Being a child found by name is not enough: the action must also have been added to the menu
    // to be shown.
    QVERIFY(items.contains(item));
    QCOMPARE(item->text(), caption);
    QVERIFY(item->shortcut().isEmpty());
    QVERIFY(item->isEnabled());
    QCOMPARE(accessibleText(MainForm->N1, item, QAccessible::Accelerator), accessKey);

    // "Опции" holds the one item without a picture.
    QCOMPARE(MainForm->N6->actions(), QList<QAction *>{MainForm->N22});
    QCOMPARE(MainForm->N22->text(), QStringLiteral("Шрифт..."));
    QVERIFY(MainForm->N22->icon().isNull());
    QCOMPARE(accessibleText(MainForm->N6, MainForm->N22, QAccessible::Accelerator), QString());
}

void TestMenus::fileItemPicturesAreSeeThroughWhereWhite_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("picture");

    // The paths name Qt resources built into the program, so these pictures must be among the
    // resources linked into the test as well.
    QTest::newRow("new") << "N2" << ":/resources/new-page.xpm";
    QTest::newRow("open") << "N3" << ":/resources/folder.xpm";
    QTest::newRow("save") << "N4" << ":/resources/yellow-disk.xpm";
    QTest::newRow("save as") << "N5" << ":/resources/red-disk.xpm";
    QTest::newRow("exit") << "N8" << ":/resources/exit-sheet.xpm";
}

void TestMenus::fileItemPicturesAreSeeThroughWhereWhite()
{
    QFETCH(QString, name);
    QFETCH(QString, picture);

    QAction *item = MainForm->N1->findChild<QAction *>(name);
    QVERIFY(item);
    QVERIFY(item->isIconVisibleInMenu());
    // Both pictures are brought to the same format with an alpha channel, so that their pixels can
    // be compared as plain numbers.
    const QImage shown = item->icon().pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage drawn = QImage(picture).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(shown.size(), QSize(16, 16));
    // Makes sure of the premise first: the lower left corner of the source is white, so there is
    // something that has to turn transparent.
    QCOMPARE(drawn.pixel(0, 15), qRgb(0xFF, 0xFF, 0xFF));

    int seeThrough = 0;
    int opaque = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QRgb source = drawn.pixel(x, y);
            const QRgb result = shown.pixel(x, y);
            // White pixels are judged by alpha alone, as the colour of a fully transparent pixel
            // does not show. All others must keep their exact colour and their opacity.
            if (source == qRgb(0xFF, 0xFF, 0xFF)) {
                QVERIFY2(qAlpha(result) == 0, qPrintable(QStringLiteral("white at %1,%2 shows").arg(x).arg(y)));
                ++seeThrough;
            } else {
                QCOMPARE(result, source);
                ++opaque;
            }
        }
    }
    // A picture that is all white or has no white would pass the loop while testing only half of
    // the rule.
    QVERIFY(seeThrough > 0);
    QVERIFY(opaque > 0);
}

void TestMenus::actionBoundItemsAreTextOnly()
{
    QList<QAction *> bound = MainForm->N9->actions();
    // Only the first six entries of this menu are compared, so anything listed after them is free
    // to vary.
    bound += MainForm->WindowMenu->actions().mid(0, 6);
    // Comparing the joined list also fixes the lengths: three entries from N9 and six from
    // WindowMenu, in this order.
    QCOMPARE(bound, (QList<QAction *>{MainForm->N10, MainForm->N11, MainForm->N12, MainForm->N13, MainForm->N16,
                                      MainForm->N17, MainForm->N18, MainForm->N19, MainForm->N20}));
    for (QAction *item : bound) {
        QVERIFY2(item->icon().isNull(), qPrintable(item->objectName()));
        QVERIFY(!item->isIconVisibleInMenu());
    }
    // Item and action are one and the same object, not a pair kept in step. Enabling the action is
    // therefore all it takes to enable the item.
    QCOMPARE(MainForm->N10, MainForm->Cut1);
    QCOMPARE(MainForm->N11, MainForm->Copy1);
    QCOMPARE(MainForm->N12, MainForm->Paste1);
    QCOMPARE(MainForm->N13, MainForm->Arrange1);
    QCOMPARE(MainForm->N16, MainForm->Cascade1);
    QCOMPARE(MainForm->N17, MainForm->Close1);
    QCOMPARE(MainForm->N18, MainForm->MinimizeAll1);
    QCOMPARE(MainForm->N19, MainForm->TileHorizontally1);
    QCOMPARE(MainForm->N20, MainForm->TileVertically1);

}

void TestMenus::editItemsShowTheirShortcuts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shortcutText");

    QTest::newRow("cut") << "Cut1" << "Вырезать" << "Ctrl+X";
    QTest::newRow("copy") << "Copy1" << "Копировать" << "Ctrl+C";
    QTest::newRow("paste") << "Paste1" << "Вставить" << "Ctrl+V";
}

void TestMenus::editItemsShowTheirShortcuts()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, shortcutText);

    // The action is looked up under ActionList1 and then found again among the entries of N9,
    // which shows that the list owns it and the menu merely displays it.
    QAction *item = MainForm->ActionList1->findChild<QAction *>(name);
    QVERIFY(item);
    QVERIFY(MainForm->N9->actions().contains(item));
    QCOMPARE(item->text(), caption);
    QCOMPARE(item->shortcut().toString(QKeySequence::NativeText), shortcutText);
    // The same text field gives the shortcut here and the access key for the file items; these
    // captions have no "&", so the shortcut is what remains to report.
    QCOMPARE(accessibleText(MainForm->N9, item, QAccessible::Accelerator), shortcutText);
    QCOMPARE(accessibleText(MainForm->N9, item, QAccessible::Name), caption);
}

// The index column is the place in the action list, which differs from the menu: Copy1 comes
// before Cut1 here, while the menu shows Cut1 first.
void TestMenus::actionsAsStored_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QKeySequence>("shortcut");

    QTest::newRow("arrange") << 0 << "Arrange1" << "Window" << "Упорядочить значки" << "" << QKeySequence();
    QTest::newRow("cascade") << 1 << "Cascade1" << "Window" << "Каскадом" << "" << QKeySequence();
    QTest::newRow("close") << 2 << "Close1" << "Window" << "Закрыть" << "" << QKeySequence();
    QTest::newRow("minimise all") << 3 << "MinimizeAll1" << "Window" << "Минимизировать все" << ""
                                  << QKeySequence();
    QTest::newRow("tile horizontally") << 4 << "TileHorizontally1" << "Window" << "Упорядочить по горизонтали"
                                       << "" << QKeySequence();
    QTest::newRow("tile vertically") << 5 << "TileVertically1" << "Window" << "Упорядочить по вертикали" << ""
                                     << QKeySequence();
    // Stored as 16451, 16472 and 16470: Ctrl with the keys C, X and V.
    QTest::newRow("copy") << 6 << "Copy1" << "Edit" << "Копировать" << "Copy" << QKeySequence(Qt::CTRL | Qt::Key_C);
    QTest::newRow("cut") << 7 << "Cut1" << "Edit" << "Вырезать" << "Cut" << QKeySequence(Qt::CTRL | Qt::Key_X);
    QTest::newRow("paste") << 8 << "Paste1" << "Edit" << "Вставить" << "Paste" << QKeySequence(Qt::CTRL | Qt::Key_V);
}

void TestMenus::actionsAsStored()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QString, category);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(QKeySequence, shortcut);

    const QList<QAction *> actions = MainForm->ActionList1->Actions();
    QCOMPARE(actions.size(), 9);
    QAction *action = actions.at(index);
    QCOMPARE(action->objectName(), name);
    // A property that does not exist reads as an empty string, so a missing category fails this
    // comparison too.
    QCOMPARE(action->property("Category").toString(), category);
    QCOMPARE(action->text(), caption);
    QCOMPARE(action->statusTip(), hint);
    QCOMPARE(action->shortcut(), shortcut);
    // Menu items show no tooltips.
    QVERIFY(!MainForm->N9->toolTipsVisible());
    QVERIFY(!MainForm->WindowMenu->toolTipsVisible());
}

void TestMenus::captionsStayAsStored()
{
    // A theme that hands out access letters rewrites the texts; the rewrite is undone.
    MainForm->N3->setText(QStringLiteral("&Открыть"));
    // Read straight after setText() with no event processing between, so the stored caption has to
    // be back before that call returns.
    QCOMPARE(MainForm->N3->text(), QStringLiteral("Открыть"));
    MainForm->N1->menuAction()->setText(QStringLiteral("&Файл"));
    QCOMPARE(MainForm->N1->menuAction()->text(), QStringLiteral("Файл"));
    MainForm->Cut1->setText(QStringLiteral("&Вырезать"));
    QCOMPARE(MainForm->Cut1->text(), QStringLiteral("Вырезать"));
    // Other changes of an item stay.
    MainForm->N3->setEnabled(false);
    QVERIFY(!MainForm->N3->isEnabled());
    // Restores the item so that it ends as it began.
    MainForm->N3->setEnabled(true);
}

// The first three columns set the scene and the last three are expected. cutCopy needs a document
// with a selection, paste a document and text on the clipboard, and windows just a document.
void TestMenus::enabledStatesWhenTheMenusOpen_data()
{
    QTest::addColumn<bool>("document");
    QTest::addColumn<bool>("selection");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<bool>("cutCopy");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<bool>("windows");

    QTest::newRow("no document, text on the clipboard") << false << false << "text" << false << false << false;
    QTest::newRow("no document, clipboard empty") << false << false << "" << false << false << false;
    QTest::newRow("nothing selected, text on the clipboard") << true << false << "text" << false << true << true;
    QTest::newRow("nothing selected, clipboard empty") << true << false << "" << false << false << true;
    // The clipboard is not empty here, but a picture is nothing the text area can paste, so paste
    // stays disabled.
    QTest::newRow("nothing selected, a picture on the clipboard") << true << false << "picture" << false << false
                                                                  << true;
    QTest::newRow("selection, text on the clipboard") << true << true << "text" << true << true << true;
    QTest::newRow("selection, clipboard empty") << true << true << "" << true << false << true;
}

void TestMenus::enabledStatesWhenTheMenusOpen()
{
    QFETCH(bool, document);
    QFETCH(bool, selection);
    QFETCH(QString, clipboard);
    QFETCH(bool, cutCopy);
    QFETCH(bool, paste);
    QFETCH(bool, windows);

    if (document) {
        startupMemo()->Lines.SetText("some text");
        if (selection)
            select(startupMemo(), 2, 7);
    } else {
        QVERIFY(ChildForm->Close());
        // Lets the events that follow the closing run, so that the child window is really gone
        // before the count is taken.
        ProgramFixture::settle();
        QCOMPARE(MainForm->MDIChildCount(), 0);
    }
    setClipboard(clipboard);

    // Start from the opposite states: only the menu's opening can put them right.
    const QList<QAction *> all = MainForm->ActionList1->Actions();
    // Cut1 and Copy1 get the opposite of cutCopy, Paste1 that of paste, and the six window actions
    // that of windows.
    for (QAction *action : all)
        action->setEnabled(action == MainForm->Cut1 || action == MainForm->Copy1 ? !cutCopy
                           : action == MainForm->Paste1                         ? !paste
                                                                                : !windows);

    QVERIFY(openMenu(MainForm->N9));
    QCOMPARE(MainForm->N10->isEnabled(), cutCopy);
    QCOMPARE(MainForm->N11->isEnabled(), cutCopy);
    QCOMPARE(MainForm->N12->isEnabled(), paste);
    closeMenus();

    // Opening the first menu may have put every action right already. All are turned round again,
    // so the second menu has to do the work itself.
    for (QAction *action : all)
        action->setEnabled(!action->isEnabled());
    QVERIFY(openMenu(MainForm->WindowMenu));
    for (QAction *item : {MainForm->N13, MainForm->N16, MainForm->N17, MainForm->N18, MainForm->N19, MainForm->N20})
        QVERIFY2(item->isEnabled() == windows, qPrintable(item->objectName()));
    closeMenus();

    // Commands with their own handlers are always enabled.
    for (QAction *item : {MainForm->N2, MainForm->N3, MainForm->N4, MainForm->N5, MainForm->N8, MainForm->N22})
        QVERIFY(item->isEnabled());
}

void TestMenus::clipboardActionsFindNoTargetInAnotherWindow()
{
    startupMemo()->Lines.SetText("some text");
    // If the shortcut wrongly went to the text area in the main window, "some text" would land on
    // the clipboard and the last check would notice.
    startupMemo()->SelectAll();
    setClipboard(QStringLiteral("text"));

    QWidget other;
    auto *edit = new QLineEdit(QStringLiteral("other text"), &other);
    other.show();
    other.activateWindow();
    // A key sent before the window is active would be handled with the main window still in front,
    // which is not the case meant here.
    QVERIFY(QTest::qWaitForWindowActive(&other));
    edit->setFocus();
    edit->selectAll();
    KeyWatcher watcher(edit, QKeyCombination(Qt::ControlModifier, Qt::Key_C));

    // Enabled on purpose: the key stroke itself must find that there is no target and disable the
    // action before it can run.
    MainForm->Copy1->setEnabled(true);
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    QVERIFY(!MainForm->Copy1->isEnabled());
    QVERIFY(!MainForm->Cut1->isEnabled());
    QVERIFY(!MainForm->Paste1->isEnabled());
    // The window commands depend on the open document windows and not on the focus, so this one
    // stays enabled.
    QVERIFY(MainForm->Close1->isEnabled());
    // The line edit has a Ctrl+C of its own and all its text selected. It must not see the key,
    // and so the clipboard keeps "clip".
    QCOMPARE(watcher.count, 0);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("clip"));
}

void TestMenus::choosingAnEditItemRunsItsAction()
{
    startupMemo()->Lines.SetText("abcdef");
    // Tag turns to 1 when the text changes, which includes setting it above, so it is cleared
    // before the command under test.
    startupMemo()->Tag = 0;
    select(startupMemo(), 1, 3);
    // The selection 1 to 3 is "bc", and cutting it leaves "adef" with the caret at 1. The paste
    // that follows goes in at that caret and restores "abcdef".
    QVERIFY(choose(MainForm->N9, MainForm->N10));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("bc"));
    QCOMPARE(startupMemo()->Lines.Text(), QByteArray("adef"));
    QCOMPARE(startupMemo()->Tag, 1);

    QVERIFY(choose(MainForm->N9, MainForm->N12));
    QCOMPARE(startupMemo()->Lines.Text(), QByteArray("abcdef"));

    // Copying changes nothing in the document.
    startupMemo()->Tag = 0;
    select(startupMemo(), 4, 6);
    QVERIFY(choose(MainForm->N9, MainForm->N11));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ef"));
    QCOMPARE(startupMemo()->Tag, 0);

    // A disabled item cannot be chosen: nothing happens.
    QGuiApplication::clipboard()->clear();
    QVERIFY(openMenu(MainForm->N9));
    QVERIFY(!MainForm->N12->isEnabled());
    // choose() is no use here, because it waits for the menu to close and a click on a disabled
    // item need not close it.
    QTest::mouseClick(MainForm->N9, Qt::LeftButton, {}, MainForm->N9->actionGeometry(MainForm->N12).center());
    closeMenus();
    QCOMPARE(startupMemo()->Lines.Text(), QByteArray("abcdef"));
}

// The second column says whether the menu takes the key. Where it is false, the text area must
// receive the key, whatever it then does with it.
void TestMenus::shortcutKeysAreTheEditItems_data()
{
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<bool>("menuShortcut");

    QTest::newRow("Ctrl+X") << QKeyCombination(Qt::ControlModifier, Qt::Key_X) << true;
    QTest::newRow("Ctrl+C") << QKeyCombination(Qt::ControlModifier, Qt::Key_C) << true;
    QTest::newRow("Ctrl+V") << QKeyCombination(Qt::ControlModifier, Qt::Key_V) << true;
    // A key marked as coming from the keypad counts as the same shortcut, whereas Shift or Alt
    // added to Ctrl makes it another key.
    QTest::newRow("Ctrl+C on the keypad") << QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_C)
                                          << true;
    QTest::newRow("Ctrl+Shift+C") << QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_C) << false;
    QTest::newRow("Ctrl+Alt+V") << QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_V) << false;
    QTest::newRow("plain C") << QKeyCombination(Qt::NoModifier, Qt::Key_C) << false;
    QTest::newRow("Ctrl+Z") << QKeyCombination(Qt::ControlModifier, Qt::Key_Z) << false;
    QTest::newRow("Ctrl+Insert") << QKeyCombination(Qt::ControlModifier, Qt::Key_Insert) << false;
}

void TestMenus::shortcutKeysAreTheEditItems()
{
    QFETCH(QKeyCombination, key);
    QFETCH(bool, menuShortcut);

    // Of all the menu bar's items only the three of "Правка" have shortcuts.
    QList<QAction *> withShortcut;
    for (QAction *title : MainForm->MainMenu1->actions()) {
        if (!title->menu())
            continue;
        for (QAction *action : title->menu()->actions()) {
            if (!action->shortcut().isEmpty())
                withShortcut.append(action);
        }
    }
    // The order is that in which the menus list them, and the exact comparison also rules out a
    // fourth shortcut added anywhere in the bar.
    QCOMPARE(withShortcut, (QList<QAction *>{MainForm->Cut1, MainForm->Copy1, MainForm->Paste1}));

    // A menu shortcut is taken before the text area sees it; any other key reaches it.
    KeyWatcher watcher(startupMemo(), key);
    QTest::keyClick(startupMemo(), key.key(), key.keyboardModifiers());
    // Both sides are true or both false: nothing seen for a menu shortcut, at least one event seen
    // for any other key.
    QCOMPARE(watcher.count == 0, menuShortcut);
}

void TestMenus::disabledShortcutDoesNothingAndNeverReachesTheTextArea_data()
{
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<QString>("clipboard");

    QTest::newRow("Ctrl+C, nothing selected") << QKeyCombination(Qt::ControlModifier, Qt::Key_C) << "text";
    QTest::newRow("Ctrl+X, nothing selected") << QKeyCombination(Qt::ControlModifier, Qt::Key_X) << "text";
    QTest::newRow("Ctrl+V, clipboard empty") << QKeyCombination(Qt::ControlModifier, Qt::Key_V) << "";
    QTest::newRow("Ctrl+V, a picture on the clipboard") << QKeyCombination(Qt::ControlModifier, Qt::Key_V)
                                                       << "picture";
}

void TestMenus::disabledShortcutDoesNothingAndNeverReachesTheTextArea()
{
    QFETCH(QKeyCombination, key);
    QFETCH(QString, clipboard);

    TMemo *memo = startupMemo();
    memo->Lines.SetText("some text");
    memo->Tag = 0;
    // An empty selection at 3. The caret is checked again below, so a key that slipped through and
    // moved it would be found.
    select(memo, 3, 3);
    setClipboard(clipboard);
    // The list of formats shows a changed clipboard even in the rows where it holds a picture or
    // nothing and there is no text to compare.
    const QStringList formats = clipboardFormats();
    KeyWatcher watcher(memo, key);

    // Enabled beforehand: the key itself must bring the state up to date.
    for (QAction *action : MainForm->ActionList1->Actions())
        action->setEnabled(true);
    QTest::keyClick(memo, key.key(), key.keyboardModifiers());

    // A disabled shortcut is still taken. If it were passed on, the text area could answer Ctrl+C,
    // Ctrl+X or Ctrl+V by itself.
    QCOMPARE(watcher.count, 0);
    QCOMPARE(memo->Lines.Text(), QByteArray("some text"));
    QCOMPARE(memo->Tag, 0);
    QCOMPARE(memo->CaretPosition(), 3);
    QCOMPARE(clipboardFormats(), formats);
    if (clipboard == QLatin1String("text"))
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("clip"));
    // Nothing is selected in any row, so these two are always disabled. Paste1 is left out, as two
    // rows have text on the clipboard.
    QVERIFY(!MainForm->Cut1->isEnabled());
    QVERIFY(!MainForm->Copy1->isEnabled());
}

// Text and clipboard are the contents expected afterwards, and flag is the expected Tag: 1 when
// the command changed the text, 0 when it did not.
void TestMenus::enabledShortcutRunsItsActionOnly_data()
{
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<int>("flag");

    // "some text" with "me t" selected; "clip" on the clipboard beforehand.
    QTest::newRow("Ctrl+X cuts") << QKeyCombination(Qt::ControlModifier, Qt::Key_X) << QByteArray("soext")
                                 << "me t" << 1;
    QTest::newRow("Ctrl+C copies") << QKeyCombination(Qt::ControlModifier, Qt::Key_C) << QByteArray("some text")
                                   << "me t" << 0;
    QTest::newRow("Ctrl+V pastes over the selection") << QKeyCombination(Qt::ControlModifier, Qt::Key_V)
                                                      << QByteArray("soclipext") << "clip" << 1;
}

void TestMenus::enabledShortcutRunsItsActionOnly()
{
    QFETCH(QKeyCombination, key);
    QFETCH(QByteArray, text);
    QFETCH(QString, clipboard);
    QFETCH(int, flag);

    TMemo *memo = startupMemo();
    memo->Lines.SetText("some text");
    memo->Tag = 0;
    // Offsets 2 to 6 hold "me t". Cutting joins "so" and "ext"; pasting puts "clip" between them.
    select(memo, 2, 6);
    setClipboard(QStringLiteral("text"));
    KeyWatcher watcher(memo, key);

    // Disabled beforehand: the key itself must bring the state up to date.
    for (QAction *action : MainForm->ActionList1->Actions())
        action->setEnabled(false);
    QTest::keyClick(memo, key.key(), key.keyboardModifiers());

    QCOMPARE(memo->Lines.Text(), text);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    QCOMPARE(memo->Tag, flag);
    // Run once by the menu, never handled by the text area besides.
    QCOMPARE(watcher.count, 0);

    // A change made through the menu must count as unsaved, so closing asks. The answer is
    // prepared before Close(), and Cancel keeps the window open, which makes Close() return false.
    if (flag == 1) {
        MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Cancel)});
        QVERIFY(!ChildForm->Close());
        QCOMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen().first().text, QStringLiteral("Вы желаете сохранить изменения?"));
    }
}

void TestMenus::otherEditingKeysStillWork()
{
    TMemo *memo = startupMemo();
    QTest::keyClicks(memo, QStringLiteral("abc"));
    QCOMPARE(memo->Lines.Text(), QByteArray("abc"));
    // The caret goes from 3 to 2, so Backspace removes "b". Home then puts it at 0, where Delete
    // removes "a".
    QTest::keyClick(memo, Qt::Key_Left);
    QTest::keyClick(memo, Qt::Key_Backspace);
    QCOMPARE(memo->Lines.Text(), QByteArray("ac"));
    QTest::keyClick(memo, Qt::Key_Home);
    QTest::keyClick(memo, Qt::Key_Delete);
    QCOMPARE(memo->Lines.Text(), QByteArray("c"));
    // The caret move between the deletions ends an undo step.
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(memo->Lines.Text(), QByteArray("ac"));
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(memo->Lines.Text(), QByteArray("abc"));
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(memo->SelLength(), 3);

    // The text area's own clipboard keys are not menu shortcuts.
    QTest::keyClick(memo, Qt::Key_Insert, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("abc"));
    // End drops the selection made by Ctrl+A. Without it the paste would replace "abc" by itself
    // and the text would look unchanged.
    QTest::keyClick(memo, Qt::Key_End);
    QTest::keyClick(memo, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(memo->Lines.Text(), QByteArray("abcabc"));
}

void TestMenus::failedCommandIsReportedAndTheMenusStayUsable()
{
    // The temporary folder is new and has no such subfolders, so no file can be created at this
    // path.
    const QString unwritable = dir_->filePath(QStringLiteral("missing/folder/a.txt"));
    ChildForm->SetCaption(unwritable);
    startupMemo()->Lines.SetText("text");

    // Both answers are set up before the item is chosen, because the dialogs come up during the
    // command and wait for a reply.
    auto seen = DialogDriver::cancelFileDialog();
    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Ok)});
    QVERIFY(choose(MainForm->N1, MainForm->N4));
    // The report may appear after the menu has closed and choose() has returned, so it is waited
    // for.
    QTRY_VERIFY(boxes.done());
    QVERIFY2(seen->answered, qPrintable(seen->failure));
    QCOMPARE(boxes.seen().first().objectName, QStringLiteral("ErrorReport"));
    QVERIFY(boxes.seen().first().text.contains(unwritable));
    // Nothing was saved, so the document must still count as changed.
    QCOMPARE(startupMemo()->Tag, 1);

    // The menus go on working.
    ProgramFixture::settle();
    QVERIFY(choose(MainForm->N1, MainForm->N2));
    // The document window that failed to save is still open and the new one makes two.
    QCOMPARE(MainForm->MDIChildCount(), 2);
}

// Creates a full QApplication, which the windows, menus and clipboard used here require.
QTEST_MAIN(TestMenus)
#include "tst_menus.moc"
