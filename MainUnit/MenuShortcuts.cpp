#include "MenuShortcuts.h"

#include "platform/widgets/Application.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace {

QAction *findShortcut(const QList<QAction *> &items, const QKeySequence &key)
{
    for (QAction *item : items) {
        if (item->isSeparator())
            continue;
        if (!item->shortcut().isEmpty() && item->shortcut() == key)
            return item;
        if (QMenu *menu = item->menu()) {
            if (QAction *found = findShortcut(menu->actions(), key))
                return found;
        }
    }
    return nullptr;
}

} // namespace

MenuShortcuts::MenuShortcuts(QWidget &mainWindow, QMenuBar &menuBar, std::function<void()> updateStates)
    : QObject(&mainWindow)
    , mainWindow_(mainWindow)
    , menuBar_(menuBar)
    , updateStates_(std::move(updateStates))
{
    qApp->installEventFilter(this);
}

MenuShortcuts::~MenuShortcuts()
{
    qApp->removeEventFilter(this);
}

void MenuShortcuts::AddCommands(const QList<QAction *> &commands)
{
    commands_.append(commands);
}

QAction *MenuShortcuts::ItemFor(const QKeyEvent &key) const
{
    if (key.key() == 0 || key.key() == Qt::Key_unknown)
        return nullptr;
    // Shortcuts know Shift, Ctrl and Alt; other modifier keys do not count.
    const Qt::KeyboardModifiers modifiers
        = key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const QKeySequence sequence(QKeyCombination(modifiers, Qt::Key(key.key())));
    QAction *item = findShortcut(menuBar_.actions(), sequence);
    return item ? item : findShortcut(commands_, sequence);
}

bool MenuShortcuts::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    if (QApplication::activeModalWidget() || !mainWindow_.isEnabled())
        return false;

    bool usedUp = false;
    guarded([&] {
        auto *key = static_cast<QKeyEvent *>(event);
        QAction *item = ItemFor(*key);
        if (!item)
            return;
        // Used up in every case: taken here, it never becomes the control's own key.
        key->accept();
        usedUp = true;
        if (event->type() == QEvent::KeyPress && !QApplication::activePopupWidget()) {
            updateStates_();
            if (item->isEnabled())
                item->trigger();
        }
    });
    return usedUp;
}
