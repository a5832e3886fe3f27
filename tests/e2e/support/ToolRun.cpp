#include "ToolRun.h"

#include <QProcess>
#include <QProcessEnvironment>

ToolRun ToolRun::run(const QString &program, const QStringList &arguments,
                     const QString &display, int timeoutMs)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.remove(QStringLiteral("XAUTHORITY"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);

    ToolRun run;
    run.started = process.waitForStarted(timeoutMs);
    if (run.started) {
        run.finished = process.waitForFinished(timeoutMs);
        if (!run.finished) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    if (run.finished && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    return run;
}
