#pragma once

#include <QString>

#include <functional>

/**
 * For tests: a file system that does not answer, without one. The hook runs
 * on the thread of every call that may block on a file (a comparison of the
 * watch, a save's check and its write) before it touches the file; a hook
 * that does not return stands in for a network mount that does not answer.
 */
namespace FileSystemStall {

void Set(std::function<void(const QString &path)> hook);

/** Runs the hook, when one is set. */
void At(const QString &path);

} // namespace FileSystemStall
