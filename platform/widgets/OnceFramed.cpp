/*
 * Watches a window's events until its outer size exceeds its own, then hands the difference to the
 * action. Nothing happens before Arm is called, and the action runs at most once for each arming.
 */
#include "platform/widgets/OnceFramed.h"

#include "platform/widgets/Application.h"

#include <QEvent>
#include <QWidget>

OnceFramed::OnceFramed(QWidget &window, std::function<void(QSize frame)> action)
    : QObject(&window)
    , window_(window)
    , action_(std::move(action))
{
    window_.installEventFilter(this);
}

bool OnceFramed::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched != &window_ || !armed_ || !window_.isVisible()
        || (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize
            && type != QEvent::WindowActivate))
        return QObject::eventFilter(watched, event);

    const QSize frame = window_.frameGeometry().size() - window_.size();
    if (frame.width() > 0 || frame.height() > 0) {
        // Disarmed first, since a move or resize made by the action comes back through this
        // filter.
        armed_ = false;
        guarded([&] { action_(frame); });
    } else if (type == QEvent::WindowActivate) {
        armed_ = false;
    }
    return QObject::eventFilter(watched, event);
}
