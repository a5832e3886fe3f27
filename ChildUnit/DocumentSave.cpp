// A save's write in a child process, and the box that shows it when it is slow.

#include "ChildUnit/DocumentSave.h"

#include "platform/core/files/AtomicFileWriter.h"
#include "platform/core/watch/FileComparison.h"
#include "platform/core/files/ForkedCall.h"
#include "platform/core/files/TextFile.h"
#include "platform/core/recovery/RecoveryDigest.h"
#include "platform/core/watch/BackgroundJobs.h"
#include "platform/widgets/Application.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <memory>

namespace DocumentSave {

namespace {

int running = 0;
std::atomic<int> unfinished{0};

/** The box's bar moves by KiB, so that 1 GiB fits its int. */
constexpr qint64 unit = 1024;
/** Without a byte written for this long, the box says the file system does not answer. */
constexpr int silentMs = 3000;

/**
 * What the save's child and the program both see while the child writes
 * (their memory is one): a cancel reaches a child that has just woken up
 * from a file system that did not answer.
 */
struct Shared
{
    enum State : int { Writing, CalledOff, Replacing };
    std::atomic<int> state{Writing};
    std::atomic<qint64> written{0};
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<qint64>::is_always_lock_free,
              "shared with another process, the atomics must need no lock");

/** The child's side of the gate: the program's cancel, and how far the bytes have got. */
class ChildGate : public SaveGate
{
public:
    explicit ChildGate(Shared &shared)
        : shared_(shared)
    {
    }
    bool Stopped() override { return shared_.state.load() == Shared::CalledOff; }
    bool Commit() override
    {
        int expected = Shared::Writing;
        return shared_.state.compare_exchange_strong(expected, Shared::Replacing);
    }
    void Wrote(qint64 bytes) override { shared_.written = bytes; }

private:
    Shared &shared_;
};

struct ChildAnswer
{
    SaveOutcome outcome;
    FileStamp stamp;
};

/** What the job brings back to the user-interface thread. */
struct Answer
{
    bool forked = false;
    ChildAnswer child;
    quint64 digest = 0;
};

/** Writes in a child: the old file stays whole unless the child gets as far as replacing it. */
Answer writeInChild(const QString &fileName, const QByteArray &target, const QByteArray &text,
                    const std::shared_ptr<Shared> &shared)
{
    struct Alive
    {
        Alive() { ++unfinished; }
        ~Alive() { --unfinished; }
    } alive;
    Answer answer;
    answer.digest = RecoveryDigest::ofText(text);
    FileComparison::Stall(fileName);
    const std::optional<ChildAnswer> child = ForkedCall::Run<ChildAnswer>(
        [&] {
            ChildGate gate(*shared);
            ChildAnswer done;
            done.outcome = replaceFile(target, text, &gate);
            if (done.outcome.kind == SaveOutcome::Kind::Done)
                done.stamp = FileStamp::Of(target);
            return done;
        });
    if (child) {
        answer.forked = true;
        answer.child = *child;
    }
    return answer;
}

QString progressText(const QString &fileName, bool silent)
{
    QString text = QStringLiteral("Сохранение файла «%1»…").arg(fileName);
    if (silent)
        text += QStringLiteral("\n\nФайловая система не отвечает. «Отмена» оставит файл таким, каким он был.");
    return text;
}

/** The box of a slow save: its file, its bytes, and «Отмена». */
class ProgressBox : public QProgressDialog
{
public:
    ProgressBox(const QString &fileName, qint64 size, Shared &shared)
        : fileName_(fileName)
        , shared_(shared)
    {
        setObjectName(QStringLiteral("SaveProgress"));
        setWindowTitle(QStringLiteral("Сохранение"));
        setWindowModality(Qt::ApplicationModal);
        setLabelText(progressText(fileName_, false));
        setCancelButtonText(QStringLiteral("Отмена"));
        setRange(0, int(std::max<qint64>(1, (size + unit - 1) / unit)));
        setMinimumDuration(0);
        setAutoClose(false);
        setAutoReset(false);
        connect(&tick_, &QTimer::timeout, this, [this] { guarded([this] { Tick(); }); });
        tick_.start(100);
        sinceBytes_.start();
    }

private:
    void Tick()
    {
        const qint64 written = shared_.written.load();
        if (written != lastWritten_) {
            lastWritten_ = written;
            sinceBytes_.restart();
        }
        setValue(int(written / unit));
        const bool silent = sinceBytes_.elapsed() >= silentMs;
        if (silent != silent_) {
            silent_ = silent;
            setLabelText(progressText(fileName_, silent_));
        }
    }

    QString fileName_;
    Shared &shared_;
    QTimer tick_;
    QElapsedTimer sinceBytes_;
    qint64 lastWritten_ = 0;
    bool silent_ = false;
};

struct Counted
{
    Counted() { ++running; }
    ~Counted() { --running; }
};

} // namespace

int Running()
{
    return running;
}

int Unfinished()
{
    return unfinished.load();
}

bool Write(const QString &fileName, const QByteArray &text, Written &written)
{
    const Counted counted;
    const QByteArray target = saveTarget(fileName);
    auto shared = std::make_shared<Shared>();
    auto answer = std::make_shared<std::optional<Answer>>();

    QEventLoop loop;
    QObject owner;
    BackgroundJobs jobs(&owner);
    // The text is held, shared with the text area, until the child is done
    // with it; a child stuck for good keeps it (an edit then copies the text once).
    const bool started = jobs.Run([fileName, target, text, shared, answer, &loop]() -> std::function<void()> {
        Answer done = writeInChild(fileName, target, text, shared);
        return [answer, done, &loop] {
            *answer = done;
            loop.quit();
        };
    });
    if (!started) {
        // No thread to be had: written here, as a save always was.
        TextFile::save(fileName, text);
        written.stamp = FileStamp::Of(target);
        written.digest = RecoveryDigest::ofText(text);
        return true;
    }

    // Painting and timers go on; keys and clicks wait for the save.
    QTimer::singleShot(ProgressDelayMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!*answer) {
        ProgressBox box(fileName, text.size(), *shared);
        bool calledOff = false;
        QObject::connect(&box, &QProgressDialog::canceled, &loop, [&] {
            guarded([&] {
                int expected = Shared::Writing;
                if (shared->state.compare_exchange_strong(expected, Shared::CalledOff)) {
                    calledOff = true;
                    loop.quit();
                    return;
                }
                // The new text is being put in place: too late to keep the old.
                box.show();
                box.setLabelText(QStringLiteral("Файл «%1» уже заменяется новым текстом…").arg(fileName));
                if (QPushButton *cancel = box.findChild<QPushButton *>())
                    cancel->setEnabled(false);
            });
        });
        box.show();
        while (!*answer && !calledOff)
            loop.exec();
        if (calledOff)
            return false;
    }

    const Answer &done = **answer;
    if (!done.forked) {
        TextFile::save(fileName, text);
        written.stamp = FileStamp::Of(target);
        written.digest = done.digest;
        return true;
    }
    throwSaveFailure(fileName, done.child.outcome);
    if (done.child.outcome.kind == SaveOutcome::Kind::Cancelled)
        return false;
    written.stamp = done.child.stamp;
    written.digest = done.digest;
    return true;
}

} // namespace DocumentSave
