#include "platform/core/recovery/RecoverySync.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace {

/** fdatasync, or fsync for a folder, going on after interruptions; 0 or errno. */
int forceToDisk(const RecoverySync::File &file)
{
    int result;
    do {
        result = file.serial == 0 ? ::fsync(file.fd) : ::fdatasync(file.fd);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

} // namespace

RecoverySync::RecoverySync(std::function<void()> finished)
    : finished_(std::move(finished))
{
    StartThread();
}

RecoverySync::~RecoverySync()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    for (const File &file : pending_)
        ::close(file.fd);
}

bool RecoverySync::StartThread()
{
    if (thread_.joinable())
        return true;
    try {
        thread_ = std::thread([this] { Run(); });
        return true;
    } catch (const std::system_error &) {
        return false;
    }
}

quint64 RecoverySync::Request(std::vector<File> files)
{
    // The folder last: a file's name is forced to disk after its bytes.
    std::stable_partition(files.begin(), files.end(), [](const File &file) { return file.serial != 0; });
    if (!StartThread()) {
        Sync(files);
        quint64 round;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            round = done_ = ++asked_;
        }
        finished_();
        return round;
    }
    quint64 round;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        try {
            pending_.insert(pending_.end(), files.begin(), files.end());
        } catch (...) {
            for (const File &file : files)
                ::close(file.fd);
            throw;
        }
        round = ++asked_;
    }
    wake_.notify_one();
    return round;
}

quint64 RecoverySync::Finished(std::vector<Failure> &failures)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (failureLost_) {
        // Which file failed is not known: as if the folder had, which stops every document's records.
        failures_.clear();
        failures_.push_back({0, ENOMEM});
        failureLost_ = false;
    }
    failures.insert(failures.end(), failures_.begin(), failures_.end());
    failures_.clear();
    return done_;
}

bool RecoverySync::Busy() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return done_ < asked_;
}

void RecoverySync::Record(const Failure &failure) noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    try {
        failures_.push_back(failure);
    } catch (...) {
        failureLost_ = true;
    }
}

void RecoverySync::Sync(std::vector<File> &files) noexcept
{
    for (const File &file : files) {
        const int error = forceToDisk(file);
        ::close(file.fd);
        if (error)
            Record({file.serial, error});
    }
    files.clear();
}

void RecoverySync::Run()
{
    // Nothing here allocates: swapping the lists and recording a failure cannot throw.
    std::vector<File> files;
    for (;;) {
        quint64 round;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || done_ < asked_; });
            if (done_ == asked_)
                return;
            files.swap(pending_);
            round = asked_;
        }
        Sync(files);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = round;
        }
        finished_();
    }
}
