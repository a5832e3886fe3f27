// A document window's file: loaded and saved through the watch, and
// compared with the version the window knows whenever something may have
// changed it.

#include "ChildUnit/DocumentWatch.h"

#include "ChildUnit/ChildUnit.h"
#include "ChildUnit/DocumentRecorder.h"
#include "platform/core/errors/Exceptions.h"
#include "platform/core/files/ExpandFileName.h"
#include "platform/core/watch/FileWatcher.h"
#include "platform/core/recovery/RecoveryDigest.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Memo.h"

#include <QApplication>
#include <QEventLoop>
#include <QWindow>

int DocumentWatch::holds_ = 0;

namespace {

bool enabled = true;

/** Notifications of one write come in bursts; the file is compared once they stop. */
constexpr int settleMs = 150;
constexpr int retryMs = 200;

QString unansweredNote(const QString &message)
{
    return QStringLiteral("%1. The file system did not answer in time; it may be a network drive that cannot be reached")
        .arg(message);
}

} // namespace

DocumentWatch::DocumentWatch(TChildForm &document)
    : QObject(&document)
    , document_(document)
    , jobs_(this)
{
    settle_.setSingleShot(true);
    settle_.setInterval(settleMs);
    connect(&settle_, &QTimer::timeout, this, [this] {
        guarded([this] {
            checkWanted_ = true;
            Pump();
        });
    });
    retry_.setSingleShot(true);
    retry_.setInterval(retryMs);
    connect(&retry_, &QTimer::timeout, this, [this] { guarded([this] { AskWhenActive(); }); });

    connect(&document, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
        if (!(before & Qt::WindowActive) && (now & Qt::WindowActive))
            guarded([this] { Activated(); });
    });
    // Back from another program, perhaps the one that changed the file.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && IsActiveDocument())
            guarded([this] { Activated(); });
    });
    // The main window active again once a message box or dialog has gone.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { guarded([this] { AskWhenActive(); }); });
}

DocumentWatch::~DocumentWatch()
{
    Unwatch();
}

void DocumentWatch::SetEnabled(bool on)
{
    enabled = on;
}

void DocumentWatch::LoadFromFile(const QString &fileName)
{
    if (!enabled) {
        document_.Memo1->Lines.LoadFromFile(fileName);
        return;
    }
    const QString path = expandFileName(fileName);
    // Stamps on both sides: a file written while it was read is no version we know.
    const FileStamp before = FileStamp::Of(path);
    document_.Memo1->Lines.LoadFromFile(fileName);
    const FileStamp after = FileStamp::Of(path);
    if (after.kind != FileStamp::Kind::Regular) {
        // A pipe or a device gives its text once; there is nothing to compare.
        Unwatch();
        return;
    }
    Watch(path);
    known_ = FileVersion();
    known_.stamp = before.SameVersion(after) ? after : before;
    ++generation_;
    establishWanted_ = true;
    checkWanted_ = false;
    changedElsewhere_ = false;
    pending_ = Pending::None;
    told_ = FileStamp();
    missingTold_ = false;
    cutAt_ = -1;
    cutTold_ = false;
    Pump();
}

bool DocumentWatch::SaveToFile(const QString &fileName)
{
    if (!enabled) {
        document_.Memo1->Lines.SaveToFile(fileName);
        return true;
    }
    const QString path = expandFileName(fileName);
    bool unanswered = false;
    if (SameFile(path)) {
        settle_.stop();
        checkWanted_ = true;
        Pump();
        unanswered = !WaitForComparison();
        if (!AskBeforeSave(unanswered))
            return false;
    }
    try {
        document_.Memo1->Lines.SaveToFile(fileName);
    } catch (const EStreamError &failure) {
        if (unanswered)
            throw EStreamError(unansweredNote(failure.Message()));
        throw;
    }

    // Our own save: the bytes are the text itself, so nothing is read back.
    const FileStamp stamp = FileStamp::Of(path);
    if (stamp.kind != FileStamp::Kind::Regular) {
        Unwatch();
        return true;
    }
    Watch(path);
    known_ = FileVersion();
    known_.stamp = stamp;
    known_.digest = RecoveryDigest::ofText(document_.Memo1->Lines.Text());
    known_.digestKnown = true;
    ++generation_;
    establishWanted_ = false;
    changedElsewhere_ = false;
    pending_ = Pending::None;
    told_ = FileStamp();
    missingTold_ = false;
    cutAt_ = -1;
    cutTold_ = true;
    return true;
}

void DocumentWatch::WatchFrom(const QString &fileName, const FileVersion &version)
{
    if (!enabled || version.stamp.kind != FileStamp::Kind::Regular)
        return;
    Watch(expandFileName(fileName));
    known_ = version;
    ++generation_;
    establishWanted_ = false;
    checkWanted_ = true;
    changedElsewhere_ = false;
    pending_ = Pending::None;
    told_ = FileStamp();
    missingTold_ = false;
    cutAt_ = version.firstNul;
    cutOf_ = version.stamp.size;
    cutTold_ = true;
    Pump();
}

void DocumentWatch::Watch(const QString &path)
{
    if (path_ == path)
        return;
    Unwatch();
    path_ = path;
    FileWatcher &watcher = FileWatcher::Instance();
    watcher.Watch(path_);
    connect(&watcher, &FileWatcher::Touched, this, &DocumentWatch::Touched, Qt::UniqueConnection);
}

void DocumentWatch::Unwatch()
{
    if (path_.isEmpty())
        return;
    if (QCoreApplication::instance())
        FileWatcher::Instance().Unwatch(path_);
    path_.clear();
    ++generation_;
    establishWanted_ = checkWanted_ = false;
    changedElsewhere_ = false;
    pending_ = Pending::None;
    cutAt_ = -1;
    cutTold_ = true;
    settle_.stop();
}

void DocumentWatch::Activated()
{
    if (path_.isEmpty())
        return;
    checkWanted_ = true;
    Pump();
    AskWhenActive();
}

void DocumentWatch::Touched(const QString &path)
{
    if (path == path_)
        settle_.start();
}

void DocumentWatch::Pump()
{
    if (running_)
        return;
    if (path_.isEmpty())
        establishWanted_ = checkWanted_ = false;
    const int generation = generation_;
    const QString path = path_;
    if (establishWanted_) {
        establishWanted_ = false;
        running_ = true;
        const FileStamp expected = known_.stamp;
        jobs_.Run([this, generation, path, expected]() -> std::function<void()> {
            const FileVersion version = FileComparison::Establish(path, expected);
            return [this, generation, version] { guarded([&] { Established(generation, version); }); };
        });
        return;
    }
    if (checkWanted_) {
        checkWanted_ = false;
        running_ = true;
        const FileVersion known = known_;
        jobs_.Run([this, generation, path, known]() -> std::function<void()> {
            const FileComparison::Outcome outcome = FileComparison::Compare(path, known);
            return [this, generation, outcome] { guarded([&] { Compared(generation, outcome); }); };
        });
        return;
    }
    Q_EMIT Settled();
}

void DocumentWatch::Established(int generation, const FileVersion &version)
{
    running_ = false;
    if (generation == generation_) {
        known_ = version;
        if (!version.digestKnown)
            checkWanted_ = true;
        else if (version.firstNul >= 0) {
            cutAt_ = version.firstNul;
            cutOf_ = version.stamp.size;
        }
    }
    Pump();
    AskWhenActive();
}

void DocumentWatch::Compared(int generation, const FileComparison::Outcome &outcome)
{
    running_ = false;
    if (generation == generation_) {
        const bool exists = outcome.now.stamp.kind == FileStamp::Kind::Regular;
        switch (outcome.verdict) {
        case FileComparison::Verdict::Same:
            changedElsewhere_ = false;
            if (pending_ != Pending::None && exists)
                pending_ = Pending::None;
            if (exists)
                missingTold_ = false;
            // The same bytes under a new stamp (touch, chmod): known by it from now on.
            if (outcome.now.digestKnown)
                known_.stamp = outcome.now.stamp;
            break;
        case FileComparison::Verdict::Changed:
            changedElsewhere_ = true;
            missingTold_ = false;
            elsewhere_ = outcome.now.stamp;
            if (!elsewhere_.SameVersion(told_))
                pending_ = Pending::Changed;
            // The file no longer holds the text: its copy for recovery is
            // taken now, while the question waits for its answer.
            document_.Recorder->BaseGone();
            break;
        case FileComparison::Verdict::Missing:
            // A save makes it anew: nobody's work is replaced.
            changedElsewhere_ = false;
            if (!missingTold_)
                pending_ = Pending::Missing;
            document_.Recorder->BaseGone();
            break;
        }
    }
    Pump();
    AskWhenActive();
}

bool DocumentWatch::WaitForComparison()
{
    if (Idle())
        return true;
    ++holds_;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &DocumentWatch::Settled, &loop, &QEventLoop::quit);
    timeout.start(SaveCheckMs);
    // Painting and timers go on; keys and clicks wait for the save.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    --holds_;
    return !running_ && !checkWanted_ && !establishWanted_;
}

bool DocumentWatch::SameFile(const QString &path) const
{
    return !path_.isEmpty() && path == path_;
}
