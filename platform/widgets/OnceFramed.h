#pragma once

#include <QObject>
#include <QSize>

#include <functional>

class QWidget;

/**
 * Runs an action once the window manager's frame around a shown window is
 * known. Before a window is first shown Qt cannot know the frame, so bounds
 * that include it are made good afterwards. By the time the window is first
 * activated it is framed, or never will be: then the action is dropped.
 */
class OnceFramed : public QObject
{
public:
    /** The action gets the frame's size: outer size less the window's own. */
    OnceFramed(QWidget &window, std::function<void(QSize frame)> action);

    /** Waits for the frame (again). */
    void Arm() { armed_ = true; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget &window_;
    std::function<void(QSize)> action_;
    bool armed_ = false;
};
