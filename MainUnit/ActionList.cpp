#include "ActionList.h"

#include "ChildUnit/ChildUnit.h"
#include "MainUnit.h"
#include "MdiClient.h"
#include "WindowArranger.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Memo.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenuBar>
#include <QMimeData>

#include <algorithm>

namespace {

const QString windowCategory = QStringLiteral("Window");
const QString editCategory = QStringLiteral("Edit");

bool clipboardHoldsText()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

QList<QMdiSubWindow *> asSubWindows(const QList<TChildForm *> &documents)
{
    return QList<QMdiSubWindow *>(documents.cbegin(), documents.cend());
}

} // namespace

TActionList::TActionList(TMainForm &frame)
    : QObject(&frame)
    , frame_(frame)
{
    setObjectName(QStringLiteral("ActionList1"));
    Arrange1 = Add(QStringLiteral("Arrange1"), windowCategory, QStringLiteral("Упорядочить значки"), {}, {},
                   &TActionList::ArrangeIcons);
    Cascade1 = Add(QStringLiteral("Cascade1"), windowCategory, QStringLiteral("Каскадом"), {}, {},
                   &TActionList::CascadeWindows);
    Close1 = Add(QStringLiteral("Close1"), windowCategory, QStringLiteral("Закрыть"), {}, {},
                 &TActionList::CloseActiveWindow);
    MinimizeAll1 = Add(QStringLiteral("MinimizeAll1"), windowCategory, QStringLiteral("Минимизировать все"), {}, {},
                       &TActionList::MinimizeAllWindows);
    TileHorizontally1 = Add(QStringLiteral("TileHorizontally1"), windowCategory,
                            QStringLiteral("Упорядочить по горизонтали"), {}, {},
                            &TActionList::TileWindowsHorizontally);
    TileVertically1 = Add(QStringLiteral("TileVertically1"), windowCategory,
                          QStringLiteral("Упорядочить по вертикали"), {}, {}, &TActionList::TileWindowsVertically);
    Copy1 = Add(QStringLiteral("Copy1"), editCategory, QStringLiteral("Копировать"), QStringLiteral("Copy"),
                QKeySequence(Qt::CTRL | Qt::Key_C), &TActionList::CopySelection);
    Cut1 = Add(QStringLiteral("Cut1"), editCategory, QStringLiteral("Вырезать"), QStringLiteral("Cut"),
               QKeySequence(Qt::CTRL | Qt::Key_X), &TActionList::CutSelection);
    Paste1 = Add(QStringLiteral("Paste1"), editCategory, QStringLiteral("Вставить"), QStringLiteral("Paste"),
                 QKeySequence(Qt::CTRL | Qt::Key_V), &TActionList::PasteClipboard);

    // A menu opened from the keyboard moves the focus to the menu bar for as
    // long as it is open; the text area counts as focused all the same.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        guarded([&] {
            if (now && now == frame_.menuBar() && old != now)
                focusBeforeMenuBar_ = old;
        });
    });

    // Never seen: the states are worked out before any item is shown or run.
    for (QAction *action : {Arrange1, Cascade1, Close1, MinimizeAll1, TileHorizontally1, TileVertically1})
        action->setEnabled(false);
}

QList<QAction *> TActionList::Actions() const
{
    return actions_;
}

void TActionList::Update()
{
    TMemo *memo = ClipboardTarget();
    QLineEdit *field = memo ? nullptr : FieldTarget();
    const bool selection = memo ? memo->SelLength() > 0 : field && field->hasSelectedText();
    Cut1->setEnabled(selection && !(field && field->isReadOnly()));
    Copy1->setEnabled(selection);
    Paste1->setEnabled((memo || field) && clipboardHoldsText());

    const bool anyDocument = frame_.MDIChildCount() > 0;
    Arrange1->setEnabled(anyDocument);
    Cascade1->setEnabled(anyDocument);
    Close1->setEnabled(frame_.ActiveMDIChild() != nullptr);
    MinimizeAll1->setEnabled(anyDocument);
    TileHorizontally1->setEnabled(anyDocument);
    TileVertically1->setEnabled(anyDocument);
}

TMemo *TActionList::ClipboardTarget() const
{
    if (QApplication::activeWindow() != &frame_)
        return nullptr;
    TChildForm *document = frame_.ActiveMDIChild();
    QWidget *focused = frame_.focusWidget();
    if (focused && focused == frame_.menuBar())
        focused = focusBeforeMenuBar_;
    if (!document || focused != document->Memo1)
        return nullptr;
    return document->Memo1;
}

QLineEdit *TActionList::FieldTarget() const
{
    if (QApplication::activeWindow() != &frame_)
        return nullptr;
    TChildForm *document = frame_.ActiveMDIChild();
    auto *field = qobject_cast<QLineEdit *>(frame_.focusWidget());
    return document && field && document->isAncestorOf(field) ? field : nullptr;
}

QAction *TActionList::Add(const QString &name, const QString &category, const QString &caption,
                          const QString &hint, const QKeySequence &shortcut, Effect effect)
{
    auto *action = new QAction(caption, this);
    action->setObjectName(name);
    action->setProperty("Category", category);
    action->setStatusTip(hint);
    action->setShortcut(shortcut);
    // Items bound to actions are plain text items.
    action->setIconVisibleInMenu(false);
    connect(action, &QAction::triggered, this, [this, action, effect] { guarded([&] { Execute(action, effect); }); });
    actions_.append(action);
    return action;
}

void TActionList::Execute(QAction *action, Effect effect)
{
    Update();
    if (action->isEnabled())
        (this->*effect)();
}

void TActionList::CutSelection()
{
    if (TMemo *memo = ClipboardTarget())
        memo->CutToClipboard();
    else if (QLineEdit *field = FieldTarget())
        field->cut();
}

void TActionList::CopySelection()
{
    if (TMemo *memo = ClipboardTarget())
        memo->CopyToClipboard();
    else if (QLineEdit *field = FieldTarget())
        field->copy();
}

void TActionList::PasteClipboard()
{
    if (TMemo *memo = ClipboardTarget())
        memo->PasteFromClipboard();
    else if (QLineEdit *field = FieldTarget())
        field->paste();
}

void TActionList::ArrangeIcons()
{
    WindowArranger(*frame_.DocumentArea).ArrangeIcons(frame_.DocumentArea->IconOrder());
}

void TActionList::CascadeWindows()
{
    WindowArranger(*frame_.DocumentArea).Cascade();
}

void TActionList::CloseActiveWindow()
{
    if (TChildForm *document = frame_.ActiveMDIChild())
        document->Close();
}

void TActionList::MinimizeAllWindows()
{
    // Least recently focused first, the most recently focused last.
    QList<TChildForm *> documents = frame_.MDIChildren();
    std::reverse(documents.begin(), documents.end());
    WindowArranger(*frame_.DocumentArea).MinimizeAll(asSubWindows(documents));
}

void TActionList::TileWindowsHorizontally()
{
    WindowArranger(*frame_.DocumentArea).Tile(asSubWindows(frame_.MDIChildren()), WindowArranger::Tiling::Horizontal,
                                              frame_.DocumentArea->IconOrder());
}

void TActionList::TileWindowsVertically()
{
    WindowArranger(*frame_.DocumentArea).Tile(asSubWindows(frame_.MDIChildren()), WindowArranger::Tiling::Vertical,
                                              frame_.DocumentArea->IconOrder());
}
