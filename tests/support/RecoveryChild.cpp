#include "RecoveryChild.h"

#include "platform/core/recovery/RecoveryOrphans.h"
#include "platform/core/recovery/RecoveryRebuild.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QHash>
#include <QThread>

#include <csignal>

RecoveryChild::RecoveryChild()
{
    QDir root(root_.path());
    root.mkpath(QStringLiteral("state"));
    root.mkpath(QStringLiteral("documents"));
}

RecoveryChild::~RecoveryChild()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(10000);
    }
    if (!childRoot_.isEmpty() && childRoot_.contains(QStringLiteral("quillora-test-")))
        QDir(childRoot_).removeRecursively();
}

bool RecoveryChild::start(const QString &mode, const QStringList &arguments)
{
    const QStringList own = QStringList{mode, stateFolder()} + arguments;
    if (wrapper_.isEmpty()) {
        process_.setProgram(QStringLiteral(RECOVERY_CHILD_PROGRAM));
        process_.setArguments(own);
    } else {
        process_.setProgram(wrapper_.first());
        process_.setArguments(wrapper_.mid(1) + QStringList{QStringLiteral(RECOVERY_CHILD_PROGRAM)} + own);
    }
    process_.setReadChannel(QProcess::StandardOutput);
    process_.start();
    return process_.waitForStarted(10000);
}

QByteArray RecoveryChild::line(int timeoutMs)
{
    const qint64 until = QDateTime::currentMSecsSinceEpoch() + timeoutMs;
    for (;;) {
        const qsizetype end = pending_.indexOf('\n');
        if (end >= 0) {
            const QByteArray line = pending_.left(end);
            pending_.remove(0, end + 1);
            take(line);
            return line;
        }
        const qint64 left = until - QDateTime::currentMSecsSinceEpoch();
        if (left <= 0)
            return {};
        if (process_.bytesAvailable() == 0 && !process_.waitForReadyRead(int(left))) {
            pending_ += process_.readAllStandardOutput();
            if (pending_.indexOf('\n') < 0)
                return {};
            continue;
        }
        pending_ += process_.readAllStandardOutput();
    }
}

void RecoveryChild::take(const QByteArray &line)
{
    const QList<QByteArray> words = line.split(' ');
    if (words.value(0) == "step" && words.size() == 6) {
        Step step;
        step.number = words[1].toInt();
        step.op = words[2];
        step.text = words[3] + ' ' + words[4];
        step.durable = words[5].toInt();
        step.reportedMs = QDateTime::currentMSecsSinceEpoch();
        steps_.insert(step.number, step);
        durable_ = std::max(durable_, step.durable);
    } else if (words.value(0) == "expect" && words.size() == 4) {
        expected_.insert(words[1].toInt(), words[2] + ' ' + words[3]);
    } else if (words.value(0) == "saving") {
        saves_.append(QString::fromUtf8(line.mid(7)));
    } else if (words.value(0) == "pid" && words.size() == 2) {
        pid_ = words[1].toLongLong();
    } else if (words.value(0) == "root") {
        childRoot_ = QString::fromUtf8(line.mid(5));
    }
}

bool RecoveryChild::nextStep(Step &step, int timeoutMs)
{
    for (;;) {
        const QByteArray said = line(timeoutMs);
        if (said.isEmpty())
            return false;
        if (said.startsWith("step ")) {
            step = steps_.last();
            return true;
        }
    }
}

void RecoveryChild::go()
{
    tell("go");
}

void RecoveryChild::tell(const QByteArray &line)
{
    process_.write(line + '\n');
    process_.waitForBytesWritten(5000);
}

bool RecoveryChild::waitForFileOpenIn(const QString &folder, int timeoutMs)
{
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(process_.processId()));
    const QString inside = QDir(folder).canonicalPath() + QLatin1Char('/');
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
        // A step reported: whatever it opened is closed again.
        process_.waitForReadyRead(0);
        pending_ += process_.readAllStandardOutput();
        if (pending_.startsWith("step ") || pending_.contains("\nstep "))
            return false;
        for (const QString &fd : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (QFile::symLinkTarget(descriptors.filePath(fd)).startsWith(inside))
                return true;
        }
        QThread::usleep(200);
    }
    return false;
}

void RecoveryChild::kill()
{
    if (pid_ > 0 && !wrapper_.isEmpty())
        ::kill(pid_t(pid_), SIGKILL);
    else
        process_.kill();
    process_.waitForFinished(10000);
    pending_ += process_.readAllStandardOutput();
    while (pending_.indexOf('\n') >= 0)
        line(0);
}

bool RecoveryChild::waitForEnd(int timeoutMs)
{
    process_.closeWriteChannel();
    const bool ended = process_.waitForFinished(timeoutMs);
    pending_ += process_.readAllStandardOutput();
    return ended && process_.exitStatus() == QProcess::NormalExit;
}

QString RecoveryChild::stateFolder() const
{
    if (!state_.isEmpty())
        return state_;
    return root_.filePath(QStringLiteral("state"));
}

QString RecoveryChild::recoveryFolder() const
{
    return stateFolder() + QStringLiteral("/quillora/recovery");
}

QString RecoveryChild::documentsFolder() const
{
    return root_.filePath(QStringLiteral("documents"));
}

QByteArray RecoveryChild::errors()
{
    errors_ += process_.readAllStandardError();
    return errors_;
}

QByteArray RecoveryChild::nameOf(const QByteArray &text)
{
    return QByteArray::number(text.size()) + ' ' + QByteArray::number(quint64(qHash(QByteArrayView(text), 0)), 16);
}

RecoveredText recoverFrom(const QString &stateFolder)
{
    const QByteArray own = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(stateFolder));
    RecoveredText recovered;
    {
        RecoveryOrphans orphans;
        recovered.documents = int(orphans.Documents().size());
        if (!orphans.Documents().empty()) {
            RecoveryOrphans::Document &document = orphans.Documents().front();
            RecoveryRebuild::Outcome outcome = RecoveryRebuild::Outcome::Done;
            recovered.text = RecoveryRebuild::Text(document.fd, document.parsed, outcome);
            recovered.outcome = int(outcome);
            recovered.caption = document.parsed.caption;
        }
    }
    qputenv("XDG_STATE_HOME", own);
    return recovered;
}
