#include "FocusOrder.h"

#include <QMdiSubWindow>

void FocusOrder::Add(QMdiSubWindow *window)
{
    if (!Contains(window))
        windows_.append(window);
}

void FocusOrder::Focused(QMdiSubWindow *window)
{
    windows_.removeIf([window](const QPointer<QMdiSubWindow> &w) { return w.isNull() || w == window; });
    windows_.prepend(window);
}

QList<QMdiSubWindow *> FocusOrder::Windows() const
{
    QList<QMdiSubWindow *> live;
    for (const QPointer<QMdiSubWindow> &window : windows_) {
        if (window)
            live.append(window);
    }
    return live;
}

bool FocusOrder::Contains(const QMdiSubWindow *window) const
{
    for (const QPointer<QMdiSubWindow> &w : windows_) {
        if (w == window)
            return true;
    }
    return false;
}
