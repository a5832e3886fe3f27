#include "QuilloraProcess.h"

#include <QDir>
#include <QFile>

QuilloraProcess::QuilloraProcess(QString display)
    : display_(std::move(display))
{
    if (!root_.isValid())
        return;
    QDir root(root_.path());
    for (const QString &folder : {QStringLiteral("home"), QStringLiteral("config"), QStringLiteral("state"),
                                  QStringLiteral("runtime"), QStringLiteral("documents")})
        root.mkpath(folder);
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QuilloraProcess::~QuilloraProcess()
{
    stop();
}

bool QuilloraProcess::start(const QProcessEnvironment &extra)
{
    stop();
    QDir root(root_.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Nothing of the test run's own desktop may reach the program.
    for (const QString &name : {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("SESSION_MANAGER"),
                                QStringLiteral("XAUTHORITY"), QStringLiteral("WAYLAND_DISPLAY")})
        environment.remove(name);
    environment.insert(QStringLiteral("DISPLAY"), display_);
    environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), root.filePath(QStringLiteral("state")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
    environment.insert(extra);
    process_.setProcessEnvironment(environment);
    process_.setWorkingDirectory(root.filePath(QStringLiteral("documents")));
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(QStringLiteral(QUILLORA_PROGRAM), {});
    return process_.waitForStarted(10000);
}

bool QuilloraProcess::waitForExit(int timeoutMs)
{
    return process_.state() == QProcess::NotRunning || process_.waitForFinished(timeoutMs);
}

int QuilloraProcess::exitCode() const
{
    if (process_.state() != QProcess::NotRunning || process_.exitStatus() != QProcess::NormalExit)
        return -1;
    return process_.exitCode();
}

void QuilloraProcess::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
    // A program the test stops leaves no unsaved text to offer the next start.
    QDir(recoveryFolder()).removeRecursively();
}

void QuilloraProcess::kill()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.kill();
    process_.waitForFinished(5000);
}

QString QuilloraProcess::recoveryFolder() const
{
    return QDir(root_.path()).filePath(QStringLiteral("state/quillora/recovery"));
}

QByteArray QuilloraProcess::errors()
{
    errors_ += process_.readAllStandardError();
    return errors_;
}

QString QuilloraProcess::documentsFolder() const
{
    return QDir(root_.path()).filePath(QStringLiteral("documents"));
}

QString QuilloraProcess::settingsPath() const
{
    return QDir(root_.path()).filePath(QStringLiteral("config/quillora/options.ini"));
}
