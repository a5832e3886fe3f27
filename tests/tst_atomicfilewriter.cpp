#include "platform/core/AtomicFileWriter.h"
#include "platform/core/Exceptions.h"
#include "support/FileFixtures.h"
#include "support/UnprivilegedChild.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

/** Replacing a file's content: what survives a failure, and what the file keeps. */
class TestAtomicFileWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void writesInPlaceWhereReplacingCannotWork_data();
    void writesInPlaceWhereReplacingCannotWork();
    void keepsPermissionBits_data();
    void keepsPermissionBits();
    void followsSymbolicLinks_data();
    void followsSymbolicLinks();

private:
    /** A folder the unprivileged child owns, writable or not. */
    QString childFolder(bool writable);
    QString childFile(const QString &folder, const QByteArray &content);

    std::unique_ptr<QTemporaryDir> dir_;
};

namespace {

/** Everything in a folder, hidden temporaries included. */
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                      | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

int modeOf(const QString &fileName)
{
    struct stat status;
    return ::stat(QFile::encodeName(fileName).constData(), &status) == 0
        ? int(status.st_mode & 07777)
        : -1;
}

/** In the child: files may grow to 4 KiB, and passing that fails the write instead of killing. */
void limitFileSize()
{
    const struct rlimit limit = {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_IGN);
}

constexpr QFile::Permissions readWriteExecute
    = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
    | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

/** Where a rename would not do and the file must be written in place. */
enum class InPlaceCase { LockedFolder, HardLink, OtherOwner };

} // namespace

Q_DECLARE_METATYPE(InPlaceCase)

void TestAtomicFileWriter::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // The unprivileged child must be able to reach the folders inside.
    QVERIFY(QFile::setPermissions(dir_->path(), readWriteExecute));
}

void TestAtomicFileWriter::cleanup()
{
    // Without root a folder closed by a test could not be removed.
    for (const QString &name : entriesOf(dir_->path()))
        QFile::setPermissions(dir_->filePath(name), readWriteExecute);
    dir_.reset();
}

QString TestAtomicFileWriter::childFolder(bool writable)
{
    const QString folder = dir_->filePath(QStringLiteral("docs"));
    QDir().mkpath(folder);
    UnprivilegedChild::giveToChild(folder);
    QFile::setPermissions(folder, writable ? readWriteExecute
                                           : readWriteExecute & ~QFile::Permissions(QFile::WriteOwner));
    return folder;
}

QString TestAtomicFileWriter::childFile(const QString &folder, const QByteArray &content)
{
    const QString fileName = folder + QStringLiteral("/doc.txt");
    // Made before the folder is closed: root may write anyway.
    if (!FileFixtures::writeFile(fileName, content))
        return QStringLiteral("<file not made>");
    UnprivilegedChild::giveToChild(fileName);
    return fileName;
}

void TestAtomicFileWriter::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<bool>("folderWritable");

    QTest::newRow("through a temporary beside the file") << true;
    QTest::newRow("in place, the folder not writable") << false;
}

void TestAtomicFileWriter::failedWriteKeepsOldFile()
{
    QFETCH(bool, folderWritable);

    const QString folder = dir_->filePath(QStringLiteral("docs"));
    QVERIFY(QDir().mkpath(folder));
    const QString fileName = childFile(folder, "old content\r\n");
    childFolder(folderWritable);
    const QByteArray tooLarge(64 * 1024, 'x');

    const QByteArray seen = UnprivilegedChild::run([&] {
        limitFileSize();
        return FileFixtures::failureOf([&] { writeFileAtomically(fileName, tooLarge); }).toUtf8();
    });

    QCOMPARE(seen, QByteArray("EWriteError: Stream write error"));
    QCOMPARE(FileFixtures::contentOf(fileName), QByteArray("old content\r\n"));
    QCOMPARE(entriesOf(folder), QStringList{QStringLiteral("doc.txt")});
}

void TestAtomicFileWriter::writesInPlaceWhereReplacingCannotWork_data()
{
    QTest::addColumn<InPlaceCase>("kind");

    QTest::newRow("folder not writable, file writable") << InPlaceCase::LockedFolder;
    QTest::newRow("file with a second hard link") << InPlaceCase::HardLink;
    QTest::newRow("file of another owner") << InPlaceCase::OtherOwner;
}

// The save works, and the file stays the same file: same inode, same owner.
void TestAtomicFileWriter::writesInPlaceWhereReplacingCannotWork()
{
    QFETCH(InPlaceCase, kind);
    if (kind == InPlaceCase::OtherOwner && ::geteuid() != 0)
        QSKIP("only root can hand the unprivileged child a file of another owner");

    const QString folder = dir_->filePath(QStringLiteral("docs"));
    QVERIFY(QDir().mkpath(folder));
    const QString fileName = childFile(folder, "a longer old content\r\n");
    QStringList entries{QStringLiteral("doc.txt")};
    if (kind == InPlaceCase::HardLink) {
        QCOMPARE(::link(QFile::encodeName(fileName).constData(),
                        QFile::encodeName(folder + QStringLiteral("/same.txt")).constData()),
                 0);
        entries.append(QStringLiteral("same.txt"));
    }
    if (kind == InPlaceCase::OtherOwner) {
        QCOMPARE(::chown(QFile::encodeName(fileName).constData(), 0, 0), 0);
        QCOMPARE(::chmod(QFile::encodeName(fileName).constData(), 0666), 0);
    }
    childFolder(kind != InPlaceCase::LockedFolder);
    struct stat before;
    QCOMPARE(::stat(QFile::encodeName(fileName).constData(), &before), 0);

    const QByteArray seen = UnprivilegedChild::run([&] {
        return FileFixtures::failureOf([&] { writeFileAtomically(fileName, "new\r\n"); }).toUtf8();
    });

    QCOMPARE(seen, QByteArray("no failure"));
    QCOMPARE(FileFixtures::contentOf(fileName), QByteArray("new\r\n"));
    struct stat after;
    QCOMPARE(::stat(QFile::encodeName(fileName).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(entriesOf(folder), entries);
}

void TestAtomicFileWriter::keepsPermissionBits_data()
{
    QTest::addColumn<int>("existingMode"); // -1: no file yet
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("mode");

    QTest::newRow("owner only") << 0600 << 022 << 0600;
    QTest::newRow("group may read") << 0640 << 077 << 0640;
    QTest::newRow("executable") << 0755 << 022 << 0755;
    QTest::newRow("others may write") << 0666 << 022 << 0666;
    QTest::newRow("new file, umask 022") << -1 << 022 << 0644;
    QTest::newRow("new file, umask 077") << -1 << 077 << 0600;
    QTest::newRow("new file, umask 002") << -1 << 002 << 0664;
}

void TestAtomicFileWriter::keepsPermissionBits()
{
    QFETCH(int, existingMode);
    QFETCH(int, umask);
    QFETCH(int, mode);

    const QString fileName = dir_->filePath(QStringLiteral("doc.txt"));
    if (existingMode >= 0) {
        QVERIFY(FileFixtures::writeFile(fileName, "old\r\n"));
        QCOMPARE(::chmod(QFile::encodeName(fileName).constData(), mode_t(existingMode)), 0);
    }

    const mode_t previous = ::umask(mode_t(umask));
    const QString failure = FileFixtures::failureOf([&] { writeFileAtomically(fileName, "new\r\n"); });
    ::umask(previous);

    QCOMPARE(failure, QStringLiteral("no failure"));
    QCOMPARE(FileFixtures::contentOf(fileName), QByteArray("new\r\n"));
    QCOMPARE(QString::number(modeOf(fileName), 8), QString::number(mode, 8));
    QCOMPARE(entriesOf(dir_->path()), QStringList{QStringLiteral("doc.txt")});
}

void TestAtomicFileWriter::followsSymbolicLinks_data()
{
    // Each name but the last is a link to the next; the save goes to the first.
    QTest::addColumn<QStringList>("chain");
    QTest::addColumn<bool>("targetExists");

    QTest::newRow("relative link") << QStringList{QStringLiteral("link.txt"), QStringLiteral("doc.txt")}
                                   << true;
    QTest::newRow("link into another folder")
        << QStringList{QStringLiteral("link.txt"), QStringLiteral("other/doc.txt")} << true;
    QTest::newRow("link to a link")
        << QStringList{QStringLiteral("link.txt"), QStringLiteral("middle.txt"), QStringLiteral("doc.txt")}
        << true;
    QTest::newRow("dangling link makes its target")
        << QStringList{QStringLiteral("link.txt"), QStringLiteral("doc.txt")} << false;
}

void TestAtomicFileWriter::followsSymbolicLinks()
{
    QFETCH(QStringList, chain);
    QFETCH(bool, targetExists);

    const QDir dir(dir_->path());
    QVERIFY(dir.mkpath(QStringLiteral("other")));
    const QString target = dir.filePath(chain.last());
    if (targetExists) {
        QVERIFY(FileFixtures::writeFile(target, "old\r\n"));
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    }
    for (int i = 0; i + 1 < chain.size(); ++i) {
        QCOMPARE(::symlink(QFile::encodeName(chain[i + 1]).constData(),
                           QFile::encodeName(dir.filePath(chain[i])).constData()),
                 0);
    }

    QCOMPARE(FileFixtures::failureOf([&] { writeFileAtomically(dir.filePath(chain.first()), "new\r\n"); }),
             QStringLiteral("no failure"));

    for (int i = 0; i + 1 < chain.size(); ++i) {
        const QFileInfo link(dir.filePath(chain[i]));
        QVERIFY2(link.isSymLink(), qPrintable(chain[i]));
        QCOMPARE(link.symLinkTarget(), dir.filePath(chain[i + 1]));
    }
    QVERIFY(!QFileInfo(target).isSymLink());
    QCOMPARE(FileFixtures::contentOf(target), QByteArray("new\r\n"));
    if (targetExists)
        QCOMPARE(modeOf(target), 0640);
}

QTEST_GUILESS_MAIN(TestAtomicFileWriter)
#include "tst_atomicfilewriter.moc"
