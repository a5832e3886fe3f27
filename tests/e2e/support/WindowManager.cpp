#include "WindowManager.h"

#include "XWindowInfo.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QTest>

WindowManager::~WindowManager()
{
    stop();
}

bool WindowManager::start(const QString &display, int timeoutMs)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("HOME"), home_.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.path() + QStringLiteral("/.config"));
    environment.remove(QStringLiteral("SESSION_MANAGER"));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!process_.waitForStarted(timeoutMs)) {
        error_ = QStringLiteral("openbox did not start: ") + process_.errorString();
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    while (!XWindowInfo::hasWindowManager(display)) {
        if (deadline.hasExpired() || process_.state() != QProcess::Running) {
            error_ = QStringLiteral("openbox did not take the screen: ")
                + QString::fromLocal8Bit(process_.readAll());
            stop();
            return false;
        }
        QTest::qWait(50);
    }
    return true;
}

void WindowManager::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}
