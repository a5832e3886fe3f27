/*
 * Reads the application's focus state when constructed and hands it back when destroyed, passing
 * over a window or control since deleted or hidden.
 */
#include "platform/widgets/FocusRestorer.h"

#include <QApplication>

FocusRestorer::FocusRestorer()
    : window_(QApplication::activeWindow())
    , focus_(QApplication::focusWidget())
{
}

FocusRestorer::~FocusRestorer()
{
    if (!window_ || !window_->isVisible())
        return;
    window_->activateWindow();
    if (focus_ && focus_->isVisible() && focus_->window() == window_)
        focus_->setFocus(Qt::ActiveWindowFocusReason);
}
