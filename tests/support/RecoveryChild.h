#pragma once

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

/**
 * A QUILLORA of the recovery tests (tests/recovery_child.cpp) in a process
 * of its own, with a state folder and a documents folder of its own that
 * outlive it, so the records it leaves can be read once it is killed.
 */
class RecoveryChild
{
public:
    /** One step as the child reported it. */
    struct Step
    {
        int number = 0;
        QByteArray op;
        /** The text after it: size and hash, as nameOf() gives them. */
        QByteArray text;
        /** The last step forced to disk when it was done. */
        int durable = 0;
        /** When its report came, by the test's clock. */
        qint64 reportedMs = 0;
    };

    RecoveryChild();
    ~RecoveryChild();
    RecoveryChild(const RecoveryChild &) = delete;
    RecoveryChild &operator=(const RecoveryChild &) = delete;

    /** Runs in the state folder of another, as a second program of the same user. */
    void shareStateOf(const RecoveryChild &other) { state_ = other.stateFolder(); }

    /** Runs the child under a program of its own (strace and its options), which runs it in turn. */
    void runUnder(const QStringList &command) { wrapper_ = command; }

    /** Starts the child in a mode ("edit", "offer") with the arguments that follow its state folder. */
    bool start(const QString &mode, const QStringList &arguments);

    /** The next line it says; empty when it said nothing within timeoutMs or ended. */
    QByteArray line(int timeoutMs = 60000);
    /** Reads on to the next step of an editing child; false when none came. */
    bool nextStep(Step &step, int timeoutMs = 60000);
    /** Lets an editing child take its next step. */
    void go();
    /** Says a line to a child that waits for one. */
    void tell(const QByteArray &line);

    /**
     * Waits until the child holds a file open in folder (a save being
     * written there); false when it reported its next step first.
     */
    bool waitForFileOpenIn(const QString &folder, int timeoutMs = 30000);

    /** SIGKILL to the child itself (not to a program it runs under), as a crash; what it had said by then is read too. */
    void kill();
    /** Waits for a child that was told to end. */
    bool waitForEnd(int timeoutMs = 30000);

    QString stateFolder() const;
    QString recoveryFolder() const;
    QString documentsFolder() const;

    const QMap<int, Step> &steps() const { return steps_; }
    /** The texts a step announced before it began, by step. */
    const QMap<int, QByteArray> &expected() const { return expected_; }
    /** The last step reported, and the last forced to disk. */
    int lastStep() const { return steps_.isEmpty() ? -1 : steps_.lastKey(); }
    int durable() const { return durable_; }
    /** The files its saves went to, in order (a save may have been cut short). */
    const QStringList &saves() const { return saves_; }
    QByteArray errors();

    /** A text named as the child names it: size and hash of its bytes. */
    static QByteArray nameOf(const QByteArray &text);

private:
    void take(const QByteArray &line);

    QTemporaryDir root_;
    QString state_;
    QProcess process_;
    QByteArray pending_;
    QMap<int, Step> steps_;
    QMap<int, QByteArray> expected_;
    int durable_ = 0;
    QStringList saves_;
    QString childRoot_;
    QByteArray errors_;
    QStringList wrapper_;
    qint64 pid_ = 0;
};

/**
 * What a next start would give back from a state folder: the text rebuilt
 * from the records the real start-up finds (RecoveryOrphans, RecoveryRebuild).
 */
struct RecoveredText
{
    /** How many documents were found, and how the first rebuild went (a RecoveryRebuild::Outcome). */
    int documents = 0;
    int outcome = 0;
    QByteArray text;
    QString caption;
};

RecoveredText recoverFrom(const QString &stateFolder);
