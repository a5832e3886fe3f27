#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/** One run of a command-line tool, its output and errors together, bounded in time. */
struct CommandRun {
    bool started = false;
    int exitCode = -1;
    QByteArray output;

    bool succeeded() const { return started && exitCode == 0; }

    /** Runs program; a run still going after timeoutMs is killed and counts as failed. */
    static CommandRun run(const QString &program, const QStringList &arguments, int timeoutMs = 120000);
};
