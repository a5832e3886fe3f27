#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QThread;
class FileWatcherThreadSide;

/**
 * The program's one watch on files changed by others: each watched file and
 * its folder (so that a replacement by rename or a deletion is seen too).
 * The watch lives on a thread of its own, where arming it may block on a
 * file system that does not answer; a file's watch is armed again whenever
 * the file is replaced, by us or anybody. A notification says only that
 * something happened at a path: what changed is for FileComparison to tell.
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

Q_SIGNALS:
    /** Something happened to this watched file or in its folder. */
    void Touched(const QString &path);

private:
    FileWatcher();
    ~FileWatcher() override;
    void FolderTouched(const QString &folder);

    QThread *thread_;
    FileWatcherThreadSide *side_;
    QHash<QString, int> files_;
};
