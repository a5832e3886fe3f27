#include "platform/core/text/CodePage.h"
#include "platform/core/errors/Exceptions.h"
#include "platform/core/memo/MemoModel.h"
#include "platform/core/files/TextFile.h"
#include "support/FileFixtures.h"
#include "support/UnprivilegedChild.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/wait.h>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

/** The document file format: loading, saving, their failures and limits. */
class TestTextFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void bringsLineBreaksToCrLf_data();
    void bringsLineBreaksToCrLf();
    void cutsAtFirstNul_data();
    void cutsAtFirstNul();
    void savesByteForByte_data();
    void savesByteForByte();
    void everyByteSurvivesLoadAndSave();
    void loadFailures_data();
    void loadFailures();
    void saveFailures_data();
    void saveFailures();
    void permissionFailures_data();
    void permissionFailures();
    void refusesTextBeyondCapacity_data();
    void refusesTextBeyondCapacity();
    void specialFilesDoNotBlock_data();
    void specialFilesDoNotBlock();
    void namedPipeIsReadToItsEnd_data();
    void namedPipeIsReadToItsEnd();
    void namedPipeKeepsTheProgramAnswering();
    void readsPastTheSizeTheSystemGives();
    void closesFileInEveryCase();
    void cleanupTestCase();

private:
    QString path(const QString &name) const { return dir_.filePath(name); }
    QString makeFile(const QString &name, const QByteArray &bytes) const;

    QTemporaryDir dir_;
};

namespace {

/** A file of the given size that takes no room: all NUL but the tail. */
QString makeSparseFile(const QString &fileName, qsizetype size, const QByteArray &tail = {})
{
    const int fd = ::open(QFile::encodeName(fileName).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool made = fd >= 0 && ::ftruncate(fd, off_t(size - tail.size())) == 0
        && ::pwrite(fd, tail.constData(), size_t(tail.size()), off_t(size - tail.size()))
            == tail.size();
    if (fd >= 0)
        ::close(fd);
    return made ? fileName : QStringLiteral("<sparse file not made>");
}

int openDescriptorCount()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

enum class Action { Load, Save };

/** What a writer process does with a named pipe once the reader is there. */
enum class Writer { ClosesAtOnce, ThreeLinesOverHalfASecond, Endless, Silent, OneLineThenSilent };

/**
 * A writer process on a named pipe. It has the pipe open before the load
 * opens it, as a writer started first (yes > fifo) has. A reader that never
 * reads stays open beside the load meanwhile, so the writer can open the
 * pipe and no write finds it without a reader; a silent writer keeps silent
 * until the test lets it go.
 */
class PipeWriter
{
public:
    PipeWriter(const QString &fifo, Writer kind)
    {
        const QByteArray name = QFile::encodeName(fifo);
        holder_ = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int writeEnd = ::open(name.constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        int release[2];
        if (holder_ < 0 || writeEnd < 0 || ::pipe2(release, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(release[1]);
            ::fcntl(writeEnd, F_SETFL, 0); // blocking, as a shell's writer is
            script(writeEnd, release[0], kind);
            _exit(0);
        }
        ::close(writeEnd);
        ::close(release[0]);
        release_ = release[1];
    }
    ~PipeWriter()
    {
        if (release_ >= 0)
            ::close(release_);
        if (holder_ >= 0)
            ::close(holder_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }

private:
    static void script(int fd, int release, Writer kind)
    {
        const auto pause = [] { ::usleep(250 * 1000); };
        const auto waitForRelease = [release] {
            char byte;
            while (::read(release, &byte, 1) < 0 && errno == EINTR) {
            }
        };
        switch (kind) {
        case Writer::ClosesAtOnce:
            break;
        case Writer::ThreeLinesOverHalfASecond:
            FileFixtures::writeAll(fd, "one\n");
            pause();
            FileFixtures::writeAll(fd, "two\n");
            pause();
            FileFixtures::writeAll(fd, "three");
            break;
        case Writer::Endless: {
            const QByteArray lines = QByteArray("y\n").repeated(32 * 1024);
            while (FileFixtures::writeAll(fd, lines)) {
            }
            break;
        }
        case Writer::Silent:
            waitForRelease();
            break;
        case Writer::OneLineThenSilent:
            FileFixtures::writeAll(fd, "abc\n");
            waitForRelease();
            break;
        }
    }

    int holder_ = -1;
    int release_ = -1;
    pid_t pid_ = -1;
};

} // namespace

Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Writer)

QString TestTextFile::makeFile(const QString &name, const QByteArray &bytes) const
{
    const QString fileName = path(name);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QStringLiteral("<file not made>");
    return fileName;
}

void TestTextFile::initTestCase()
{
    QVERIFY(dir_.isValid());
    // The unprivileged child must be able to reach the files inside.
    QVERIFY(QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner
                                      | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                      | QFile::ReadOther | QFile::ExeOther));
    QVERIFY(QDir::setCurrent(dir_.path()));
}

void TestTextFile::bringsLineBreaksToCrLf_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("text");

    const auto row = [](const char *tag, const QByteArray &bytes, const QByteArray &text) {
        QTest::newRow(tag) << bytes << text;
    };
    row("empty file", "", "");
    row("no line break", "abc", "abc");
    row("CR LF kept", "a\r\nb", "a\r\nb");
    row("lone LF between lines", "a\nb", "a\r\nb");
    row("lone CR between lines", "a\rb", "a\r\nb");
    row("LF CR makes two breaks", "a\n\rb", "a\r\n\r\nb");
    row("CR CR LF makes two breaks", "a\r\r\nb", "a\r\n\r\nb");
    row("CR LF LF makes two breaks", "a\r\n\nb", "a\r\n\r\nb");
    row("ends in CR LF", "a\r\n", "a\r\n");
    row("ends in lone LF", "a\n", "a\r\n");
    row("ends in lone CR", "a\r", "a\r\n");
    row("starts with lone LF", "\na", "\r\na");
    row("nothing but breaks", "\n\n\r\r\r\n", "\r\n\r\n\r\n\r\n\r\n");
    row("Unix lines", "one\ntwo\nthree\n", "one\r\ntwo\r\nthree\r\n");
    row("old Mac lines", "one\rtwo\rthree\r", "one\r\ntwo\r\nthree\r\n");
    row("NUL kept until the text area cuts", QByteArray("a\0\nb", 4), QByteArray("a\0\r\nb", 5));
    row("byte-order mark kept as bytes", "\xEF\xBB\xBF" "a\n", "\xEF\xBB\xBF" "a\r\n");
    row("Cyrillic around a lone CR", "\xCF\xF0\xE8\r\xE2\xE5\xF2", "\xCF\xF0\xE8\r\n\xE2\xE5\xF2");

    // Long enough that lines move far as the loader makes room for CR in
    // the buffer itself; the expected text made byte by byte.
    QRandomGenerator random(1251);
    const char pieces[] = {'a', '\xE0', ' ', '\r', '\n'};
    QByteArray mixed;
    for (int i = 0; i < 200000; ++i)
        mixed += pieces[random.bounded(int(sizeof pieces))];
    QByteArray expected;
    for (qsizetype i = 0; i < mixed.size(); ++i) {
        if (mixed[i] != '\r' && mixed[i] != '\n') {
            expected += mixed[i];
            continue;
        }
        expected += "\r\n";
        if (mixed[i] == '\r' && i + 1 < mixed.size() && mixed[i + 1] == '\n')
            ++i;
    }
    row("seeded mix of CR, LF, CR LF and letters", mixed, expected);
}

void TestTextFile::bringsLineBreaksToCrLf()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, text);

    QCOMPARE(TextFile::normalizeLineBreaks(bytes), text);
    QCOMPARE(TextFile::load(makeFile(QStringLiteral("breaks.txt"), bytes), MemoModel::Capacity), text);
}

void TestTextFile::cutsAtFirstNul_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("cut");

    QTest::newRow("no NUL") << QByteArray("ab\r\ncd") << QByteArray("ab\r\ncd");
    QTest::newRow("NUL between lines") << QByteArray("ab\r\n\0cd\0e", 9) << QByteArray("ab\r\n");
    QTest::newRow("NUL first") << QByteArray("\0abc", 4) << QByteArray("");
    QTest::newRow("NUL last") << QByteArray("abc\0", 4) << QByteArray("abc");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestTextFile::cutsAtFirstNul()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, cut);

    QCOMPARE(TextFile::cutAtNul(text), cut);
}

void TestTextFile::savesByteForByte_data()
{
    QTest::addColumn<QByteArray>("previous");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("empty text gives 0 bytes") << QByteArray() << QByteArray("");
    QTest::newRow("ends in CR LF, written once") << QByteArray() << QByteArray("a\r\nb\r\n");
    QTest::newRow("no break after the last line") << QByteArray() << QByteArray("a\r\nb");
    QTest::newRow("byte-order mark bytes, nothing added")
        << QByteArray() << QByteArray("\xEF\xBB\xBF\xCF\xF0\xE8\xE2\xE5\xF2");
    QTest::newRow("shorter text replaces a longer file")
        << QByteArray("a much longer old content\r\n") << QByteArray("ab");
    QTest::newRow("empty text empties a file") << QByteArray("old\r\n") << QByteArray("");
}

void TestTextFile::savesByteForByte()
{
    QFETCH(QByteArray, previous);
    QFETCH(QByteArray, text);

    const QString fileName = path(QStringLiteral("saved.txt"));
    QFile::remove(fileName);
    if (!previous.isNull())
        QCOMPARE(makeFile(QStringLiteral("saved.txt"), previous), fileName);

    TextFile::save(fileName, text);

    QVERIFY(QFile::exists(fileName));
    QCOMPARE(QFileInfo(fileName).size(), text.size());
    QCOMPARE(FileFixtures::contentOf(fileName), text);
}

void TestTextFile::everyByteSurvivesLoadAndSave()
{
    const QString data = QStringLiteral(QUILLORA_TEST_DATA "/textfile/");
    const QByteArray expected = FileFixtures::contentOf(data + QStringLiteral("every-byte.crlf"));
    QCOMPARE(expected.size(), 257);

    // The way a document goes: into the text area as characters and back.
    const QByteArray loaded = TextFile::load(data + QStringLiteral("every-byte.txt"), MemoModel::Capacity);
    const QString text = CodePage::decode(TextFile::cutAtNul(loaded));
    QCOMPARE(text.size(), expected.size());
    const QString saved = path(QStringLiteral("every-byte.txt"));
    TextFile::save(saved, CodePage::encode(text));

    QCOMPARE(FileFixtures::contentOf(saved), expected);
}

void TestTextFile::loadFailures_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("failure");

    const QString dir = dir_.path();
    QVERIFY(QDir(dir).mkpath(QStringLiteral("folder")));
    makeFile(QStringLiteral("plain.txt"), "text");

    QTest::newRow("missing file")
        << path(QStringLiteral("missing.txt"))
        << QStringLiteral("EFOpenError: Cannot open file \"%1/missing.txt\". No such file or directory")
               .arg(dir);
    QTest::newRow("missing folder")
        << path(QStringLiteral("no-folder/a.txt"))
        << QStringLiteral("EFOpenError: Cannot open file \"%1/no-folder/a.txt\". No such file or directory")
               .arg(dir);
    QTest::newRow("folder named as a file")
        << path(QStringLiteral("folder"))
        << QStringLiteral("EFOpenError: Cannot open file \"%1/folder\". Is a directory").arg(dir);
    QTest::newRow("file named as a folder")
        << path(QStringLiteral("plain.txt/a.txt"))
        << QStringLiteral("EFOpenError: Cannot open file \"%1/plain.txt/a.txt\". Not a directory")
               .arg(dir);
    QTest::newRow("relative name expanded to the full path")
        << QStringLiteral("folder/../missing.txt")
        << QStringLiteral("EFOpenError: Cannot open file \"%1/missing.txt\". No such file or directory")
               .arg(dir);
    QTest::newRow("read failing after the open")
        << QStringLiteral("/proc/self/mem") << QStringLiteral("EReadError: Stream read error");
}

void TestTextFile::loadFailures()
{
    QFETCH(QString, fileName);
    QFETCH(QString, failure);

    QCOMPARE(FileFixtures::failureOf([&] { TextFile::load(fileName, MemoModel::Capacity); }), failure);
}

void TestTextFile::saveFailures_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("failure");

    const QString dir = dir_.path();
    QVERIFY(QDir(dir).mkpath(QStringLiteral("folder")));
    makeFile(QStringLiteral("plain.txt"), "text");

    QTest::newRow("missing folder")
        << path(QStringLiteral("no-folder/a.txt"))
        << QStringLiteral("EFCreateError: Cannot create file \"%1/no-folder/a.txt\". No such file or directory")
               .arg(dir);
    QTest::newRow("folder named as a file")
        << path(QStringLiteral("folder"))
        << QStringLiteral("EFCreateError: Cannot create file \"%1/folder\". Is a directory").arg(dir);
    QTest::newRow("file named as a folder")
        << path(QStringLiteral("plain.txt/a.txt"))
        << QStringLiteral("EFCreateError: Cannot create file \"%1/plain.txt/a.txt\". Not a directory")
               .arg(dir);
    QTest::newRow("relative name expanded to the full path")
        << QStringLiteral("./no-folder/../no-folder/a.txt")
        << QStringLiteral("EFCreateError: Cannot create file \"%1/no-folder/a.txt\". No such file or directory")
               .arg(dir);
    QTest::newRow("full device") << QStringLiteral("/dev/full")
                                 << QStringLiteral("EWriteError: Stream write error");
}

void TestTextFile::saveFailures()
{
    QFETCH(QString, fileName);
    QFETCH(QString, failure);

    QCOMPARE(FileFixtures::failureOf([&] { TextFile::save(fileName, "text\r\n"); }), failure);
}

void TestTextFile::permissionFailures_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("failure");

    const auto fileWithMode = [this](const QString &name, QFile::Permissions mode) {
        const QString fileName = makeFile(name, "old content\r\n");
        UnprivilegedChild::giveToChild(fileName);
        QFile::setPermissions(fileName, mode);
        return fileName;
    };
    const auto folderWithMode = [this](const QString &name, QFile::Permissions mode) {
        QDir(dir_.path()).mkpath(name);
        UnprivilegedChild::giveToChild(path(name));
        QFile::setPermissions(path(name), mode);
        return path(name);
    };

    const QString unreadable = fileWithMode(QStringLiteral("unreadable.txt"), QFile::WriteOwner);
    QTest::newRow("load without read permission")
        << Action::Load << unreadable
        << QStringLiteral("EFOpenError: Cannot open file \"%1\". Permission denied").arg(unreadable);

    const QString closed = folderWithMode(QStringLiteral("closed"), QFile::ReadOwner | QFile::WriteOwner);
    QTest::newRow("load from a folder without search permission")
        << Action::Load << closed + QStringLiteral("/a.txt")
        << QStringLiteral("EFOpenError: Cannot open file \"%1/a.txt\". Permission denied").arg(closed);

    const QString readOnly = fileWithMode(QStringLiteral("read-only.txt"), QFile::ReadOwner | QFile::ReadOther);
    QTest::newRow("save over a read-only file")
        << Action::Save << readOnly
        << QStringLiteral("EFCreateError: Cannot create file \"%1\". Permission denied").arg(readOnly);

    const QString locked = folderWithMode(QStringLiteral("locked"), QFile::ReadOwner | QFile::ExeOwner);
    QTest::newRow("save a new file into a read-only folder")
        << Action::Save << locked + QStringLiteral("/new.txt")
        << QStringLiteral("EFCreateError: Cannot create file \"%1/new.txt\". Permission denied").arg(locked);
}

void TestTextFile::permissionFailures()
{
    QFETCH(Action, action);
    QFETCH(QString, fileName);
    QFETCH(QString, failure);

    const bool existed = QFile::exists(fileName);
    const QByteArray before = existed ? FileFixtures::contentOf(fileName) : QByteArray();

    const QByteArray seen = UnprivilegedChild::run([&] {
        return FileFixtures::failureOf([&] {
                   if (action == Action::Load)
                       TextFile::load(fileName, MemoModel::Capacity);
                   else
                       TextFile::save(fileName, "new text");
               })
            .toUtf8();
    });
    QCOMPARE(QString::fromUtf8(seen), failure);

    // A refused save leaves the old file as it was, and makes no new one.
    QCOMPARE(QFile::exists(fileName), existed);
    if (existed)
        QCOMPARE(FileFixtures::contentOf(fileName), before);
}

void TestTextFile::refusesTextBeyondCapacity_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<qsizetype>("capacity");
    QTest::addColumn<qsizetype>("loadedSize"); // -1: refused

    const qsizetype capacity = MemoModel::Capacity;

    QTest::newRow("exactly the capacity")
        << makeSparseFile(path(QStringLiteral("full.txt")), capacity) << capacity << capacity;
    QTest::newRow("one byte beyond the capacity")
        << makeSparseFile(path(QStringLiteral("over.txt")), capacity + 1) << capacity << qsizetype(-1);
    QTest::newRow("the capacity, but a last lone LF adds a CR")
        << makeSparseFile(path(QStringLiteral("lf.txt")), capacity, "\n") << capacity << qsizetype(-1);
    QTest::newRow("endless device")
        << QStringLiteral("/dev/zero") << capacity << qsizetype(-1);
    QTest::newRow("endless device, a small capacity")
        << QStringLiteral("/dev/zero") << qsizetype(1000) << qsizetype(-1);
    QTest::newRow("exactly a small capacity")
        << makeFile(QStringLiteral("small.txt"), "a\r\nb\nc") << qsizetype(7) << qsizetype(7);
    QTest::newRow("a lone LF beyond a small capacity")
        << makeFile(QStringLiteral("small-lf.txt"), "a\r\nb\nc") << qsizetype(6) << qsizetype(-1);
    QTest::newRow("one byte beyond a small capacity")
        << makeFile(QStringLiteral("small-over.txt"), "abcdefgh") << qsizetype(7) << qsizetype(-1);
    // Lines have no limit of their own: the old widget refused 4 Mi of them.
    QTest::newRow("many empty lines")
        << makeFile(QStringLiteral("lines.txt"), QByteArray(4 * 1024 * 1024, '\n')) << capacity
        << qsizetype(8 * 1024 * 1024);
}

void TestTextFile::refusesTextBeyondCapacity()
{
    QFETCH(QString, fileName);
    QFETCH(qsizetype, capacity);
    QFETCH(qsizetype, loadedSize);

    if (loadedSize < 0) {
        QCOMPARE(FileFixtures::failureOf([&] { TextFile::load(fileName, capacity); }),
                 QStringLiteral("EInvalidOperation: Text exceeds memo capacity"));
    } else {
        QCOMPARE(TextFile::load(fileName, capacity).size(), loadedSize);
    }
}

void TestTextFile::specialFilesDoNotBlock_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("waiting"); // null: no writer at all
    QTest::addColumn<QByteArray>("text");

    const QString fifo = path(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);

    QTest::newRow("FIFO without a writer") << fifo << QByteArray() << QByteArray("");
    QTest::newRow("null device") << QStringLiteral("/dev/null") << QByteArray() << QByteArray("");
}

void TestTextFile::specialFilesDoNotBlock()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, waiting);
    QFETCH(QByteArray, text);

    int writer = -1;
    if (!waiting.isNull()) {
        // O_RDWR opens a FIFO on Linux without waiting for a reader.
        writer = ::open(QFile::encodeName(fileName).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(writer >= 0);
        QCOMPARE(::write(writer, waiting.constData(), size_t(waiting.size())), waiting.size());
    }
    const QByteArray loaded = TextFile::load(fileName, MemoModel::Capacity);
    if (writer >= 0)
        ::close(writer);

    QCOMPARE(loaded, text);
}

void TestTextFile::namedPipeIsReadToItsEnd_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<QString>("outcome"); // the text loaded, or the failure

    QTest::newRow("writer that closes without writing") << Writer::ClosesAtOnce << QStringLiteral("");
    QTest::newRow("three lines over half a second") << Writer::ThreeLinesOverHalfASecond
                                                    << QStringLiteral("one\r\ntwo\r\nthree");
    QTest::newRow("endless writer") << Writer::Endless
                                    << QStringLiteral("EInvalidOperation: Text exceeds memo capacity");
    QTest::newRow("writer that keeps silent") << Writer::Silent << QStringLiteral("EReadError: Stream read error");
    QTest::newRow("one line, then silence") << Writer::OneLineThenSilent
                                            << QStringLiteral("EReadError: Stream read error");
}

void TestTextFile::namedPipeIsReadToItsEnd()
{
    QFETCH(Writer, writer);
    QFETCH(QString, outcome);

    const QString fifo = path(QStringLiteral("stream"));
    QFile::remove(fifo);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const PipeWriter other(fifo, writer);
    QVERIFY(other.started());

    QByteArray loaded;
    const QString failure = FileFixtures::failureOf([&] { loaded = TextFile::load(fifo, MemoModel::Capacity); });
    QCOMPARE(failure == QStringLiteral("no failure") ? QString::fromLatin1(loaded) : failure, outcome);
}

// The load waits for the pipe without freezing the program: the lines here
// are written by a timer of the program's own, which fires only if events
// are handled while the load waits.
void TestTextFile::namedPipeKeepsTheProgramAnswering()
{
    const QString fifo = path(QStringLiteral("answering"));
    QFile::remove(fifo);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QByteArray name = QFile::encodeName(fifo);
    const int holder = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int writeEnd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(holder >= 0 && writeEnd >= 0);

    const QStringList lines{QStringLiteral("first\n"), QStringLiteral("second\n"), QStringLiteral("third")};
    int sent = 0;
    QTimer timer;
    timer.setInterval(100);
    connect(&timer, &QTimer::timeout, this, [&] {
        FileFixtures::writeAll(writeEnd, lines.at(sent++).toLatin1());
        if (sent == lines.size()) {
            timer.stop();
            ::close(std::exchange(writeEnd, -1));
        }
    });
    timer.start();

    QByteArray loaded;
    const QString failure = FileFixtures::failureOf([&] { loaded = TextFile::load(fifo, MemoModel::Capacity); });
    timer.stop();
    if (writeEnd >= 0)
        ::close(writeEnd);
    ::close(holder);

    QCOMPARE(failure, QStringLiteral("no failure"));
    QCOMPARE(sent, 3);
    QCOMPARE(loaded, QByteArray("first\r\nsecond\r\nthird"));
}

// Files under /proc report a size of 0 and still have content.
void TestTextFile::readsPastTheSizeTheSystemGives()
{
    const QString fileName = QStringLiteral("/proc/self/cmdline");
    QCOMPARE(QFileInfo(fileName).size(), 0);
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(!content.isEmpty());

    QCOMPARE(TextFile::load(fileName, MemoModel::Capacity), content);
}

void TestTextFile::closesFileInEveryCase()
{
    const QString good = makeFile(QStringLiteral("good.txt"), "a\nb");
    const QString tooLarge = makeSparseFile(path(QStringLiteral("large.txt")), MemoModel::Capacity + 1);
    QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("folder")));
    const int before = openDescriptorCount();

    QCOMPARE(TextFile::load(good, MemoModel::Capacity), QByteArray("a\r\nb"));
    QVERIFY(FileFixtures::failureOf([&] { TextFile::load(path(QStringLiteral("folder")), MemoModel::Capacity); }).startsWith(QStringLiteral("EFOpenError")));
    QVERIFY(FileFixtures::failureOf([&] { TextFile::load(tooLarge, MemoModel::Capacity); }).startsWith(QStringLiteral("EInvalidOperation")));
    QVERIFY(FileFixtures::failureOf([&] { TextFile::load(QStringLiteral("/dev/zero"), MemoModel::Capacity); }).startsWith(QStringLiteral("EInvalidOperation")));
    QVERIFY(FileFixtures::failureOf([&] { TextFile::load(QStringLiteral("/proc/self/mem"), MemoModel::Capacity); }).startsWith(QStringLiteral("EReadError")));
    TextFile::save(good, "c\r\nd");
    QVERIFY(FileFixtures::failureOf([&] { TextFile::save(QStringLiteral("/dev/full"), "x"); }).startsWith(QStringLiteral("EWriteError")));

    QCOMPARE(openDescriptorCount(), before);
}

void TestTextFile::cleanupTestCase()
{
    // Without root the folders closed above could not be removed.
    for (const char *name : {"closed", "locked"})
        QFile::setPermissions(path(QLatin1String(name)),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
