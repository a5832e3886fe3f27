// The watch on a file whose folder comes and goes: renamed away and made
// anew, deleted and made anew, swapped out and back by a checkout; and a
// watch the kernel refuses.

#include "platform/core/watch/FileWatcher.h"
#include "support/FileFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <functional>
#include <sys/inotify.h>

namespace {

using FileFixtures::writeFile;

/** What happens to the folder between the file's watch and its coming back. */
using FolderGoes = std::function<bool(const QString &top, const QString &folder)>;

bool run(const QString &program, const QStringList &arguments, const QString &where)
{
    QProcess process;
    process.setWorkingDirectory(where);
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool git(const QString &top, const QStringList &arguments)
{
    return run(QStringLiteral("git"),
               QStringList{QStringLiteral("-c"), QStringLiteral("user.name=Test"), QStringLiteral("-c"),
                           QStringLiteral("user.email=test@example.invalid"), QStringLiteral("-c"),
                           QStringLiteral("init.defaultBranch=main")}
                   + arguments,
               top);
}

/** Signalled for the path since the spy was made (or last cleared). */
bool touched(QSignalSpy &spy, const QString &path)
{
    for (const QList<QVariant> &call : spy) {
        if (call.at(0).toString() == path)
            return true;
    }
    return false;
}

} // namespace

Q_DECLARE_METATYPE(FolderGoes)

class TestWatchedFolders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aFolderThatComesBackIsWatchedAgain_data();
    void aFolderThatComesBackIsWatchedAgain();
    void aWatchTheKernelRefusesIsSaidAndTriedAgain();
};

void TestWatchedFolders::aFolderThatComesBackIsWatchedAgain_data()
{
    QTest::addColumn<FolderGoes>("goes");
    QTest::addColumn<bool>("fileComesWithIt");

    QTest::newRow("renamed away, made anew") << FolderGoes([](const QString &, const QString &folder) {
        return QDir().rename(folder, folder + QStringLiteral(".old")) && QDir().mkdir(folder);
    }) << false;
    QTest::newRow("deleted, made anew") << FolderGoes([](const QString &, const QString &folder) {
        return QDir(folder).removeRecursively() && QDir().mkdir(folder);
    }) << false;
    QTest::newRow("two levels renamed away, made anew") << FolderGoes([](const QString &top, const QString &folder) {
        const QString upper = QFileInfo(folder).absolutePath();
        return QDir().rename(upper, top + QStringLiteral("/elsewhere")) && QDir().mkpath(folder);
    }) << false;
    // A branch without the folder, then back: git removes it and makes it again, file and all.
    QTest::newRow("checkout of a branch without it, and back") << FolderGoes([](const QString &top, const QString &) {
        return git(top, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("bare")})
            && !QFileInfo::exists(top + QStringLiteral("/docs/notes"))
            && git(top, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
    }) << true;
}

void TestWatchedFolders::aFolderThatComesBackIsWatchedAgain()
{
    QFETCH(FolderGoes, goes);
    QFETCH(bool, fileComesWithIt);

    QTemporaryDir dir;
    const QString top = dir.path();
    const QString folder = top + QStringLiteral("/docs/notes");
    const QString file = folder + QStringLiteral("/todo.txt");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(file, "first\r\n"));
    if (fileComesWithIt) {
        QVERIFY(git(top, {QStringLiteral("init"), QStringLiteral("-q")}));
        QVERIFY(writeFile(top + QStringLiteral("/readme"), "r\n"));
        QVERIFY(git(top, {QStringLiteral("add"), QStringLiteral(".")}));
        QVERIFY(git(top, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("all")}));
        QVERIFY(git(top, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("bare")}));
        QVERIFY(git(top, {QStringLiteral("rm"), QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("docs")}));
        QVERIFY(git(top, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("none")}));
        QVERIFY(git(top, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")}));
    }

    FileWatcher &watcher = FileWatcher::Instance();
    QSignalSpy spy(&watcher, &FileWatcher::Touched);
    QSignalSpy started(&watcher, &FileWatcher::Started);
    watcher.Watch(file);
    QTRY_VERIFY(touched(started, file));
    QVERIFY(!watcher.Arming(file));

    spy.clear();
    QVERIFY(goes(top, folder));
    QTRY_VERIFY(touched(spy, file));
    if (!fileComesWithIt) {
        // A new file in the new folder is seen...
        spy.clear();
        QVERIFY(writeFile(file, "new\r\n"));
        QTRY_VERIFY(touched(spy, file));
    }
    // ...and so is every later write into it, as before.
    for (int round = 0; round < 3; ++round) {
        spy.clear();
        QFile later(file);
        QVERIFY(later.open(QIODevice::Append));
        QVERIFY(later.write("more\r\n") > 0);
        later.close();
        QTRY_VERIFY2(touched(spy, file), qPrintable(QStringLiteral("write %1").arg(round)));
    }
    watcher.Unwatch(file);
}

void TestWatchedFolders::aWatchTheKernelRefusesIsSaidAndTriedAgain()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("limited.txt"));
    QVERIFY(writeFile(file, "text\r\n"));
    FileWatcher &watcher = FileWatcher::Instance();
    QSignalSpy coverage(&watcher, &FileWatcher::CoverageChanged);

    // The limit on watches reached, as fs.inotify.max_user_watches sets it.
    FileWatcher::SetAddWatch([](int, const char *, quint32) {
        errno = ENOSPC;
        return -1;
    });
    watcher.Watch(file);
    QTRY_VERIFY(!coverage.isEmpty());
    QVERIFY(!watcher.Covered(file));

    // Room again: tried again a few seconds later, and watched from then on.
    FileWatcher::SetAddWatch(nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(watcher.Covered(file), 15000);
    QSignalSpy spy(&watcher, &FileWatcher::Touched);
    QVERIFY(writeFile(file, "other\r\n"));
    QTRY_VERIFY(touched(spy, file));
    watcher.Unwatch(file);
}

QTEST_MAIN(TestWatchedFolders)
#include "tst_watchedfolders.moc"
