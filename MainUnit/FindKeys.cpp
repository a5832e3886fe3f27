#include "MainUnit/FindKeys.h"

#include "ChildUnit/ChildUnit.h"
#include "ChildUnit/DocumentFind.h"
#include "MainUnit/MainUnit.h"
#include "platform/widgets/Application.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>

FindKeys::FindKeys(TMainForm &frame)
    : QObject(&frame)
    , frame_(frame)
{
    setObjectName(QStringLiteral("FindKeys"));
    Find = Add(QStringLiteral("FindKey"), QKeySequence(Qt::CTRL | Qt::Key_F), &FindKeys::OpenFind);
    FindNext = Add(QStringLiteral("FindNextKey"), QKeySequence(Qt::Key_F3), &FindKeys::Next);
    FindPrevious = Add(QStringLiteral("FindPreviousKey"), QKeySequence(Qt::SHIFT | Qt::Key_F3), &FindKeys::Previous);
    Replace = Add(QStringLiteral("ReplaceKey"), QKeySequence(Qt::CTRL | Qt::Key_H), &FindKeys::OpenReplace);
    GoToLine = Add(QStringLiteral("GoToLineKey"), QKeySequence(Qt::CTRL | Qt::Key_G), &FindKeys::OpenGoToLine);
}

QAction *FindKeys::Add(const QString &name, const QKeySequence &key, void (FindKeys::*command)())
{
    // In no menu and on no widget: the menu shortcuts' look-up runs it.
    auto *action = new QAction(this);
    action->setObjectName(name);
    action->setShortcut(key);
    connect(action, &QAction::triggered, this, [this, command] { guarded([&] { (this->*command)(); }); });
    return action;
}

DocumentFind *FindKeys::Target() const
{
    // The active document of the frame while the frame is the active window (not the About box).
    if (QApplication::activeWindow() != &frame_)
        return nullptr;
    TChildForm *document = frame_.ActiveMDIChild();
    return document ? &document->Find() : nullptr;
}

void FindKeys::OpenFind()
{
    if (DocumentFind *find = Target())
        find->Open(FindBar::Mode::Find);
}

void FindKeys::Next()
{
    if (DocumentFind *find = Target())
        find->FindNext();
}

void FindKeys::Previous()
{
    if (DocumentFind *find = Target())
        find->FindPrevious();
}

void FindKeys::OpenReplace()
{
    if (DocumentFind *find = Target())
        find->Open(FindBar::Mode::Replace);
}

void FindKeys::OpenGoToLine()
{
    if (DocumentFind *find = Target())
        find->Open(FindBar::Mode::Line);
}
