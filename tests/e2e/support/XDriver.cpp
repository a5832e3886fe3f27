#include "XDriver.h"

#include "ToolRun.h"
#include "XWindowInfo.h"

#include <QDeadlineTimer>
#include <QTest>

namespace {

constexpr int PollMs = 50;

/** Waits between two looks, handling the test's own events meanwhile (a session manager's). */
void pause()
{
    QTest::qWait(PollMs);
}

} // namespace

QString XDriver::exactTitle(const QString &title)
{
    QString pattern = QStringLiteral("^");
    for (const QChar c : title) {
        if (QStringLiteral("\\^$.|?*+()[]{}").contains(c))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern + QLatin1Char('$');
}

bool XDriver::xdotool(const QStringList &arguments, QByteArray *output) const
{
    const ToolRun run = ToolRun::run(QStringLiteral("xdotool"), arguments, display_);
    if (output)
        *output = run.output;
    return run.succeeded();
}

QList<qulonglong> XDriver::windows(qint64 pid, const QString &titleRegex) const
{
    QStringList arguments = {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--pid"), QString::number(pid)};
    if (!titleRegex.isEmpty())
        arguments << QStringLiteral("--name") << titleRegex;
    QByteArray output;
    // A search that finds nothing exits with 1: that is an empty list, not a fault.
    xdotool(arguments, &output);
    QList<qulonglong> found;
    for (const QByteArray &line : output.split('\n')) {
        bool ok = false;
        const qulonglong id = line.trimmed().toULongLong(&ok);
        if (ok)
            found.append(id);
    }
    return found;
}

qulonglong XDriver::waitForWindow(qint64 pid, const QString &titleRegex, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    do {
        const QList<qulonglong> found = windows(pid, titleRegex);
        if (!found.isEmpty())
            return found.first();
        pause();
    } while (!deadline.hasExpired());
    return 0;
}

bool XDriver::waitForNoWindow(qint64 pid, const QString &titleRegex, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    do {
        if (windows(pid, titleRegex).isEmpty())
            return true;
        pause();
    } while (!deadline.hasExpired());
    return false;
}

qulonglong XDriver::waitForNewWindow(qint64 pid, const QList<qulonglong> &known, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    do {
        for (const qulonglong window : windows(pid)) {
            if (!known.contains(window))
                return window;
        }
        pause();
    } while (!deadline.hasExpired());
    return 0;
}

QRect XDriver::geometry(qulonglong window) const
{
    return XWindowInfo::outerFrame(display_, window);
}

bool XDriver::waitForGeometry(qulonglong window, const QRect &rect, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    do {
        if (geometry(window) == rect)
            return true;
        pause();
    } while (!deadline.hasExpired());
    return false;
}

bool XDriver::focus(qulonglong window) const
{
    return xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
}

bool XDriver::minimize(qulonglong window) const
{
    return xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), QString::number(window)});
}

qulonglong XDriver::activeWindow() const
{
    QByteArray output;
    if (!xdotool({QStringLiteral("getactivewindow")}, &output))
        return 0;
    return output.trimmed().toULongLong();
}

bool XDriver::type(const QString &text) const
{
    // xdotool's own typing sends "\n" as the Linefeed key, which no
    // keyboard's Return is, and drops a repeated letter that the keymap
    // lacks. So plain ASCII is typed, line breaks and tabs are their keys,
    // and every other character is pressed as its Unicode keysym, which the
    // test server's keymap holds for Cyrillic (CyrillicKeymap).
    QString ascii;
    QStringList keys;
    const auto flush = [&] {
        bool ok = true;
        if (!ascii.isEmpty())
            ok = xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), ascii});
        if (ok && !keys.isEmpty())
            ok = key(keys);
        ascii.clear();
        keys.clear();
        return ok;
    };
    for (const QChar c : text) {
        const bool plain = c.unicode() >= 0x20 && c.unicode() < 0x7F;
        if (plain != keys.isEmpty() && !flush())
            return false;
        if (plain)
            ascii += c;
        else if (c == QLatin1Char('\n'))
            keys << QStringLiteral("Return");
        else if (c == QLatin1Char('\t'))
            keys << QStringLiteral("Tab");
        else
            keys << QStringLiteral("U%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    }
    return flush();
}

bool XDriver::typeSteadily(const QString &text, int delayMs) const
{
    QStringList keys;
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            keys << QStringLiteral("Return");
        else if (c == QLatin1Char(' '))
            keys << QStringLiteral("space");
        else if (c.unicode() < 0x80 && c.isLetterOrNumber())
            keys << QString(c);
        else
            keys << QStringLiteral("U%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    }
    const int took = int(keys.size()) * delayMs;
    return ToolRun::run(QStringLiteral("xdotool"),
                        QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QString::number(delayMs)} + keys,
                        display_, took + 20000)
        .succeeded();
}

bool XDriver::key(const QStringList &keys) const
{
    return xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")} + keys);
}

bool XDriver::click(qulonglong window, int x, int y) const
{
    // xdotool's own window-relative moves miss by the frame's offset once a
    // window manager has reparented the window.
    const QRect client = XWindowInfo::clientRect(display_, window);
    if (!client.isValid())
        return false;
    return xdotool({QStringLiteral("mousemove"), QString::number(client.x() + x), QString::number(client.y() + y),
                    QStringLiteral("click"), QStringLiteral("1")});
}

bool XDriver::drag(const QPoint &from, const QPoint &to) const
{
    // In steps, as a hand moves: window managers follow the pointer's motion.
    const QPoint middle = (from + to) / 2;
    const QString pause = QStringLiteral("0.1");
    return xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                    QStringLiteral("sleep"), pause, QStringLiteral("mousedown"), QStringLiteral("1"),
                    QStringLiteral("sleep"), pause,
                    QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y()),
                    QStringLiteral("sleep"), pause,
                    QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y()),
                    QStringLiteral("sleep"), pause, QStringLiteral("mouseup"), QStringLiteral("1")});
}

bool XDriver::doubleClick(const QPoint &at) const
{
    return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                    QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
}

bool XDriver::moveResize(qulonglong window, const QRect &rect) const
{
    return xdotool({QStringLiteral("windowmove"), QString::number(window),
                    QString::number(rect.x()), QString::number(rect.y())})
        && xdotool({QStringLiteral("windowsize"), QString::number(window),
                    QString::number(rect.width()), QString::number(rect.height())});
}
