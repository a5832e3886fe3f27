#include "TestEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Built by a static initializer, so that it is in place before main() and
// before Qt caches any location.
class IsolatedFolders
{
public:
    IsolatedFolders()
        : root_(QDir::tempPath() + QStringLiteral("/quillora-test-XXXXXX"))
        , owner_(::getpid())
    {
        if (!root_.isValid()) {
            std::fprintf(stderr, "No private folder for the test: %s\n", qPrintable(root_.errorString()));
            std::exit(EXIT_FAILURE);
        }
        const QDir root(root_.path());
        isolate("HOME", root, QStringLiteral("home"));
        isolate("XDG_CONFIG_HOME", root, QStringLiteral("config"));
        isolate("XDG_DATA_HOME", root, QStringLiteral("data"));
        isolate("XDG_CACHE_HOME", root, QStringLiteral("cache"));
        isolate("XDG_STATE_HOME", root, QStringLiteral("state"));
        isolate("XDG_RUNTIME_DIR", root, QStringLiteral("runtime"));
        // Qt refuses a runtime folder that others may enter.
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    ~IsolatedFolders()
    {
        // A forked child that ends normally must not take the folder from its parent.
        const bool owner = ::getpid() == owner_;
        root_.setAutoRemove(owner);
        if (!owner)
            return;
        // A permission case may have left folders the remover cannot enter.
        QDirIterator folders(root_.path(), QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (folders.hasNext())
            QFile::setPermissions(folders.next(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString path() const { return root_.path(); }

private:
    static void isolate(const char *variable, const QDir &root, const QString &folder)
    {
        if (!root.mkpath(folder)) {
            std::fprintf(stderr, "Cannot make %s for the test\n", qPrintable(root.filePath(folder)));
            std::exit(EXIT_FAILURE);
        }
        qputenv(variable, QFile::encodeName(root.filePath(folder)));
    }

    QTemporaryDir root_;
    pid_t owner_;
};

const IsolatedFolders folders;

} // namespace

QString TestEnvironment::root()
{
    return folders.path();
}

QString TestEnvironment::settingsFolder()
{
    return folders.path() + QStringLiteral("/config/quillora");
}
