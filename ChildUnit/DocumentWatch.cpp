#include "ChildUnit/DocumentWatch.h"

#include "ChildUnit/ChildUnit.h"
#include "ChildUnit/DocumentRecorder.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ExpandFileName.h"
#include "platform/core/FileWatcher.h"
#include "platform/core/RecoveryDigest.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Memo.h"

#include <QApplication>
#include <QEventLoop>
#include <QMdiArea>
#include <QWindow>

namespace {

bool enabled = true;
/** Saves waiting for their comparison: no question may come up meanwhile. */
int holds = 0;

/** Notifications of one write come in bursts; the file is compared once they stop. */
constexpr int settleMs = 150;
constexpr int retryMs = 200;

const QString questionTitle = QStringLiteral("Вопрос");
const QString noticeTitle = QStringLiteral("Внимание");

QString reloadQuestion(const QString &path)
{
    return QStringLiteral("Файл \"%1\" изменён другой программой.\n\nПрочитать его заново?").arg(path);
}

QString reloadLosingQuestion(const QString &path)
{
    return QStringLiteral("Файл \"%1\" изменён другой программой.\n\n"
                          "Прочитать его заново? Ваши изменения в документе будут потеряны.")
        .arg(path);
}

QString goneNotice(const QString &path)
{
    return QStringLiteral("Файл \"%1\" удалён или переименован другой программой.\n\n"
                          "Документ остаётся открытым; сохраните его, чтобы не потерять текст.")
        .arg(path);
}

QString replaceQuestion(const QString &path)
{
    return QStringLiteral("Файл \"%1\" изменён другой программой с тех пор, как он был открыт или сохранён здесь.\n\n"
                          "Заменить его этим документом?")
        .arg(path);
}

QString nulNotice(const QString &path, qint64 shown, qint64 size)
{
    return QStringLiteral("Файл \"%1\" содержит нулевой байт: показаны только первые %2 байт из %3.\n\n"
                          "Если сохранить документ в этот же файл, остальное будет потеряно.")
        .arg(path)
        .arg(shown)
        .arg(size);
}

QString nulSaveQuestion(const QString &path, qint64 shown, qint64 size)
{
    return QStringLiteral("Файл \"%1\" содержит нулевой байт: в документе только первые %2 байт из %3.\n\n"
                          "Сохранить документ в этот файл? Остальные байты будут потеряны.")
        .arg(path)
        .arg(shown)
        .arg(size);
}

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

bool DocumentWatch::Enabled()
{
    return enabled;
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
        QString question;
        if (!unanswered && changedElsewhere_)
            question = replaceQuestion(path_);
        else if (cutAt_ >= 0)
            question = nulSaveQuestion(path_, cutAt_, cutOf_);
        if (!question.isEmpty()) {
            asking_ = true;
            const int answer =
                Application.MessageBox(question, questionTitle, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
            asking_ = false;
            if (answer != IDYES) {
                // That version has been asked about: the window does not ask again, a save does.
                told_ = elsewhere_;
                pending_ = Pending::None;
                document_.Memo1->Tag = 1;
                return false;
            }
        }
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
            break;
        case FileComparison::Verdict::Missing:
            // A save makes it anew: nobody's work is replaced.
            changedElsewhere_ = false;
            if (!missingTold_)
                pending_ = Pending::Missing;
            break;
        }
    }
    Pump();
    AskWhenActive();
}

bool DocumentWatch::MayAskNow() const
{
    return !asking_ && holds == 0 && !Application.Terminated && !document_.IsClosing()
        && !QApplication::activeModalWidget() && !running_ && !checkWanted_ && !settle_.isActive();
}

void DocumentWatch::AskWhenActive()
{
    const bool cutNoticeDue = cutAt_ >= 0 && !cutTold_;
    if (asking_ || (pending_ == Pending::None && !cutNoticeDue) || !IsActiveDocument())
        return;
    if (!MayAskNow()) {
        retry_.start();
        return;
    }
    QMetaObject::invokeMethod(this, [this] { guarded([this] { Ask(); }); }, Qt::QueuedConnection);
}

void DocumentWatch::Ask()
{
    if (!IsActiveDocument())
        return;
    if (!MayAskNow()) {
        retry_.start();
        return;
    }
    asking_ = true;
    struct Done
    {
        DocumentWatch &watch;
        ~Done() { watch.asking_ = false; }
    } done{*this};

    const QString path = path_;
    if (pending_ == Pending::Missing) {
        pending_ = Pending::None;
        missingTold_ = true;
        document_.Memo1->Tag = 1;
        Application.MessageBox(goneNotice(path), noticeTitle, MB_OK | MB_ICONWARNING);
    } else if (pending_ == Pending::Changed) {
        pending_ = Pending::None;
        told_ = elsewhere_;
        const bool modified = document_.Memo1->Tag != 0;
        const int answer =
            Application.MessageBox(modified ? reloadLosingQuestion(path) : reloadQuestion(path), questionTitle,
                                   MB_YESNO | MB_ICONQUESTION | (modified ? unsigned(MB_DEFBUTTON2) : 0u));
        if (answer == IDYES)
            Reload();
        else
            document_.Memo1->Tag = 1;
    } else if (cutAt_ >= 0 && !cutTold_) {
        cutTold_ = true;
        Application.MessageBox(nulNotice(path, cutAt_, cutOf_), noticeTitle, MB_OK | MB_ICONWARNING);
    }
    asking_ = false;
    AskWhenActive();
}

void DocumentWatch::Reload()
{
    // Until the file has been read whole, the text shown is not the file's.
    document_.Memo1->Tag = 1;
    LoadFromFile(document_.Caption());
    document_.Memo1->Tag = 0;
    document_.Recorder->Unchanged(document_.Caption());
}

bool DocumentWatch::WaitForComparison()
{
    if (Idle())
        return true;
    ++holds;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &DocumentWatch::Settled, &loop, &QEventLoop::quit);
    timeout.start(SaveCheckMs);
    // Painting and timers go on; keys and clicks wait for the save.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    --holds;
    return !running_ && !checkWanted_ && !establishWanted_;
}

bool DocumentWatch::IsActiveDocument() const
{
    const QMdiArea *area = document_.mdiArea();
    return area && area->activeSubWindow() == &document_ && document_.isVisible() && document_.isActiveWindow();
}

bool DocumentWatch::SameFile(const QString &path) const
{
    return !path_.isEmpty() && path == path_;
}
