#include "platform/core/files/AtomicFileWriter.h"
#include "platform/core/errors/Exceptions.h"
#include "platform/core/files/FileDescriptor.h"
#include "support/FileFixtures.h"
#include "support/SmallFileSystem.h"
#include "support/UnprivilegedChild.h"
#include "support/WatchedChild.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QtEndian>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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
    void killedSaveLeavesOldFileAndNoTemporary_data();
    void killedSaveLeavesOldFileAndNoTemporary();
    void keepsExtendedAttributesAndAcl_data();
    void keepsExtendedAttributesAndAcl();
    void fullOrReadOnlyFileSystem_data();
    void fullOrReadOnlyFileSystem();
    void linkLoopFailsAndStays_data();
    void linkLoopFailsAndStays();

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

using Attributes = QMap<QByteArray, QByteArray>;

/** A file's extended attributes as root sees them; the security labels are the system's own. */
Attributes attributesOf(const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    QByteArray names(65536, '\0');
    const ssize_t length = ::llistxattr(path.constData(), names.data(), size_t(names.size()));
    Attributes attributes;
    if (length < 0)
        return {{"<unlisted>", ::strerror(errno)}};
    for (const QByteArray &name : names.left(int(length)).split('\0')) {
        if (name.isEmpty() || name.startsWith("security."))
            continue;
        QByteArray value(65536, '\0');
        const ssize_t size = ::lgetxattr(path.constData(), name.constData(), value.data(), size_t(value.size()));
        attributes.insert(name, size < 0 ? QByteArray("<unreadable>") : value.left(int(size)));
    }
    return attributes;
}

bool setAttributes(const QString &fileName, const Attributes &attributes)
{
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        if (::lsetxattr(QFile::encodeName(fileName).constData(), it.key().constData(), it.value().constData(),
                        size_t(it.value().size()), 0)
            != 0) {
            qWarning("setxattr %s: %s", it.key().constData(), ::strerror(errno));
            return false;
        }
    }
    return true;
}

/** A POSIX ACL as the kernel stores it: owner rw, the given user r, group r, mask r, others nothing. */
QByteArray aclGranting(unsigned user)
{
    const auto entry = [](quint16 tag, quint16 permissions, quint32 id) {
        QByteArray bytes(8, '\0');
        qToLittleEndian(tag, bytes.data());
        qToLittleEndian(permissions, bytes.data() + 2);
        qToLittleEndian(id, bytes.data() + 4);
        return bytes;
    };
    constexpr quint32 undefined = 0xFFFFFFFF;
    QByteArray acl(4, '\0');
    qToLittleEndian(quint32(2), acl.data());
    return acl + entry(0x01, 6, undefined) + entry(0x02, 4, quint32(user)) + entry(0x04, 4, undefined)
        + entry(0x10, 4, undefined) + entry(0x20, 0, undefined);
}


Attributes operator+(Attributes a, const Attributes &b)
{
    a.insert(b);
    return a;
}

const QByteArray accessAcl("system.posix_acl_access");
const QByteArray defaultAcl("system.posix_acl_default");

} // namespace

Q_DECLARE_METATYPE(InPlaceCase)
Q_DECLARE_METATYPE(Attributes)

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

void TestAtomicFileWriter::killedSaveLeavesOldFileAndNoTemporary_data()
{
    QTest::addColumn<int>("nameLength");

    QTest::newRow("short name") << 7;
    QTest::newRow("251 bytes, no room for a longer temporary name") << 251;
    QTest::newRow("255 bytes, the longest name") << 255;
}

// The child is killed by the kernel half-way through the save: a file-size
// limit with SIGXFSZ left at its default ends it at the first write past
// 1 MiB, as a kill at that moment would.
void TestAtomicFileWriter::killedSaveLeavesOldFileAndNoTemporary()
{
    QFETCH(int, nameLength);

    const QString name = QString(nameLength - 4, QLatin1Char('n')) + QStringLiteral(".txt");
    const QString fileName = dir_->filePath(name);
    const QByteArray old(4 * 1024 * 1024, 'o');
    QVERIFY(FileFixtures::writeFile(fileName, old));

    const QByteArray seen = WatchedChild::run([&] {
        const struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        const struct rlimit limit = {1024 * 1024, 1024 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_DFL);
        return FileFixtures::failureOf([&] { writeFileAtomically(fileName, QByteArray(old.size(), 'N')); })
            .toUtf8();
    });

    QCOMPARE(seen, QByteArray("child killed by signal ") + QByteArray::number(SIGXFSZ));
    QVERIFY2(FileFixtures::contentOf(fileName) == old, "the old file is no longer whole");
    const FileDescriptor probe(::open(QFile::encodeName(dir_->path()).constData(), O_TMPFILE | O_WRONLY, 0600));
    QStringList left = entriesOf(dir_->path());
    left.removeOne(name);
    if (probe.get() >= 0) {
        QCOMPARE(left, QStringList());
    } else {
        // Without unnamed files: at worst one short temporary.
        QVERIFY2(left.size() <= 1, qPrintable(left.join(QLatin1Char(' '))));
        if (!left.isEmpty())
            QVERIFY2(left.first().size() <= 16, qPrintable(left.first()));
    }
}

void TestAtomicFileWriter::keepsExtendedAttributesAndAcl_data()
{
    QTest::addColumn<Attributes>("before");
    QTest::addColumn<bool>("folderHasDefaultAcl");
    QTest::addColumn<bool>("unprivileged");
    QTest::addColumn<Attributes>("after");

    const Attributes user{{"user.origin", "scanner"}, {"user.binary", QByteArray("a\0b\xff", 4)}};
    const Attributes shared{{accessAcl, aclGranting(12345)}};
    QTest::newRow("user attributes") << user << false << false << user;
    QTest::newRow("an ACL sharing the file with another user") << shared << false << false << shared;
    QTest::newRow("both, saved by the file's unprivileged owner") << (user + shared) << false << true
                                                                  << (user + shared);
    QTest::newRow("no ACL in a folder with a default ACL stays without") << Attributes() << true << false
                                                                         << Attributes();
    QTest::newRow("one that cannot be carried is left, the save goes on")
        << (user + Attributes{{"trusted.root-only", "x"}}) << false << true << user;
}

void TestAtomicFileWriter::keepsExtendedAttributesAndAcl()
{
    QFETCH(Attributes, before);
    QFETCH(bool, folderHasDefaultAcl);
    QFETCH(bool, unprivileged);
    QFETCH(Attributes, after);
    if ((unprivileged || before.contains("trusted.root-only")) && ::geteuid() != 0)
        QSKIP("needs root to set the case up");

    const QString folder = dir_->filePath(QStringLiteral("docs"));
    QVERIFY(QDir().mkpath(folder));
    if (folderHasDefaultAcl) {
        if (::setxattr(QFile::encodeName(folder).constData(), defaultAcl.constData(), aclGranting(12345).constData(),
                       size_t(aclGranting(12345).size()), 0)
            != 0)
            QSKIP("the file system has no POSIX ACLs");
    }
    const QString fileName = folder + QStringLiteral("/doc.txt");
    QVERIFY(FileFixtures::writeFile(fileName, "old\r\n"));
    ::removexattr(QFile::encodeName(fileName).constData(), accessAcl.constData()); // inherited from the folder
    QCOMPARE(::chmod(QFile::encodeName(fileName).constData(), 0640), 0);
    if (!setAttributes(fileName, before))
        QSKIP("the file system does not keep these attributes");
    const mode_t mode = mode_t(modeOf(fileName));
    UnprivilegedChild::giveToChild(folder);
    UnprivilegedChild::giveToChild(fileName);
    struct stat old;
    QCOMPARE(::stat(QFile::encodeName(fileName).constData(), &old), 0);

    const auto save = [&] {
        return FileFixtures::failureOf([&] { writeFileAtomically(fileName, "new\r\n"); }).toUtf8();
    };
    QCOMPARE(unprivileged ? UnprivilegedChild::run(save) : save(), QByteArray("no failure"));

    QCOMPARE(FileFixtures::contentOf(fileName), QByteArray("new\r\n"));
    struct stat replaced;
    QCOMPARE(::stat(QFile::encodeName(fileName).constData(), &replaced), 0);
    QVERIFY2(replaced.st_ino != old.st_ino, "written in place, not replaced");
    QCOMPARE(attributesOf(fileName), after);
    QCOMPARE(QString::number(modeOf(fileName), 8), QString::number(mode, 8));
    QCOMPARE(entriesOf(folder), QStringList{QStringLiteral("doc.txt")});
}

void TestAtomicFileWriter::fullOrReadOnlyFileSystem_data()
{
    QTest::addColumn<bool>("oldFile");
    QTest::addColumn<bool>("hardLink");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("failure");

    // 256 KiB of room; the old file takes 100 KiB, the new text needs 300 KiB.
    const QString writeError = QStringLiteral("EWriteError: Stream write error");
    const QString readOnlyError = QStringLiteral("EFCreateError: Cannot create file \"%1\". Read-only file system");
    QTest::newRow("full, replacing a file") << true << false << false << writeError;
    QTest::newRow("full, in place (a second hard link)") << true << true << false << writeError;
    QTest::newRow("full, a new file") << false << false << false << writeError;
    QTest::newRow("read-only, replacing a file") << true << false << true << readOnlyError;
    QTest::newRow("read-only, a new file") << false << false << true << readOnlyError;
}

// What a failed save leaves: the old file whole and nothing else.
void TestAtomicFileWriter::fullOrReadOnlyFileSystem()
{
    QFETCH(bool, oldFile);
    QFETCH(bool, hardLink);
    QFETCH(bool, readOnly);
    QFETCH(QString, failure);

    const QString folder = dir_->filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(folder));
    const QString fileName = folder + QStringLiteral("/doc.txt");
    const QByteArray old(100 * 1024, 'o');

    const QByteArray seen = WatchedChild::run([&]() -> QByteArray {
        const QByteArray why = mountSmallFileSystem(folder, 256);
        if (!why.isEmpty())
            return "skip: " + why;
        if (oldFile && !FileFixtures::writeFile(fileName, old))
            return "old file not made";
        const QByteArray second = QFile::encodeName(folder + QStringLiteral("/same.txt"));
        if (hardLink && ::link(QFile::encodeName(fileName).constData(), second.constData()) != 0)
            return "hard link not made";
        if (readOnly
            && ::mount(nullptr, QFile::encodeName(folder).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return QByteArrayLiteral("skip: read-only remount: ") + ::strerror(errno);
        const QString result
            = FileFixtures::failureOf([&] { writeFileAtomically(fileName, QByteArray(300 * 1024, 'n')); });
        const bool intact = oldFile ? FileFixtures::contentOf(fileName) == old : !QFile::exists(fileName);
        return (result + QLatin1Char('|') + (intact ? QStringLiteral("intact") : QStringLiteral("changed"))
                + QLatin1Char('|') + entriesOf(folder).join(QLatin1Char(' ')))
            .toUtf8();
    });
    if (seen.startsWith("skip: "))
        QSKIP(seen.constData());

    const QString entries = !oldFile   ? QString()
                            : hardLink ? QStringLiteral("doc.txt same.txt")
                                       : QStringLiteral("doc.txt");
    QCOMPARE(QString::fromUtf8(seen), failure.arg(fileName) + QStringLiteral("|intact|") + entries);
}

void TestAtomicFileWriter::linkLoopFailsAndStays_data()
{
    // Each link and what it points to; the save goes to the first.
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QStringList>("targets");

    QTest::newRow("link to itself") << QStringList{QStringLiteral("self.txt")}
                                    << QStringList{QStringLiteral("self.txt")};
    QTest::newRow("two links to each other") << QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}
                                             << QStringList{QStringLiteral("b.txt"), QStringLiteral("a.txt")};
    QTest::newRow("a link into a loop") << QStringList{QStringLiteral("in.txt"), QStringLiteral("self.txt")}
                                        << QStringList{QStringLiteral("self.txt"), QStringLiteral("self.txt")};
}

void TestAtomicFileWriter::linkLoopFailsAndStays()
{
    QFETCH(QStringList, links);
    QFETCH(QStringList, targets);

    const QDir dir(dir_->path());
    for (int i = 0; i < links.size(); ++i) {
        QCOMPARE(::symlink(QFile::encodeName(targets[i]).constData(),
                           QFile::encodeName(dir.filePath(links[i])).constData()),
                 0);
    }
    const QString fileName = dir.filePath(links.first());

    QCOMPARE(FileFixtures::failureOf([&] { writeFileAtomically(fileName, "new\r\n"); }),
             QStringLiteral("EFCreateError: Cannot create file \"%1\". Too many levels of symbolic links")
                 .arg(fileName));

    for (int i = 0; i < links.size(); ++i) {
        const QFileInfo link(dir.filePath(links[i]));
        QVERIFY2(link.isSymLink(), qPrintable(links[i]));
        QCOMPARE(link.symLinkTarget(), dir.filePath(targets[i]));
    }
    QStringList entries = links;
    entries.removeDuplicates();
    entries.sort();
    QCOMPARE(entriesOf(dir.path()), entries);
}

QTEST_GUILESS_MAIN(TestAtomicFileWriter)
#include "tst_atomicfilewriter.moc"
