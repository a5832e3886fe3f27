// A document window's file: loaded and saved through the watch, and
// compared with the version the window knows whenever something may have
// changed it.

#include "ChildUnit/DocumentWatch.h"

#include "ChildUnit/ChildUnit.h"
#include "ChildUnit/DocumentRecorder.h"
#include "ChildUnit/DocumentSave.h"
#include "platform/core/errors/Exceptions.h"
#include "platform/core/files/ExpandFileName.h"
#include "platform/core/watch/FileComparison.h"
#include "platform/core/files/ForkedCall.h"
#include "platform/core/files/TextFile.h"
#include "platform/core/watch/FileWatcher.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Memo.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QWindow>

#include <memory>

int DocumentWatch::holds_ = 0;

namespace {

bool enabled = true;

/** Notifications of one write come in bursts; the file is compared once they stop. */
constexpr int settleMs = 150;
constexpr int retryMs = 200;
/** A comparison that could not start is tried again this much later. */
constexpr int retryJobMs = 1000;
/** While the kernel will not watch the file, it is compared this often (its window active). */
constexpr int pollMs = 2000;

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
    connect(&retry_, &QTimer::timeout, this, [this] { guarded([this] { ShowNotice(); }); });
    retryJob_.setSingleShot(true);
    retryJob_.setInterval(retryJobMs);
    connect(&retryJob_, &QTimer::timeout, this, [this] { guarded([this] { Pump(); }); });
    poll_.setInterval(pollMs);
    connect(&poll_, &QTimer::timeout, this, [this] {
        guarded([this] {
            if (IsActiveDocument()) {
                checkWanted_ = true;
                Pump();
            }
        });
    });

    connect(&document, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
        if (!(before & Qt::WindowActive) && (now & Qt::WindowActive))
            guarded([this] { Activated(); });
    });
    // Back from another program, perhaps the one that changed the file.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && IsActiveDocument())
            guarded([this] { Activated(); });
    });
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
    Load(fileName, [&](const TextFile::ReadHooks &hooks) {
        document_.Memo1->Lines.LoadFromFile(fileName, hooks);
        return true;
    });
}

bool DocumentWatch::Load(const QString &fileName, const std::function<bool(const TextFile::ReadHooks &)> &readFile)
{
    if (!enabled)
        return readFile(TextFile::ReadHooks());
    const QString path = expandFileName(fileName);
    // The version comes from the read itself: stamps before and after on
    // its descriptor (a file written while it was read is no version we
    // know), and the digest of the very bytes read.
    FileStamp before;
    FileVersion seen;
    bool read = false;
    bool textIsFile = false;
    TextFile::ReadHooks hooks;
    hooks.opened = [&](int fd) { before = FileStamp::OfDescriptor(fd); };
    hooks.read = [&](int fd, const QByteArray &bytes, qsizetype textSize) {
        seen = FileVersion::OfBytesRead(before, fd, bytes);
        read = true;
        textIsFile = seen.digestKnown && seen.firstNul < 0 && textSize == bytes.size();
    };
    if (!readFile(hooks))
        return false;
    HideNotice();
    if (!read || seen.stamp.kind != FileStamp::Kind::Regular) {
        // A pipe or a device gives its text once; there is nothing to compare.
        Unwatch();
        textDigest_.reset();
        return true;
    }
    Watch(path);
    Remember(seen, textIsFile ? std::optional<quint64>(seen.digest) : std::nullopt);
    // Looked at once more as soon as its watch is in place, by its stamp: a
    // change between the read and the watch sends no notification, a file
    // written while it was read (no digest then) is seen changed, and the
    // window asks nothing before that look has come back.
    checkWanted_ = true;
    if (seen.digestKnown && seen.firstNul >= 0) {
        cutAt_ = seen.firstNul;
        cutOf_ = seen.stamp.size;
        cutTold_ = false;
    }
    if (!FileWatcher::Instance().Arming(path_))
        Pump();
    return true;
}

bool DocumentWatch::SaveToFile(const QString &fileName)
{
    if (!enabled) {
        document_.Memo1->Lines.SaveToFile(fileName);
        return true;
    }
    const QString path = expandFileName(fileName);
    bool unanswered = false;
    if (WouldReplace(path, unanswered) && !AskBeforeSave(unanswered))
        return false;

    DocumentSave::Written written;
    bool saved = false;
    {
        // No question comes up while the save is being written.
        struct Hold
        {
            Hold() { ++holds_; }
            ~Hold() { --holds_; }
        } hold;
        try {
            saved = DocumentSave::Write(fileName, document_.Memo1->Lines.Text(), written);
        } catch (const EStreamError &failure) {
            if (unanswered)
                throw EStreamError(unansweredNote(failure.Message()));
            throw;
        }
    }
    if (!saved) {
        // Called off: the old file stays, and the text is still to be saved.
        document_.Memo1->Tag = 1;
        return false;
    }
    // What the file holds is the document now: nothing said about it before stands.
    HideNotice();
    if (written.stamp.kind != FileStamp::Kind::Regular) {
        Unwatch();
        textDigest_.reset();
        return true;
    }
    // Our own save: the bytes are the text itself, so nothing is read back.
    Watch(path);
    FileVersion version;
    version.stamp = written.stamp;
    version.digest = written.digest;
    version.digestKnown = true;
    Remember(version, written.digest);
    return true;
}

void DocumentWatch::Remember(const FileVersion &version, std::optional<quint64> textDigest)
{
    known_ = version;
    textDigest_ = textDigest;
    ++generation_;
    checkWanted_ = false;
    changedElsewhere_ = false;
    pending_ = Pending::None;
    told_ = FileStamp();
    missingTold_ = false;
    cutAt_ = -1;
    cutTold_ = true;
}

void DocumentWatch::WatchFrom(const QString &fileName, const FileVersion &version)
{
    if (!enabled || version.stamp.kind != FileStamp::Kind::Regular)
        return;
    Watch(expandFileName(fileName));
    // The text came from this version: it is compared at once, and a NUL cut was told then.
    Remember(version, std::nullopt);
    cutAt_ = version.firstNul;
    cutOf_ = version.stamp.size;
    checkWanted_ = true;
    if (!FileWatcher::Instance().Arming(path_))
        Pump();
}

void DocumentWatch::Watch(const QString &path)
{
    if (path_ == path)
        return;
    Unwatch();
    path_ = path;
    FileWatcher &watcher = FileWatcher::Instance();
    if (!listening_) {
        listening_ = true;
        connect(&watcher, &FileWatcher::Touched, this, guardedSlot(this, &DocumentWatch::Touched));
        connect(&watcher, &FileWatcher::CoverageChanged, this, guardedSlot(this, &DocumentWatch::CoverageChanged));
        connect(&watcher, &FileWatcher::Started, this, guardedSlot(this, &DocumentWatch::Started));
    }
    watcher.Watch(path_);
    CoverageChanged(path_);
}

void DocumentWatch::Started(const QString &path)
{
    if (path == path_)
        Pump();
}

void DocumentWatch::CoverageChanged(const QString &path)
{
    if (path != path_)
        return;
    if (FileWatcher::Instance().Covered(path_))
        poll_.stop();
    else if (!poll_.isActive())
        poll_.start();
}

void DocumentWatch::Unwatch()
{
    if (path_.isEmpty())
        return;
    if (QCoreApplication::instance())
        FileWatcher::Instance().Unwatch(path_);
    path_.clear();
    ++generation_;
    checkWanted_ = false;
    changedElsewhere_ = false;
    pending_ = Pending::None;
    cutAt_ = -1;
    cutTold_ = true;
    settle_.stop();
    poll_.stop();
    HideNotice();
}

void DocumentWatch::Activated()
{
    if (path_.isEmpty())
        return;
    checkWanted_ = true;
    Pump();
    ShowNotice();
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
        checkWanted_ = false;
    if (checkWanted_) {
        const int generation = generation_;
        const QString path = path_;
        const FileVersion known = known_;
        const bool started = jobs_.Run([this, generation, path, known]() -> std::function<void()> {
            const std::optional<FileComparison::Outcome> outcome = FileComparison::InChild(path, known);
            return [this, generation, outcome] {
                guarded([&] {
                    if (outcome) {
                        Compared(generation, *outcome);
                        return;
                    }
                    // No process to be had for it: the comparison is still wanted.
                    running_ = false;
                    checkWanted_ = true;
                    retryJob_.start();
                });
            };
        });
        if (!started) {
            // No thread to be had: never left uncompared, only later.
            retryJob_.start();
            return;
        }
        checkWanted_ = false;
        running_ = true;
        return;
    }
    Q_EMIT Settled();
}

void DocumentWatch::Compared(int generation, const FileComparison::Outcome &outcome)
{
    running_ = false;
    if (generation == generation_)
        Apply(outcome);
    Pump();
    ShowNotice();
}

void DocumentWatch::Apply(const FileComparison::Outcome &outcome)
{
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

bool DocumentWatch::WouldReplace(const QString &path, bool &unanswered)
{
    unanswered = false;
    if (path_.isEmpty())
        return false;
    settle_.stop();
    // One look, bounded: the watched file against the version known, and
    // the file the save's path leads to (a hard link, a link to its folder).
    struct Check
    {
        FileComparison::Outcome outcome;
        FileStamp target;
    };
    const int generation = generation_;
    const QString watched = path_;
    const FileVersion known = known_;
    auto answer = std::make_shared<std::optional<Check>>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    const bool started = jobs_.Run([watched, path, known, answer, waiting]() -> std::function<void()> {
        FileComparison::Stall(watched);
        const QByteArray encodedWatched = QFile::encodeName(watched);
        const QByteArray encodedTarget = QFile::encodeName(path);
        const std::optional<Check> check = ForkedCall::Run<Check>([&] {
            return Check{FileComparison::Compare(encodedWatched, known), FileStamp::Of(encodedTarget)};
        });
        return [answer, check, waiting] {
            *answer = check;
            if (waiting)
                waiting->quit();
        };
    });
    if (started) {
        ++holds_;
        QTimer::singleShot(SaveCheckMs, &loop, &QEventLoop::quit);
        // Painting and timers go on; keys and clicks wait for the save.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        --holds_;
    }
    if (!*answer) {
        // Not learned in time: the watched path itself is asked about all the
        // same, and the file is compared again, for whenever it answers.
        unanswered = true;
        checkWanted_ = true;
        Pump();
        return path == path_;
    }
    const Check &check = **answer;
    if (generation == generation_)
        Apply(check.outcome);
    return path == path_ || check.target.SameFile(check.outcome.now.stamp);
}
