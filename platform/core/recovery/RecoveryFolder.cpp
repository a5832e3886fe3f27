#include "platform/core/recovery/RecoveryFolder.h"

#include "platform/core/recovery/RecoveryRecord.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RecoveryFolder {

namespace {

std::atomic<bool> enabled{true};

/** Opens (making it if missing) the folder name inside parent, private to the user. */
int openPrivate(int parent, const char *name, bool tighten)
{
    if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST)
        return -1;
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat status;
    if (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid()) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    if (tighten && (status.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

QString Path()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // The base folder's rules: a relative path is to be ignored.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(state) + QStringLiteral("/quillora/recovery");
}

int Open()
{
    const QString path = Path();
    // The state folder itself may be missing on a fresh account: made as
    // the base folder's rules ask, 0700.
    const QString state = QFileInfo(QFileInfo(path).path()).path();
    if (!QDir(state).exists()) {
        const QByteArray encoded = QFile::encodeName(state);
        QDir().mkpath(QFileInfo(state).path());
        if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
            return -1;
    }
    const int stateFd = ::open(QFile::encodeName(state).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (stateFd < 0)
        return -1;
    const int program = openPrivate(stateFd, "quillora", false);
    ::close(stateFd);
    if (program < 0)
        return -1;
    const int recovery = openPrivate(program, "recovery", true);
    const int error = errno;
    ::close(program);
    errno = error;
    return recovery;
}

QStringList RecordFiles(int dirFd)
{
    QStringList names;
    const int copy = ::dup(dirFd);
    if (copy < 0)
        return names;
    DIR *dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name.endsWith(RecoveryRecord::FileSuffix))
            names.append(name);
    }
    ::closedir(dir);
    names.sort();
    return names;
}

bool Enabled()
{
    return enabled.load();
}

void SetEnabled(bool on)
{
    enabled.store(on);
}

} // namespace RecoveryFolder
