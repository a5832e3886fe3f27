#pragma once

#include <QProcess>
#include <QString>

/**
 * An Xvfb server of the test's own. The server picks a free display number
 * itself (-displayfd), so tests running side by side never race for one,
 * and it is stopped by its process id.
 */
class XServer
{
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    /** Starts the server and waits, at most timeoutMs, until it takes connections. */
    bool start(int timeoutMs = 15000);
    void stop();

    /** ":N", empty until started. */
    QString display() const { return display_; }

    /** A picture of the whole screen as a PNG file; false when none could be taken. */
    bool screenshot(const QString &path) const;

    /** Why start() failed, for the test's message. */
    QString error() const { return error_; }

private:
    QProcess server_;
    QString display_;
    QString error_;
};
