#include "platform/core/find/FindThread.h"

FindThread::FindThread()
    : thread_([this] { Loop(); })
{
}

FindThread::~FindThread()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        waiting_ = nullptr;
        if (running_)
            running_->stop = true;
    }
    wake_.notify_all();
    thread_.join();
}

void FindThread::Submit(Job job)
{
    // The job it takes the place of goes outside the lock, as in Cancel.
    Job superseded;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        superseded = std::move(waiting_);
        waiting_ = std::move(job);
        if (running_)
            running_->stop = true;
    }
    wake_.notify_all();
}

bool FindThread::Cancel(std::chrono::milliseconds wait)
{
    Job dropped;
    std::unique_lock<std::mutex> lock(mutex_);
    // Destroyed outside the lock: what the job holds (a text's storage) may be large.
    dropped = std::move(waiting_);
    waiting_ = nullptr;
    if (running_)
        running_->stop = true;
    const bool idle = idle_.wait_for(lock, wait, [this] { return !running_; });
    lock.unlock();
    dropped = nullptr;
    return idle;
}

bool FindThread::Busy() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return running_ || waiting_;
}

qsizetype FindThread::Reached() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return running_ ? running_->reached.load(std::memory_order_relaxed) : 0;
}

void FindThread::Loop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return quit_ || waiting_; });
        if (quit_)
            return;
        Job job = std::move(waiting_);
        waiting_ = nullptr;
        try {
            running_ = std::make_shared<FindControl>();
        } catch (...) {
            // No room even for its control: the job is dropped, as if superseded.
            continue;
        }
        const std::shared_ptr<FindControl> control = running_;
        lock.unlock();
        try {
            job(*control);
        } catch (...) {
            // A job reports its own failures; whatever is left ends with it.
        }
        // The job and what it captured go before the thread says it is idle.
        try {
            job = nullptr;
        } catch (...) {
        }
        lock.lock();
        running_.reset();
        idle_.notify_all();
    }
}
