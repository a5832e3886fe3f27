#pragma once

#include <QList>

class QMdiArea;
class QMdiSubWindow;
class QRect;
class QSize;

/**
 * Arranges the document windows inside the frame's area where QMdiArea has
 * no arrangement of its own, or where its own leaves them too small: icons
 * lined up along the bottom, the cascade, tiling one above another or side
 * by side, and minimising a list of windows in turn.
 */
class WindowArranger
{
public:
    /** One above another, each as wide as the area; or side by side, each as tall. */
    enum class Tiling { Horizontal, Vertical };

    explicit WindowArranger(QMdiArea &area);

    /**
     * Lines the minimised windows up along the bottom of the area, in the
     * order given, from left to right; a row that is full continues in a
     * row above it.
     */
    void ArrangeIcons(const QList<QMdiSubWindow *> &windows) const;

    /**
     * QMdiArea's cascade, with its offsets (and its columns, when the
     * windows are too many for one), and windows of a size to work in: as
     * large as a new window where the whole cascade then stays inside the
     * area, wide enough for the whole caption where the area allows, and
     * never smaller than QMdiArea makes them.
     */
    void Cascade() const;

    /** A new window's size: three quarters of the area, and no less than 240 x 120. */
    QSize DocumentSize() const;

    /**
     * Tiles the windows that are not minimised, the first at the top or
     * left, over the area above the minimised windows' icons, which are
     * lined up first in the order of icons. Windows that would come out
     * lower or narrower than they can be are tiled in more columns or rows
     * instead, so none reaches beyond the area.
     */
    void Tile(const QList<QMdiSubWindow *> &windows, Tiling tiling, const QList<QMdiSubWindow *> &iconOrder) const;

    /** Minimises the windows one after another, in the order given. */
    void MinimizeAll(const QList<QMdiSubWindow *> &windows) const;

private:
    /** The area without scroll bars: what the windows fill once they fit. */
    QRect Domain() const;

    QMdiArea &area_;
};
