// The main window's command surface: the image list, the standard actions,
// the menu bar with the window list, and the toolbar.

#include "MainUnit.h"

#include "ActionList.h"
#include "MenuShortcuts.h"
#include "MainUnit/FindKeys.h"
#include "StoredCaptions.h"
#include "WindowList.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/ImageList.h"
#include "platform/widgets/ToolBar.h"
#include "platform/widgets/TransparentPicture.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

namespace {

QString picturePath(const QString &name)
{
    return QStringLiteral(":/resources/%1.xpm").arg(name);
}

// Indexes into ImageList1.
constexpr int folderImage = 1;
constexpr int yellowDiskImage = 2;
constexpr int redDiskImage = 3;
constexpr int newPageImage = 4;

} // namespace

void TMainForm::CreateImageList()
{
    ImageList1 = std::make_unique<TImageList>(QSize(16, 16));
    const QRgb white = qRgb(0xFF, 0xFF, 0xFF);
    for (const char *name : {"exit-sheet", "folder", "yellow-disk", "red-disk", "new-page", "two-pages", "scissors",
                             "clipboard"})
        ImageList1->AddMasked(QImage(picturePath(QString::fromLatin1(name))), white);
}

void TMainForm::CreateActions()
{
    ActionList1 = new TActionList(*this);
    Arrange1 = ActionList1->Arrange1;
    Cascade1 = ActionList1->Cascade1;
    Close1 = ActionList1->Close1;
    MinimizeAll1 = ActionList1->MinimizeAll1;
    TileHorizontally1 = ActionList1->TileHorizontally1;
    TileVertically1 = ActionList1->TileVertically1;
    Copy1 = ActionList1->Copy1;
    Cut1 = ActionList1->Cut1;
    Paste1 = ActionList1->Paste1;
}

void TMainForm::CreateMenus()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    // The menu bar belongs to the frame, not to a desktop-wide menu.
    MainMenu1->setNativeMenuBar(false);
    storedCaptions_ = new StoredCaptions(this);

    N1 = AddMenu(QStringLiteral("N1"), QStringLiteral("Файл"));
    N2 = AddCommand(N1, QStringLiteral("N2"), QStringLiteral("&Новый текстовый документ"), QStringLiteral("new-page"),
                    &TMainForm::N2Click);
    N3 = AddCommand(N1, QStringLiteral("N3"), QStringLiteral("Открыть"), QStringLiteral("folder"), &TMainForm::N3Click);
    N4 = AddCommand(N1, QStringLiteral("N4"), QStringLiteral("Сохранить"), QStringLiteral("yellow-disk"),
                    &TMainForm::N4Click);
    N5 = AddCommand(N1, QStringLiteral("N5"), QStringLiteral("Сохранить как..."), QStringLiteral("red-disk"),
                    &TMainForm::N5Click);
    N7 = N1->addSeparator();
    N7->setObjectName(QStringLiteral("N7"));
    N8 = AddCommand(N1, QStringLiteral("N8"), QStringLiteral("&Выход"), QStringLiteral("exit-sheet"),
                    &TMainForm::N8Click);

    N9 = AddMenu(QStringLiteral("N9"), QStringLiteral("Правка"));
    N10 = AddBoundItem(N9, Cut1);
    N11 = AddBoundItem(N9, Copy1);
    N12 = AddBoundItem(N9, Paste1);

    N6 = AddMenu(QStringLiteral("N6"), QStringLiteral("Опции"));
    N22 = AddCommand(N6, QStringLiteral("N22"), QStringLiteral("Шрифт..."), QString(), &TMainForm::N22Click);

    WindowMenu = AddMenu(QStringLiteral("WindowMenu"), QStringLiteral("Окна"));
    N13 = AddBoundItem(WindowMenu, Arrange1);
    N16 = AddBoundItem(WindowMenu, Cascade1);
    N17 = AddBoundItem(WindowMenu, Close1);
    N18 = AddBoundItem(WindowMenu, MinimizeAll1);
    N19 = AddBoundItem(WindowMenu, TileHorizontally1);
    N20 = AddBoundItem(WindowMenu, TileVertically1);
    WindowList1 = new WindowList(*this, *WindowMenu);

    // The states of the bound items are worked out afresh before their menu is drawn.
    for (QMenu *menu : {N9, WindowMenu})
        connect(menu, &QMenu::aboutToShow, this, [this] { guarded([this] { ActionList1->Update(); }); });
    menuShortcuts_ = new MenuShortcuts(*this, *MainMenu1, [this] { ActionList1->Update(); });
    FindKeys1 = new FindKeys(*this);
    menuShortcuts_->AddCommands(FindKeys1->Actions());
}

void TMainForm::CreateToolBar()
{
    ToolBar1 = new TToolBar(this);
    ToolBar1->SetImages(ImageList1.get());
    ToolButton1 = AddToolButton(QStringLiteral("ToolButton1"), newPageImage, QStringLiteral("Создать новый файл"),
                                QStringLiteral("Новый файл"), &TMainForm::ToolButton1Click);
    ToolButton2 = AddToolButton(QStringLiteral("ToolButton2"), folderImage, QStringLiteral("Открыть файл"),
                                QStringLiteral("Открыть"), &TMainForm::ToolButton2Click);
    ToolButton3 = AddToolButton(QStringLiteral("ToolButton3"), yellowDiskImage, QStringLiteral("Сохранить файл"),
                                QStringLiteral("Сохранить"), &TMainForm::ToolButton3Click);
    ToolButton4 = AddToolButton(QStringLiteral("ToolButton4"), redDiskImage, QStringLiteral("Сохранить файл как..."),
                                QStringLiteral("Сохранить как..."), &TMainForm::ToolButton4Click);
}

QMenu *TMainForm::AddMenu(const QString &name, const QString &caption)
{
    QMenu *menu = MainMenu1->addMenu(caption);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    storedCaptions_->Keep(menu->menuAction());
    return menu;
}

QAction *TMainForm::AddCommand(QMenu *menu, const QString &name, const QString &caption, const QString &picture,
                               void (TMainForm::*handler)(QObject *))
{
    QAction *item = menu->addAction(caption);
    item->setObjectName(name);
    if (!picture.isEmpty()) {
        item->setIcon(QIcon(TransparentPicture::fromFileByCornerColour(picturePath(picture))));
        // Shown whatever the desktop's habit about pictures in menus.
        item->setIconVisibleInMenu(true);
    }
    storedCaptions_->Keep(item);
    connect(item, &QAction::triggered, this, [this, item, handler] { guarded([&] { (this->*handler)(item); }); });
    return item;
}

QAction *TMainForm::AddBoundItem(QMenu *menu, QAction *action)
{
    // The item is the action itself: caption, hint, shortcut and state are the action's.
    menu->addAction(action);
    storedCaptions_->Keep(action);
    return action;
}

QToolButton *TMainForm::AddToolButton(const QString &name, int imageIndex, const QString &hint,
                                      const QString &caption, void (TMainForm::*handler)(QObject *))
{
    QToolButton *button = ToolBar1->AddButton(name, imageIndex, hint, caption);
    connect(button, &QToolButton::clicked, this, [this, button, handler] { guarded([&] { (this->*handler)(button); }); });
    return button;
}
