#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

/**
 * Openbox on a test's X server, so that windows get the frames, the moves
 * and the sizing of a real desktop. Its configuration is Debian's default;
 * its home is a folder of its own. Stopped by its process id.
 */
class WindowManager
{
public:
    WindowManager() = default;
    ~WindowManager();
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    /** Starts it and waits, at most timeoutMs, until it manages the screen. */
    bool start(const QString &display, int timeoutMs = 15000);
    void stop();
    QString error() const { return error_; }

private:
    QTemporaryDir home_;
    QProcess process_;
    QString error_;
};
