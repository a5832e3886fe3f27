#include "WindowArranger.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRect>
#include <QStyle>
#include <QStyleOptionTitleBar>

namespace {

QList<QMdiSubWindow *> minimised(const QList<QMdiSubWindow *> &windows, bool wanted)
{
    QList<QMdiSubWindow *> chosen;
    for (QMdiSubWindow *window : windows) {
        if (window->isVisible() && window->isMinimized() == wanted)
            chosen.append(window);
    }
    return chosen;
}

/** Cells of count strips along a length, the last one ending exactly at its end. */
int cellStart(int start, int length, int index, int count)
{
    return start + static_cast<int>(static_cast<long long>(length) * index / count);
}

/** The width at which the window's title bar shows its whole caption (Qt cuts it at the right, where the file name is). */
int widthForCaption(const QMdiSubWindow &window)
{
    QStyleOptionTitleBar option;
    option.initFrom(&window);
    option.text = window.windowTitle();
    option.titleBarFlags = window.windowFlags();
    option.titleBarState = int(window.windowState());
    option.subControls = QStyle::SC_All;
    option.rect = QRect(0, 0, window.width(), window.style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, &window));
    const QRect label = window.style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, &window);
    // Measured in bold, as some styles draw the caption, with room for a character to spare.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    return window.width() - label.width() + metrics.horizontalAdvance(window.windowTitle()) + metrics.averageCharWidth();
}

} // namespace

WindowArranger::WindowArranger(QMdiArea &area)
    : area_(area)
{
}

QRect WindowArranger::Domain() const
{
    return QRect(QPoint(0, 0), area_.maximumViewportSize());
}

void WindowArranger::ArrangeIcons(const QList<QMdiSubWindow *> &windows) const
{
    const QRect domain = Domain();
    int x = domain.left();
    int rowBottom = domain.bottom();
    int rowHeight = 0;
    for (QMdiSubWindow *icon : minimised(windows, true)) {
        const QSize size = icon->size();
        if (x > domain.left() && x + size.width() > domain.right() + 1) {
            x = domain.left();
            rowBottom -= rowHeight;
            rowHeight = 0;
        }
        icon->move(x, rowBottom - size.height() + 1);
        x += size.width();
        rowHeight = qMax(rowHeight, size.height());
    }
}

QSize WindowArranger::DocumentSize() const
{
    const QSize area = Domain().size();
    return QSize(qMax(area.width() * 3 / 4, 240), qMax(area.height() * 3 / 4, 120));
}

void WindowArranger::Cascade() const
{
    // Qt's cascade places the windows (its offsets, its columns) at the size they ask for.
    area_.cascadeSubWindows();
    // Hidden, the area arranges them once it shows.
    if (!area_.isVisible())
        return;
    const QList<QMdiSubWindow *> cascaded = minimised(area_.subWindowList(), false);
    if (cascaded.isEmpty())
        return;

    // The windows stand from the top left, or the top right in a right-to-left layout.
    const QRect domain = Domain();
    const bool rightToLeft = area_.layoutDirection() == Qt::RightToLeft;
    const auto lead = [&](const QRect &rect) {
        return rightToLeft ? domain.right() - rect.right() : rect.left() - domain.left();
    };
    int furthestLead = 0;
    int furthestTop = 0;
    for (QMdiSubWindow *window : cascaded) {
        furthestLead = qMax(furthestLead, lead(window->geometry()));
        furthestTop = qMax(furthestTop, window->y() - domain.top());
    }
    // As large as a new window while the last one still ends inside the area.
    const QSize common = DocumentSize().boundedTo(QSize(domain.width() - furthestLead, domain.height() - furthestTop));

    for (QMdiSubWindow *window : cascaded) {
        const QRect placed = window->geometry();
        QSize size = common;
        size.setWidth(qMax(size.width(), qMin(widthForCaption(*window), domain.width() - lead(placed))));
        size = size.expandedTo(placed.size());
        QRect rect(placed.topLeft(), size);
        if (rightToLeft)
            rect.moveRight(placed.right());
        window->setGeometry(rect);
    }
}

void WindowArranger::Tile(const QList<QMdiSubWindow *> &windows, Tiling tiling,
                          const QList<QMdiSubWindow *> &iconOrder) const
{
    const QList<QMdiSubWindow *> tiled = minimised(windows, false);
    if (tiled.isEmpty())
        return;

    QRect domain = Domain();
    QList<QMdiSubWindow *> icons;
    for (QMdiSubWindow *window : iconOrder) {
        if (windows.contains(window))
            icons.append(window);
    }
    icons = minimised(icons, true);
    if (!icons.isEmpty()) {
        ArrangeIcons(icons);
        int iconsTop = domain.bottom() + 1;
        for (QMdiSubWindow *icon : icons)
            iconsTop = qMin(iconsTop, icon->y());
        // Leave the icons uncovered unless that would leave next to nothing.
        if (iconsTop - domain.top() >= domain.height() / 2)
            domain.setBottom(iconsTop - 1);
    }

    QSize smallest(0, 0);
    for (QMdiSubWindow *window : tiled) {
        if (window->isMaximized())
            window->showNormal();
        smallest = smallest.expandedTo(window->minimumSizeHint()).expandedTo(window->minimumSize());
    }

    // Strips along the tiling direction; more of them side by side once they would get too thin.
    const bool horizontal = tiling == Tiling::Horizontal;
    const int length = horizontal ? domain.height() : domain.width();
    const int thinnest = qMax(1, horizontal ? smallest.height() : smallest.width());
    const int perStrip = qMax(1, length / thinnest);
    const int count = static_cast<int>(tiled.size());
    const int strips = (count + perStrip - 1) / perStrip;

    int index = 0;
    for (int strip = 0; strip < strips; ++strip) {
        const int inStrip = strip == strips - 1 ? count - index : (count + strips - 1) / strips;
        if (inStrip <= 0)
            break;
        for (int cell = 0; cell < inStrip; ++cell, ++index) {
            QRect rect;
            if (horizontal) {
                const int left = cellStart(domain.left(), domain.width(), strip, strips);
                const int right = cellStart(domain.left(), domain.width(), strip + 1, strips);
                const int top = cellStart(domain.top(), domain.height(), cell, inStrip);
                const int bottom = cellStart(domain.top(), domain.height(), cell + 1, inStrip);
                rect = QRect(left, top, right - left, bottom - top);
            } else {
                const int top = cellStart(domain.top(), domain.height(), strip, strips);
                const int bottom = cellStart(domain.top(), domain.height(), strip + 1, strips);
                const int left = cellStart(domain.left(), domain.width(), cell, inStrip);
                const int right = cellStart(domain.left(), domain.width(), cell + 1, inStrip);
                rect = QRect(left, top, right - left, bottom - top);
            }
            tiled.at(index)->setGeometry(rect);
        }
    }
}

void WindowArranger::MinimizeAll(const QList<QMdiSubWindow *> &windows) const
{
    for (QMdiSubWindow *window : windows)
        window->showMinimized();
}
