#include "platform/core/recovery/RecoveryRestore.h"

#include "platform/core/memo/MemoLineIndex.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <new>
#include <thread>
#include <unistd.h>

int RecoveryRestore::StallMs = 3000;

/** What a rebuild's thread shares with the restore; it outlives a restore that gave it up. */
struct RecoveryRestoreShared
{
    ~RecoveryRestoreShared()
    {
        if (fd >= 0)
            ::close(fd);
    }

    int fd = -1;
    RecoveryRecord::ParsedFile parsed;
    RecoveryRebuild::Progress progress;
    std::atomic<bool> done{false};
    RecoveryRebuild::Outcome outcome = RecoveryRebuild::Outcome::Done;
    QByteArray text;
    LineBreakCounts breaks;
};

struct RecoveryRestore::Job
{
    enum class State { Waiting, Running, Ended, GivenUp } state = State::Waiting;
    const RecoveryOrphans::Document *document = nullptr;
    std::shared_ptr<RecoveryRestoreShared> shared;
    qint64 work = 0;
    /** The bytes read when last looked at, and since when they stand still. */
    qint64 seen = -1;
    QElapsedTimer still;
    bool cancelled = false;
};

RecoveryRestore::RecoveryRestore(const std::vector<RecoveryOrphans::Document> &documents)
{
    for (const RecoveryOrphans::Document &document : documents) {
        auto job = std::make_unique<Job>();
        job->document = &document;
        job->work = std::max<qint64>(1, RecoveryRebuild::WorkOf(document.parsed));
        work_ += job->work;
        jobs_.push_back(std::move(job));
    }
}

RecoveryRestore::~RecoveryRestore()
{
    Cancel();
}

void RecoveryRestore::Start(Job &job)
{
    job.state = Job::State::Running;
    job.still.start();
    auto shared = std::make_shared<RecoveryRestoreShared>();
    // A descriptor of its own: a thread given up may outlive the restore's.
    shared->fd = ::fcntl(job.document->fd, F_DUPFD_CLOEXEC, 0);
    job.shared = shared;
    if (shared->fd < 0) {
        shared->outcome = RecoveryRebuild::Outcome::ReadFailed;
        shared->progress.error = errno;
        shared->done = true;
        return;
    }
    try {
        shared->parsed = job.document->parsed;
        std::thread([shared] {
            try {
                shared->text = RecoveryRebuild::Text(shared->fd, shared->parsed, shared->outcome, &shared->progress);
                // Here rather than at the first go to line, on the window's thread.
                if (shared->outcome == RecoveryRebuild::Outcome::Done)
                    shared->breaks = MemoLineIndex::CountsOf(shared->text);
            } catch (...) {
                shared->text = QByteArray();
                shared->outcome = RecoveryRebuild::Outcome::NoMemory;
            }
            shared->done.store(true);
        }).detach();
    } catch (const std::bad_alloc &) {
        shared->outcome = RecoveryRebuild::Outcome::NoMemory;
        shared->done = true;
    } catch (const std::system_error &error) {
        // No thread to be had: the rest of the start is no place to wait for it.
        shared->outcome = RecoveryRebuild::Outcome::NoMemory;
        shared->progress.error = error.code().value();
        shared->done = true;
    }
}

bool RecoveryRestore::Next(Result &result)
{
    int running = 0;
    for (std::unique_ptr<Job> &job : jobs_) {
        if (job->state == Job::State::Running) {
            if (job->shared->done.load()) {
                job->state = Job::State::Ended;
                continue;
            }
            const qint64 bytes = job->shared->progress.bytes.load();
            if (bytes != job->seen) {
                job->seen = bytes;
                job->still.restart();
            } else if (job->still.hasExpired(StallMs)) {
                job->state = Job::State::GivenUp;
                continue;
            }
            ++running;
        }
    }
    for (std::unique_ptr<Job> &job : jobs_) {
        if (running >= Parallel)
            break;
        if (job->state == Job::State::Waiting) {
            Start(*job);
            ++running;
        }
    }
    if (Finished())
        return false;
    Job &next = *jobs_[taken_];
    if (next.state == Job::State::Running && next.shared->done.load())
        next.state = Job::State::Ended;
    if (next.state != Job::State::Ended && next.state != Job::State::GivenUp)
        return false;
    result = Result();
    result.index = taken_;
    if (next.state == Job::State::Ended) {
        result.outcome = next.shared->outcome;
        result.error = next.shared->progress.error.load();
        result.text = std::move(next.shared->text);
        result.breaks = std::move(next.shared->breaks);
    } else {
        result.answered = false;
        result.cancelled = next.cancelled;
    }
    next.shared.reset();
    ++taken_;
    return true;
}

void RecoveryRestore::Cancel()
{
    for (size_t i = taken_; i < jobs_.size(); ++i) {
        Job &job = *jobs_[i];
        if (job.state == Job::State::Waiting || job.state == Job::State::Running) {
            job.state = Job::State::GivenUp;
            job.cancelled = true;
        }
    }
}

double RecoveryRestore::Fraction() const
{
    qint64 done = 0;
    for (size_t i = 0; i < jobs_.size(); ++i) {
        const Job &job = *jobs_[i];
        if (i < taken_ || job.state == Job::State::Ended || job.state == Job::State::GivenUp)
            done += job.work;
        else if (job.shared)
            done += std::min(job.work, job.shared->progress.bytes.load());
    }
    return work_ > 0 ? double(done) / double(work_) : 1.0;
}
