#include "platform/core/files/FileSystemStall.h"

#include <mutex>

namespace FileSystemStall {

namespace {

std::mutex mutex;
std::function<void(const QString &)> current;

} // namespace

void Set(std::function<void(const QString &path)> hook)
{
    std::lock_guard<std::mutex> lock(mutex);
    current = std::move(hook);
}

void At(const QString &path)
{
    std::function<void(const QString &)> hook;
    {
        std::lock_guard<std::mutex> lock(mutex);
        hook = current;
    }
    if (hook)
        hook(path);
}

} // namespace FileSystemStall
