#include "platform/core/watch/BackgroundJobs.h"

#include <QMetaObject>

#include <mutex>
#include <thread>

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

void BackgroundJobs::Run(std::function<std::function<void()>()> work)
{
    std::thread([link = link_, work = std::move(work)] {
        std::function<void()> answer;
        try {
            answer = work();
        } catch (...) {
            // Out of memory on a side thread: the answer never comes, as from a dead mount.
            return;
        }
        std::lock_guard<std::mutex> lock(link->mutex);
        // Queued events die with their receiver, so the answer cannot outlive the owner.
        if (link->owner && answer)
            QMetaObject::invokeMethod(link->owner, std::move(answer), Qt::QueuedConnection);
    }).detach();
}
