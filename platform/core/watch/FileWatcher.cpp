#include "platform/core/watch/FileWatcher.h"


#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <mutex>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

/** What happens to a watched file itself. */
constexpr quint32 fileMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;
/** What happens in a folder on the way to one: names coming and going, and the folder itself going. */
constexpr quint32 folderMask
    = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
/** The folders further up: only their own going, which takes the file's folder with it. */
constexpr quint32 aboveMask = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
/** How often a path the kernel would not watch is tried again. */
constexpr int retryMs = 5000;

std::mutex addWatchMutex;
std::function<int(int, const char *, quint32)> addWatchHook;

int addWatch(int fd, const QByteArray &path, quint32 mask)
{
    std::function<int(int, const char *, quint32)> hook;
    {
        std::lock_guard<std::mutex> lock(addWatchMutex);
        hook = addWatchHook;
    }
    if (hook)
        return hook(fd, path.constData(), mask);
    return ::inotify_add_watch(fd, path.constData(), mask);
}

QByteArray parentOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray nameIn(const QByteArray &folder, const QByteArray &path)
{
    const qsizetype start = folder == "/" ? 1 : folder.size() + 1;
    const qsizetype slash = path.indexOf('/', start);
    return path.mid(start, slash < 0 ? -1 : slash - start);
}

/** A folder that is not there (or not a folder): look further up. */
bool absent(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

} // namespace

/** Lives on the watch's thread: every call into inotify is made there. */
class FileWatcherThreadSide : public QObject
{
    Q_OBJECT

public:
    ~FileWatcherThreadSide() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    void Start()
    {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0) {
            auto *notifier = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
            connect(notifier, &QSocketNotifier::activated, this, &FileWatcherThreadSide::ReadEvents);
        }
        retry_ = new QTimer(this);
        retry_->setInterval(retryMs);
        connect(retry_, &QTimer::timeout, this, &FileWatcherThreadSide::RetryUncovered);
    }

    void Add(const QString &path)
    {
        Entry &entry = entries_[path];
        entry.path = QFile::encodeName(path);
        entry.folder = parentOf(entry.path);
        Resolve(path, entry);
        // The watch begins here, on this thread, a moment after the file was
        // read: a change in between has sent no notification, so it is to be
        // looked for once now.
        Q_EMIT Armed(path);
    }

    void Remove(const QString &path)
    {
        auto it = entries_.find(path);
        if (it == entries_.end())
            return;
        Release(it->fileWd);
        Release(it->folderWd);
        for (int &wd : it->aboveWds)
            Release(wd);
        entries_.erase(it);
    }

Q_SIGNALS:
    void FileTouched(const QString &path);
    void Armed(const QString &path);
    void Coverage(const QString &path, bool covered);

private:
    struct Entry
    {
        QByteArray path;
        QByteArray folder;
        /** The file's own watch, or -1 while there is no file. */
        int fileWd = -1;
        /** The watch on its folder, or on the nearest folder above while it is gone. */
        int folderWd = -1;
        QByteArray watchedFolder;
        /** The folders above that one, up to the root: renamed or deleted, they take it along. */
        QList<int> aboveWds;
        bool covered = true;
    };

    int Acquire(const QByteArray &path, quint32 mask)
    {
        if (fd_ < 0) {
            errno = EMFILE;
            return -1;
        }
        // Added to what the inode is watched for already: one folder may be
        // one file's folder and another's folder further up.
        const int wd = addWatch(fd_, path, mask | IN_MASK_ADD);
        if (wd >= 0)
            ++uses_[wd];
        return wd;
    }

    void Release(int &wd)
    {
        if (wd < 0)
            return;
        auto it = uses_.find(wd);
        if (it != uses_.end() && --*it == 0) {
            uses_.erase(it);
            ::inotify_rm_watch(fd_, wd);
        }
        wd = -1;
    }

    /**
     * Watches the entry's file and folder as they stand now, or the nearest
     * folder above that is there. The new watches are taken before the old
     * go, so that a folder watched for several files is never dropped between.
     */
    void Resolve(const QString &key, Entry &entry)
    {
        bool covered = true;
        QByteArray folder;
        int folderWd = -1;
        for (int attempt = 0; attempt < 4; ++attempt) {
            covered = true;
            folder = entry.folder;
            for (;;) {
                folderWd = Acquire(folder, folderMask);
                if (folderWd >= 0)
                    break;
                if (!absent(errno) || folder == "/") {
                    covered = false;
                    break;
                }
                folder = parentOf(folder);
            }
            if (folderWd < 0 || folder == entry.folder)
                break;
            // Watched from above: a folder on the way made before that watch
            // sent its event to nobody. Still missing, the watch tells when it comes.
            const QByteArray next = (folder == "/" ? QByteArray() : folder) + '/' + nameIn(folder, entry.folder);
            if (::access(next.constData(), F_OK) != 0)
                break;
            Release(folderWd);
        }
        int fileWd = -1;
        if (folderWd >= 0 && folder == entry.folder) {
            fileWd = Acquire(entry.path, fileMask);
            // No file yet is no loss: its folder tells when one comes.
            if (fileWd < 0 && !absent(errno))
                covered = false;
        }
        QList<int> aboveWds;
        for (QByteArray above = folder; above != "/";) {
            above = parentOf(above);
            const int wd = Acquire(above, aboveMask);
            // One that cannot be watched (a folder we may not read) only narrows what is seen.
            if (wd >= 0)
                aboveWds.append(wd);
        }
        Release(entry.fileWd);
        Release(entry.folderWd);
        for (int &wd : entry.aboveWds)
            Release(wd);
        entry.fileWd = fileWd;
        entry.folderWd = folderWd;
        entry.watchedFolder = folder;
        entry.aboveWds = aboveWds;
        if (covered != entry.covered) {
            entry.covered = covered;
            Q_EMIT Coverage(key, covered);
        }
        if (!covered && !retry_->isActive())
            retry_->start();
    }

    void RetryUncovered()
    {
        bool anyLeft = false;
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->covered)
                continue;
            Resolve(it.key(), *it);
            if (it->covered)
                Q_EMIT FileTouched(it.key());
            anyLeft = anyLeft || !it->covered;
        }
        if (!anyLeft)
            retry_->stop();
    }

    void Handle(const struct inotify_event &event)
    {
        if (event.mask & IN_Q_OVERFLOW) {
            // Events were lost: everything is looked at again.
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                Resolve(it.key(), *it);
                Q_EMIT FileTouched(it.key());
            }
            return;
        }
        // Dropped by the kernel (its file or folder gone, its file system unmounted): not ours to remove.
        const bool dropped = event.mask & IN_IGNORED;
        if (dropped)
            uses_.remove(event.wd);
        const bool selfGone = event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED);
        const QByteArray name = event.len > 0 ? QByteArray(event.name) : QByteArray();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            Entry &entry = *it;
            const bool onFile = entry.fileWd == event.wd;
            const bool onFolder = entry.folderWd == event.wd;
            const bool above = entry.aboveWds.contains(event.wd);
            if (!onFile && !onFolder && !above)
                continue;
            if (dropped) {
                if (onFile)
                    entry.fileWd = -1;
                if (onFolder)
                    entry.folderWd = -1;
                entry.aboveWds.removeAll(event.wd);
            }
            // Moved or deleted, a file's watch goes with its inode: the path is watched anew.
            bool touched = onFile || (above && selfGone);
            bool again = (onFile || above) && selfGone;
            if (onFolder) {
                if (selfGone) {
                    // The folder itself went (renamed away, deleted): watch what is there now.
                    touched = again = true;
                } else if (entry.watchedFolder == entry.folder) {
                    // Only this file's own name concerns it: replaced, made, deleted, renamed.
                    if (name.isEmpty() || nameIn(entry.folder, entry.path) == name)
                        touched = again = true;
                } else if (nameIn(entry.watchedFolder, entry.folder) == name) {
                    // A folder on its way is back: watched again, and the file looked at.
                    touched = again = true;
                }
            }
            if (again)
                Resolve(it.key(), entry);
            if (touched)
                Q_EMIT FileTouched(it.key());
        }
    }

    void ReadEvents()
    {
        alignas(struct inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return;
            for (ssize_t at = 0; at + ssize_t(sizeof(struct inotify_event)) <= got;) {
                const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
                Handle(*event);
                at += ssize_t(sizeof(struct inotify_event) + event->len);
            }
        }
    }

    int fd_ = -1;
    QHash<QString, Entry> entries_;
    /** How many entries hold each watch. */
    QHash<int, int> uses_;
    QTimer *retry_ = nullptr;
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
    connect(side_, &FileWatcherThreadSide::Coverage, this, &FileWatcher::Coverage);
    connect(side_, &FileWatcherThreadSide::Armed, this, [this](const QString &path) {
        arming_.remove(path);
        Q_EMIT Started(path);
    });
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

void FileWatcher::SetAddWatch(std::function<int(int fd, const char *path, quint32 mask)> hook)
{
    std::lock_guard<std::mutex> lock(addWatchMutex);
    addWatchHook = std::move(hook);
}

void FileWatcher::Watch(const QString &path)
{
    if (files_[path]++ == 0) {
        arming_.insert(path);
        QMetaObject::invokeMethod(side_, [side = side_, path] { side->Add(path); }, Qt::QueuedConnection);
    }
}

void FileWatcher::Unwatch(const QString &path)
{
    auto it = files_.find(path);
    if (it == files_.end())
        return;
    if (--*it == 0) {
        files_.erase(it);
        uncovered_.remove(path);
        arming_.remove(path);
        QMetaObject::invokeMethod(side_, [side = side_, path] { side->Remove(path); }, Qt::QueuedConnection);
    }
}

void FileWatcher::Coverage(const QString &path, bool covered)
{
    if (!files_.contains(path))
        return;
    if (covered)
        uncovered_.remove(path);
    else
        uncovered_.insert(path);
    Q_EMIT CoverageChanged(path);
}

#include "FileWatcher.moc"
