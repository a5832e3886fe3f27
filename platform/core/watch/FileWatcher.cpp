#include "platform/core/watch/FileWatcher.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QSet>
#include <QThread>

/** Lives on the watch's thread: every call into QFileSystemWatcher is made there. */
class FileWatcherThreadSide : public QObject
{
    Q_OBJECT

public:
    void Start()
    {
        watcher_ = new QFileSystemWatcher(this);
        connect(watcher_, &QFileSystemWatcher::fileChanged, this, &FileWatcherThreadSide::FileChanged);
        connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &FileWatcherThreadSide::FolderChanged);
    }

    void Add(const QString &path)
    {
        files_.insert(path);
        const QString folder = QFileInfo(path).absolutePath();
        if (folders_[folder]++ == 0)
            watcher_->addPath(folder);
        Arm(path);
        // The watch begins here, on this thread, a moment after the file was
        // read: a change in between has sent no notification, so it is
        // looked for once now.
        Q_EMIT FileTouched(path);
    }

    void Remove(const QString &path)
    {
        files_.remove(path);
        watcher_->removePath(path);
        const QString folder = QFileInfo(path).absolutePath();
        if (--folders_[folder] == 0) {
            folders_.remove(folder);
            watcher_->removePath(folder);
        }
    }

Q_SIGNALS:
    void FileTouched(const QString &path);
    void FolderTouched(const QString &folder);

private:
    /** A file replaced or gone loses its watch with its inode: the path is watched anew. */
    void Arm(const QString &path)
    {
        if (!watcher_->files().contains(path) && QFileInfo::exists(path))
            watcher_->addPath(path);
    }

    void FileChanged(const QString &path)
    {
        if (files_.contains(path))
            Arm(path);
        Q_EMIT FileTouched(path);
    }

    void FolderChanged(const QString &folder)
    {
        for (const QString &path : std::as_const(files_)) {
            if (QFileInfo(path).absolutePath() == folder)
                Arm(path);
        }
        Q_EMIT FolderTouched(folder);
    }

    QFileSystemWatcher *watcher_ = nullptr;
    QSet<QString> files_;
    QHash<QString, int> folders_;
};

FileWatcher &FileWatcher::Instance()
{
    static QPointer<FileWatcher> instance;
    if (!instance)
        instance = new FileWatcher;
    return *instance;
}

FileWatcher::FileWatcher()
    : QObject(QCoreApplication::instance())
    , thread_(new QThread)
    , side_(new FileWatcherThreadSide)
{
    thread_->setObjectName(QStringLiteral("FileWatcher"));
    side_->moveToThread(thread_);
    connect(thread_, &QThread::finished, side_, &QObject::deleteLater);
    connect(side_, &FileWatcherThreadSide::FileTouched, this, &FileWatcher::Touched);
    connect(side_, &FileWatcherThreadSide::FolderTouched, this, &FileWatcher::FolderTouched);
    thread_->start();
    QMetaObject::invokeMethod(side_, &FileWatcherThreadSide::Start, Qt::QueuedConnection);
}

FileWatcher::~FileWatcher()
{
    side_->disconnect(this);
    thread_->quit();
    // Stuck on a file system that does not answer: left to the program's end.
    if (thread_->wait(1000))
        delete thread_;
}

void FileWatcher::Watch(const QString &path)
{
    if (files_[path]++ == 0)
        QMetaObject::invokeMethod(side_, [side = side_, path] { side->Add(path); }, Qt::QueuedConnection);
}

void FileWatcher::Unwatch(const QString &path)
{
    auto it = files_.find(path);
    if (it == files_.end())
        return;
    if (--*it == 0) {
        files_.erase(it);
        QMetaObject::invokeMethod(side_, [side = side_, path] { side->Remove(path); }, Qt::QueuedConnection);
    }
}

void FileWatcher::FolderTouched(const QString &folder)
{
    for (auto it = files_.cbegin(); it != files_.cend(); ++it) {
        if (QFileInfo(it.key()).absolutePath() == folder)
            Q_EMIT Touched(it.key());
    }
}

#include "FileWatcher.moc"
