#include "platform/core/watch/BackgroundJobs.h"

#include <QMetaObject>

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

std::atomic<int> refusals{0};

} // namespace

struct BackgroundJobs::Link
{
    std::mutex mutex;
    QObject *owner = nullptr;
};

BackgroundJobs::BackgroundJobs(QObject *owner)
    : link_(std::make_shared<Link>())
{
    link_->owner = owner;
}

BackgroundJobs::~BackgroundJobs()
{
    std::lock_guard<std::mutex> lock(link_->mutex);
    link_->owner = nullptr;
}

bool BackgroundJobs::Run(std::function<std::function<void()>()> work)
{
    try {
        if (refusals.load() > 0 && refusals.fetch_sub(1) > 0)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        std::thread([link = link_, work = std::move(work)] {
            try {
                std::function<void()> answer = work();
                std::lock_guard<std::mutex> lock(link->mutex);
                // Queued events die with their receiver, so the answer cannot outlive the owner.
                if (link->owner && answer)
                    QMetaObject::invokeMethod(link->owner, std::move(answer), Qt::QueuedConnection);
            } catch (...) {
                // Out of memory on a side thread: the answer never comes, as from a dead mount.
            }
        }).detach();
    } catch (const std::exception &) {
        // No thread to be had (a limit on processes, no memory): the caller tries later.
        return false;
    }
    return true;
}

void BackgroundJobs::RefuseNext(int count)
{
    refusals = count;
}
