#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

/**
 * build/quillora as a user starts it, on a given X display, with a home and
 * a configuration folder of its own that outlive one run, so a second start
 * finds what the first one stored. Stopped by its process id.
 */
class QuilloraProcess
{
public:
    explicit QuilloraProcess(QString display);
    ~QuilloraProcess();
    QuilloraProcess(const QuilloraProcess &) = delete;
    QuilloraProcess &operator=(const QuilloraProcess &) = delete;

    /** False when the folders could not be made. */
    bool isValid() const { return root_.isValid(); }

    /** Starts the program; extra is laid over its environment. */
    bool start(const QProcessEnvironment &extra = QProcessEnvironment());
    qint64 pid() const { return process_.processId(); }
    bool isRunning() const { return process_.state() != QProcess::NotRunning; }

    /** True once the program has ended by itself, within timeoutMs. */
    bool waitForExit(int timeoutMs = 10000);
    /** The exit code of a program that ended normally; -1 otherwise. */
    int exitCode() const;
    /**
     * Ends the program if it still runs: asked first, then killed; what it
     * kept for recovery goes with it.
     */
    void stop();
    /** Kills the program at once (SIGKILL), as a crash would, leaving its recovery records. */
    void kill();
    /** Where the program keeps the recovery records. */
    QString recoveryFolder() const;

    /** What the program wrote to its standard error, for failure messages. */
    QByteArray errors();

    /** A folder for the documents of the test. */
    QString documentsFolder() const;
    /** Where the program keeps "options.ini". */
    QString settingsPath() const;

private:
    QString display_;
    QTemporaryDir root_;
    QProcess process_;
    QByteArray errors_;
};
