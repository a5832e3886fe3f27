#include "XWindowInfo.h"

#include <QByteArray>
#include <QList>

// After every Qt header: Xlib defines "Bool" and friends as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace XWindowInfo {

namespace {

/** A display connection that closes itself; errors are only reported as failures. */
class Connection
{
public:
    explicit Connection(const QString &display)
        : display_(XOpenDisplay(display.toLocal8Bit().constData()))
    {
        XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    }
    ~Connection()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    Display *get() const { return display_; }

private:
    Display *display_;
};

/** The CARDINAL values of a window property; empty when it is not set. */
QList<long> cardinals(Display *display, Window window, const char *name)
{
    const Atom property = XInternAtom(display, name, True);
    if (property == None)
        return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    QList<long> values;
    if (XGetWindowProperty(display, window, property, 0, 16, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success
        && data && format == 32) {
        const auto *longs = reinterpret_cast<const long *>(data);
        for (unsigned long i = 0; i < count; ++i)
            values.append(longs[i]);
    }
    if (data)
        XFree(data);
    return values;
}

} // namespace

namespace {

QRect clientRectOn(Display *d, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, window, &attributes))
        return QRect();
    int x = 0, y = 0;
    Window child = None;
    if (!XTranslateCoordinates(d, window, attributes.root, 0, 0, &x, &y, &child))
        return QRect();
    return QRect(x, y, attributes.width, attributes.height);
}

} // namespace

QRect clientRect(const QString &display, qulonglong window)
{
    Connection connection(display);
    return connection.get() ? clientRectOn(connection.get(), Window(window)) : QRect();
}

QRect outerFrame(const QString &display, qulonglong window)
{
    Connection connection(display);
    Display *d = connection.get();
    if (!d)
        return QRect();
    QRect frame = clientRectOn(d, Window(window));
    const QList<long> extents = cardinals(d, Window(window), "_NET_FRAME_EXTENTS");
    if (frame.isValid() && extents.size() == 4)
        frame.adjust(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
    return frame;
}

QStringList states(const QString &display, qulonglong window)
{
    Connection connection(display);
    Display *d = connection.get();
    QStringList names;
    if (!d)
        return names;
    for (const long atom : cardinals(d, Window(window), "_NET_WM_STATE")) {
        if (char *name = XGetAtomName(d, Atom(atom))) {
            names.append(QString::fromLatin1(name));
            XFree(name);
        }
    }
    return names;
}

QList<qulonglong> managedWindows(const QString &display)
{
    Connection connection(display);
    Display *d = connection.get();
    QList<qulonglong> windows;
    if (!d)
        return windows;
    for (const long window : cardinals(d, DefaultRootWindow(d), "_NET_CLIENT_LIST"))
        windows.append(qulonglong(window));
    return windows;
}

bool hasWindowManager(const QString &display)
{
    Connection connection(display);
    Display *d = connection.get();
    if (!d)
        return false;
    const QList<long> check = cardinals(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK");
    return !check.isEmpty() && check.first() != 0;
}

} // namespace XWindowInfo
