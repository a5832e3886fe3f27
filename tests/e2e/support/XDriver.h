#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

/**
 * Real X input and window look-ups through xdotool: what a user's keyboard
 * and mouse would send, and what a window manager would know of windows.
 * Every call is bounded in time; the waits poll until their deadline.
 */
class XDriver
{
public:
    explicit XDriver(QString display) : display_(std::move(display)) {}

    /** An extended regular expression that matches exactly this title. */
    static QString exactTitle(const QString &title);

    /** The process's mapped windows whose title matches titleRegex (every one when empty). */
    QList<qulonglong> windows(qint64 pid, const QString &titleRegex = QString()) const;
    /** The first such window to appear within timeoutMs; 0 when none did. */
    qulonglong waitForWindow(qint64 pid, const QString &titleRegex, int timeoutMs = 10000) const;
    /** True once no such window is mapped, within timeoutMs. */
    bool waitForNoWindow(qint64 pid, const QString &titleRegex, int timeoutMs = 10000) const;
    /** A mapped window of the process beyond those in known, within timeoutMs; 0 when none came. */
    qulonglong waitForNewWindow(qint64 pid, const QList<qulonglong> &known, int timeoutMs = 10000) const;

    /** The window's outer frame on the screen; invalid when it cannot be read. */
    QRect geometry(qulonglong window) const;
    /** True once the window stands at rect, within timeoutMs. */
    bool waitForGeometry(qulonglong window, const QRect &rect, int timeoutMs = 10000) const;

    /** Gives the window the keyboard focus, as a window manager does. */
    bool focus(qulonglong window) const;
    /** Minimises (iconifies) the window, as its frame's minimise button does. */
    bool minimize(qulonglong window) const;
    /** The window that has the keyboard focus now; 0 when it cannot be read. */
    qulonglong activeWindow() const;
    /** Types text key by key into whatever has the focus; a line break is the Return key. */
    bool type(const QString &text) const;
    /**
     * Types text one key every delayMs, as a steady hand does: letters
     * (Cyrillic included), digits, spaces and line breaks (Return).
     */
    bool typeSteadily(const QString &text, int delayMs) const;
    /** Presses and releases keys (keysym names, "ctrl+a" and the like) in turn. */
    bool key(const QStringList &keys) const;
    /** A left click at x, y inside the window. */
    bool click(qulonglong window, int x, int y) const;
    /** A drag with the left button held, from one point of the screen to another. */
    bool drag(const QPoint &from, const QPoint &to) const;
    /** A double click at a point of the screen. */
    bool doubleClick(const QPoint &at) const;
    /** Moves and sizes the window as a user's window manager would ask. */
    bool moveResize(qulonglong window, const QRect &rect) const;

private:
    bool xdotool(const QStringList &arguments, QByteArray *output = nullptr) const;

    QString display_;
};
