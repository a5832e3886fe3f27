#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class QThread;
class FileWatcherThreadSide;

/**
 * The program's one watch on files changed by others: each watched file and
 * its folder (so that a replacement by rename or a deletion is seen too),
 * and, while the folder is gone (renamed away, deleted, swapped by a
 * checkout), the nearest folder above it that is there, so that the folder
 * is watched again as soon as it is back. The watch lives on a thread of
 * its own and talks to the kernel's inotify directly: a file's watch is
 * armed again whenever the file or a folder on its way is replaced, by us or
 * anybody. A path whose watch the kernel refuses (its limit on watches
 * reached) is said to be uncovered and is tried again now and then.
 * A notification says only that something happened at a path: what
 * changed is for FileComparison to tell.
 */
class FileWatcher : public QObject
{
    Q_OBJECT

public:
    /** Made on first use, owned by the application object. */
    static FileWatcher &Instance();

    /** Counted: each Watch wants its Unwatch. */
    void Watch(const QString &path);
    void Unwatch(const QString &path);

    /** True from the first Watch of the path until its watch is in place (Started). */
    bool Arming(const QString &path) const { return arming_.contains(path); }

    /** False while the kernel will not watch the path: it is to be compared now and then instead. */
    bool Covered(const QString &path) const { return !uncovered_.contains(path); }

    /**
     * For tests: stands in for inotify_add_watch (its result and errno), on
     * the watch's thread; empty gives the kernel back.
     */
    static void SetAddWatch(std::function<int(int fd, const char *path, quint32 mask)> addWatch);

Q_SIGNALS:
    /** Something happened to this watched file or on its way. */
    void Touched(const QString &path);
    /**
     * The path's watch is in place (or refused, see Covered): whatever
     * happened to the file since it was read is for a comparison to tell now.
     */
    void Started(const QString &path);
    /** The path's watch was lost or is armed again (see Covered). */
    void CoverageChanged(const QString &path);

private:
    FileWatcher();
    ~FileWatcher() override;
    void Coverage(const QString &path, bool covered);

    QThread *thread_;
    FileWatcherThreadSide *side_;
    QHash<QString, int> files_;
    QSet<QString> uncovered_;
    QSet<QString> arming_;
};
