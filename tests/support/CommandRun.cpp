#include "CommandRun.h"

#include <QProcess>

CommandRun CommandRun::run(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    CommandRun run;
    run.started = process.waitForStarted(10000);
    if (run.started && !process.waitForFinished(timeoutMs))
        process.kill();
    process.waitForFinished(5000);
    run.output = process.readAll();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}
