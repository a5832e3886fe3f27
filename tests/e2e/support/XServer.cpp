#include "XServer.h"

#include "CyrillicKeymap.h"
#include "ToolRun.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>

XServer::~XServer()
{
    stop();
}

bool XServer::start(int timeoutMs)
{
    // Xvfb writes the display number it chose to fd 1 once it is ready.
    server_.setProcessChannelMode(QProcess::SeparateChannels);
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"),
                   QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                   QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                   QStringLiteral("-noreset")});
    if (!server_.waitForStarted(timeoutMs)) {
        error_ = QStringLiteral("Xvfb did not start: ") + server_.errorString();
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray written;
    while (!written.contains('\n') && !deadline.hasExpired()
           && server_.state() == QProcess::Running) {
        server_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        written += server_.readAllStandardOutput();
    }
    bool ok = false;
    const int number = written.trimmed().toInt(&ok);
    if (!ok) {
        error_ = QStringLiteral("Xvfb named no display: ")
            + QString::fromLocal8Bit(server_.readAllStandardError());
        stop();
        return false;
    }
    display_ = QStringLiteral(":%1").arg(number);
    if (!CyrillicKeymap::install(display_, error_)) {
        stop();
        return false;
    }
    return true;
}

void XServer::stop()
{
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }
    display_.clear();
}

bool XServer::screenshot(const QString &path) const
{
    if (display_.isEmpty())
        return false;
    const ToolRun shot = ToolRun::run(QStringLiteral("import"),
                                      {QStringLiteral("-display"), display_, QStringLiteral("-window"),
                                       QStringLiteral("root"), path},
                                      display_);
    return shot.succeeded();
}
