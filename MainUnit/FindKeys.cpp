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
    Find = Add(QStringLiteral("FindKey"), QKeySequence(Qt::CTRL | Qt::Key_F),
               [](DocumentFind &find) { find.Open(FindBar::Mode::Find); });
    FindNext = Add(QStringLiteral("FindNextKey"), QKeySequence(Qt::Key_F3), [](DocumentFind &find) { find.FindNext(); });
    FindPrevious = Add(QStringLiteral("FindPreviousKey"), QKeySequence(Qt::SHIFT | Qt::Key_F3),
                       [](DocumentFind &find) { find.FindPrevious(); });
    Replace = Add(QStringLiteral("ReplaceKey"), QKeySequence(Qt::CTRL | Qt::Key_H),
                  [](DocumentFind &find) { find.Open(FindBar::Mode::Replace); });
    GoToLine = Add(QStringLiteral("GoToLineKey"), QKeySequence(Qt::CTRL | Qt::Key_G),
                   [](DocumentFind &find) { find.Open(FindBar::Mode::Line); });
}

QAction *FindKeys::Add(const QString &name, const QKeySequence &key, std::function<void(DocumentFind &)> command)
{
    // In no menu and on no widget: the menu shortcuts' look-up runs it.
    auto *action = new QAction(this);
    action->setObjectName(name);
    action->setShortcut(key);
    connect(action, &QAction::triggered, this, [this, command = std::move(command)] {
        guarded([&] {
            // The active document of the frame while the frame is the active window (not the About box).
            TChildForm *document = QApplication::activeWindow() == &frame_ ? frame_.ActiveMDIChild() : nullptr;
            if (document)
                command(document->Find());
        });
    });
    return action;
}
