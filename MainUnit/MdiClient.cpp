#include "MdiClient.h"

#include "WindowArranger.h"

#include "platform/widgets/Application.h"

#include <QMdiSubWindow>

MdiClient::MdiClient(QWidget *parent)
    : QMdiArea(parent)
{
}

void MdiClient::AddWindow(QMdiSubWindow *window)
{
    addSubWindow(window);
    // Connected after QMdiArea's own handler, which lines the icons up in
    // creation order: this one runs after it and puts them right.
    connect(window, &QMdiSubWindow::windowStateChanged, this,
            [this, window](Qt::WindowStates oldState, Qt::WindowStates newState) {
                guarded([&] { StateChanged(window, oldState, newState); });
            });
}

QList<QMdiSubWindow *> MdiClient::IconOrder() const
{
    const QList<QMdiSubWindow *> windows = subWindowList();
    QList<QMdiSubWindow *> icons;
    for (const QPointer<QMdiSubWindow> &window : minimised_) {
        if (window && window->isMinimized() && windows.contains(window))
            icons.append(window);
    }
    return icons;
}

void MdiClient::showEvent(QShowEvent *event)
{
    KeepingIconOrder([&] { QMdiArea::showEvent(event); });
}

void MdiClient::resizeEvent(QResizeEvent *event)
{
    KeepingIconOrder([&] { QMdiArea::resizeEvent(event); });
}

void MdiClient::timerEvent(QTimerEvent *event)
{
    KeepingIconOrder([&] { QMdiArea::timerEvent(event); });
}

void MdiClient::StateChanged(QMdiSubWindow *window, Qt::WindowStates oldState, Qt::WindowStates newState)
{
    const bool was = oldState.testFlag(Qt::WindowMinimized);
    const bool is = newState.testFlag(Qt::WindowMinimized);
    if (was == is)
        return;
    minimised_.removeIf([window](const QPointer<QMdiSubWindow> &w) { return w.isNull() || w == window; });
    if (is)
        minimised_.append(window);
    LineUpIcons();
}

template <typename Handler>
void MdiClient::KeepingIconOrder(Handler handler)
{
    const QList<QMdiSubWindow *> icons = IconOrder();
    QList<QPoint> before;
    for (QMdiSubWindow *icon : icons)
        before.append(icon->pos());
    handler();
    for (qsizetype i = 0; i < icons.size(); ++i) {
        if (icons.at(i)->pos() != before.at(i)) {
            LineUpIcons();
            return;
        }
    }
}

void MdiClient::LineUpIcons()
{
    const QList<QMdiSubWindow *> icons = IconOrder();
    if (!icons.isEmpty() && isVisible())
        WindowArranger(*this).ArrangeIcons(icons);
}
