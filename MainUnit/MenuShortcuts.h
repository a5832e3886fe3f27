#pragma once

#include <QObject>

#include <functional>

class QAction;
class QKeyEvent;
class QMenuBar;
class QWidget;

/**
 * The shortcut keys of the menu items, looked up for the main window
 * whichever of the program's windows has the focus. A key that belongs to
 * an item first brings the enabled states up to date, then runs the item if
 * it is enabled; either way the key is used up and reaches no control, so a
 * text area never handles a disabled Ctrl+C itself. Every other key goes on
 * as usual. While a modal window is up, or the main window is disabled, the
 * keys are left to it.
 */
class MenuShortcuts : public QObject
{
    Q_OBJECT

public:
    /** Watches every key of the application from now on. */
    MenuShortcuts(QWidget &mainWindow, QMenuBar &menuBar, std::function<void()> updateStates);
    ~MenuShortcuts() override;

    /** Commands of no menu whose keys are looked up as the items' are. */
    void AddCommands(const QList<QAction *> &commands);

    /** The menu item (or added command) whose shortcut the key is, or none. */
    QAction *ItemFor(const QKeyEvent &key) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget &mainWindow_;
    QMenuBar &menuBar_;
    std::function<void()> updateStates_;
    QList<QAction *> commands_;
};
