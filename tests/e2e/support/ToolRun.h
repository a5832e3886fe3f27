#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/** One run of a command-line tool against an X display, bounded in time. */
struct ToolRun {
    bool started = false;
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;

    bool succeeded() const { return started && finished && exitCode == 0; }

    /** Runs program; a run still going after timeoutMs is killed. */
    static ToolRun run(const QString &program, const QStringList &arguments,
                       const QString &display, int timeoutMs = 20000);
};
