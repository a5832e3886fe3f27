#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

/**
 * What the X server knows of windows, read directly (Xlib): where a
 * window's outer frame stands, and whether a window manager runs.
 */
namespace XWindowInfo {

/** The window itself on the screen, without any frame; invalid when it cannot be read. */
QRect clientRect(const QString &display, qulonglong window);

/**
 * The window's outer frame on the screen: the window itself widened by the
 * frame a window manager announces (_NET_FRAME_EXTENTS); without a window
 * manager, the window alone. Invalid when the window cannot be read.
 */
QRect outerFrame(const QString &display, qulonglong window);

/** The window's _NET_WM_STATE atoms by name ("_NET_WM_STATE_MAXIMIZED_HORZ"...). */
QStringList states(const QString &display, qulonglong window);

/** The windows a window manager manages now (_NET_CLIENT_LIST); empty without one. */
QList<qulonglong> managedWindows(const QString &display);

/** True while an EWMH window manager manages the screen. */
bool hasWindowManager(const QString &display);

} // namespace XWindowInfo
