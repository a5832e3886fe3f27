#include "platform/core/settings/ProfileFile.h"
#include "support/FileFixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QTest>

#include <optional>
#include <sys/stat.h>

Q_DECLARE_METATYPE(std::optional<QByteArray>)

/**
 * The profile functions on bytes (finding and setting a value) and on
 * files (reading that never fails, writing that never loses the file).
 */
class TestProfileFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findValue_data();
    void findValue();
    void withValue_data();
    void withValue();
    void badFiles_data();
    void badFiles();
    void sizeBound_data();
    void sizeBound();
    void beyondTheBoundIsLeftAlone();
    void refusesWhatWouldBreakLines_data();
    void refusesWhatWouldBreakLines();
    void missingFolderIsNotCreated();

private:
    /** Reads and writes one prepared file of the given kind with a bound on its size. */
    void checkReadAndWrite(const QString &kind, const QByteArray &content, const QByteArray &expected,
                           bool writable, qsizetype bound);

    QTemporaryDir dir_;
};

namespace {

const QByteArray Section = QByteArrayLiteral("MainForm");
const QByteArray Top = QByteArrayLiteral("MainFormTop");
const QByteArray Default = QByteArrayLiteral("<default>");
/** A bound small enough to build files at and around it cheaply. */
constexpr qsizetype SmallBound = 64 * 1024;

/** Bytes of a literal, NUL bytes included. */
template <std::size_t N>
QByteArray bytes(const char (&literal)[N])
{
    return QByteArray(literal, qsizetype(N - 1));
}

/** The top value as the settings read it from the file at path, or Default. */
QByteArray readValue(const QString &path, qsizetype bound = ProfileFile::MaxFileSize)
{
    return ProfileFile::findValue(ProfileFile::readContents(path, bound), Section, Top).value_or(Default);
}

std::optional<QByteArray> none()
{
    return std::nullopt;
}

std::optional<QByteArray> value(const QByteArray &text)
{
    return text;
}

} // namespace

void TestProfileFile::findValue_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<std::optional<QByteArray>>("expected");

    QTest::newRow("plain") << QByteArray("[MainForm]\r\nMainFormTop=121\r\n") << Top << value("121");
    QTest::newRow("names in other case")
        << QByteArray("[mainFORM]\r\nMAINFORMtop=5\r\n") << Top << value("5");
    QTest::newRow("blanks around names, = and value")
        << QByteArray(" \t[ MainForm ]\t\r\n  MainFormTop \t=  42 \t\r\n") << Top << value("42");
    QTest::newRow("LF-only lines") << QByteArray("[MainForm]\nMainFormLeft=1\nMainFormTop=2\n") << Top
                                   << value("2");
    QTest::newRow("lone CR lines") << QByteArray("[MainForm]\rMainFormTop=2\rX=3") << Top << value("2");
    QTest::newRow("no final line break") << QByteArray("[MainForm]\r\nMainFormTop=7") << Top << value("7");
    QTest::newRow("empty value") << QByteArray("[MainForm]\r\nMainFormTop=\r\n") << Top << value("");
    QTest::newRow("= inside the value") << QByteArray("[MainForm]\r\nMainFormTop=a=b\r\n") << Top
                                        << value("a=b");
    QTest::newRow("NUL inside the value")
        << bytes("[MainForm]\r\nMainFormTop=1\0\r\n") << Top << value(bytes("1\0"));
    QTest::newRow("text after the header's bracket")
        << QByteArray("[MainForm] ; window\r\nMainFormTop=3\r\n") << Top << value("3");
    QTest::newRow("first of duplicate keys")
        << QByteArray("[MainForm]\r\nMainFormTop=1\r\nmainformtop=2\r\n") << Top << value("1");
    QTest::newRow("first of duplicate sections only")
        << QByteArray("[MainForm]\r\nA=1\r\n[MAINFORM]\r\nMainFormTop=2\r\n") << Top << none();
    QTest::newRow("key of another section")
        << QByteArray("[Other]\r\nMainFormTop=1\r\n[MainForm]\r\n") << Top << none();
    QTest::newRow("key before any section") << QByteArray("MainFormTop=1\r\n[MainForm]\r\n") << Top << none();
    QTest::newRow("line without =") << QByteArray("[MainForm]\r\nMainFormTop\r\n") << Top << none();
    QTest::newRow("longer key name")
        << QByteArray("[MainForm]\r\nMainFormTopX=1\r\n") << Top << none();
    QTest::newRow("shorter key name") << QByteArray("[MainForm]\r\nMainForm=1\r\n") << Top << none();
    QTest::newRow("longer section name")
        << QByteArray("[MainForms]\r\nMainFormTop=1\r\n") << Top << none();
    QTest::newRow("key line after the section ends")
        << QByteArray("[MainForm]\r\n[Other]\r\nMainFormTop=1\r\n") << Top << none();
    QTest::newRow("empty") << QByteArray() << Top << none();
}

void TestProfileFile::findValue()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, key);
    QFETCH(std::optional<QByteArray>, expected);

    QCOMPARE(ProfileFile::findValue(content, Section, key), expected);
}

void TestProfileFile::withValue_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("fresh file") << QByteArray() << QByteArray("[MainForm]\r\nMainFormTop=121\r\n");
    QTest::newRow("key replaced in place, everything else kept")
        << QByteArray("; top\r\n[A]\r\nx = 1\r\n[MainForm]\r\nMainFormLeft=1\r\nMainFormTop=2\r\n"
                      "MainFormWidth=3\r\n[B]\r\ny=2\r\n")
        << QByteArray("; top\r\n[A]\r\nx = 1\r\n[MainForm]\r\nMainFormLeft=1\r\nMainFormTop=121\r\n"
                      "MainFormWidth=3\r\n[B]\r\ny=2\r\n");
    QTest::newRow("whole line replaced, with blanks and other case")
        << QByteArray("[ mainform ]\r\n  mainformTOP  =  -5  \r\n")
        << QByteArray("[ mainform ]\r\nMainFormTop=121\r\n");
    QTest::newRow("LF line end of a replaced key kept")
        << QByteArray("[MainForm]\nMainFormTop=5\nX=1\n") << QByteArray("[MainForm]\nMainFormTop=121\nX=1\n");
    QTest::newRow("lone CR line end of a replaced key kept")
        << QByteArray("[MainForm]\rMainFormTop=5\rX=1") << QByteArray("[MainForm]\rMainFormTop=121\rX=1");
    QTest::newRow("replaced key without a final break")
        << QByteArray("[MainForm]\r\nMainFormTop=123456") << QByteArray("[MainForm]\r\nMainFormTop=121");
    QTest::newRow("first of duplicate keys replaced")
        << QByteArray("[MainForm]\r\nMainFormTop=1\r\nMainFormTop=2\r\n")
        << QByteArray("[MainForm]\r\nMainFormTop=121\r\nMainFormTop=2\r\n");
    QTest::newRow("key added to the first of duplicate sections")
        << QByteArray("[MainForm]\r\nA=1\r\n[MainForm]\r\nMainFormTop=2\r\n")
        << QByteArray("[MainForm]\r\nA=1\r\nMainFormTop=121\r\n[MainForm]\r\nMainFormTop=2\r\n");
    QTest::newRow("key added after the section's last key")
        << QByteArray("[MainForm]\r\nA=1\r\n\r\n; B follows\r\n[B]\r\nb=1\r\n")
        << QByteArray("[MainForm]\r\nA=1\r\nMainFormTop=121\r\n\r\n; B follows\r\n[B]\r\nb=1\r\n");
    QTest::newRow("key added below the header of an empty section")
        << QByteArray("[MainForm]\r\n[B]\r\n") << QByteArray("[MainForm]\r\nMainFormTop=121\r\n[B]\r\n");
    QTest::newRow("key added after a last line without a break")
        << QByteArray("[MainForm]\r\nA=1") << QByteArray("[MainForm]\r\nA=1\r\nMainFormTop=121\r\n");
    QTest::newRow("key added after a header without a break")
        << QByteArray("[MainForm]") << QByteArray("[MainForm]\r\nMainFormTop=121\r\n");
    QTest::newRow("key added between LF-only lines ends in CR LF")
        << QByteArray("[MainForm]\nA=1\n[B]\n") << QByteArray("[MainForm]\nA=1\nMainFormTop=121\r\n[B]\n");
    QTest::newRow("section added at the end")
        << QByteArray("[A]\r\nMainFormTop=5\r\n")
        << QByteArray("[A]\r\nMainFormTop=5\r\n[MainForm]\r\nMainFormTop=121\r\n");
    QTest::newRow("section added after a last line without a break")
        << QByteArray("[A]\r\nx=1") << QByteArray("[A]\r\nx=1\r\n[MainForm]\r\nMainFormTop=121\r\n");
    QTest::newRow("section added after LF-only lines")
        << QByteArray("[A]\nx=1\n") << QByteArray("[A]\nx=1\n[MainForm]\r\nMainFormTop=121\r\n");
    QTest::newRow("key before any section left alone")
        << QByteArray("MainFormTop=5\r\n[MainForm]\r\n")
        << QByteArray("MainFormTop=5\r\n[MainForm]\r\nMainFormTop=121\r\n");
    QTest::newRow("binary bytes around kept")
        << bytes("\xff\0junk\r\n[MainForm]\r\nMainFormTop=5\r\n\xfe")
        << bytes("\xff\0junk\r\n[MainForm]\r\nMainFormTop=121\r\n\xfe");
}

void TestProfileFile::withValue()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);

    const QByteArray written = ProfileFile::withValue(content, Section, Top, "121");
    QCOMPARE(written, expected);
    QCOMPARE(ProfileFile::findValue(written, Section, Top), value("121"));
}

void TestProfileFile::badFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("writable");

    const QByteArray setting("[MainForm]\r\nMainFormTop=5\r\n");
    const auto data = [](const char *name) {
        return QStringLiteral("data:") + QLatin1String(name);
    };
    const QString file = QStringLiteral("file");

    QTest::newRow("missing") << QStringLiteral("missing") << QByteArray() << Default << true;
    QTest::newRow("empty") << file << QByteArray() << Default << true;
    QTest::newRow("folder in place of the file") << QStringLiteral("folder") << QByteArray() << Default << false;
    QTest::newRow("FIFO in place of the file") << QStringLiteral("fifo") << QByteArray() << Default << false;
    QTest::newRow("link to an endless device") << QStringLiteral("/dev/zero") << QByteArray() << Default << false;
    QTest::newRow("link to a regular file") << QStringLiteral("link") << setting << QByteArray("5") << true;

    QTest::newRow("binary") << data("binary.ini") << QByteArray() << bytes("1\0" "2") << true;
    QTest::newRow("LF-only lines") << data("lf-only.ini") << QByteArray() << QByteArray("10") << true;
    QTest::newRow("lone CR lines") << data("lone-cr.ini") << QByteArray() << QByteArray("5") << true;
    QTest::newRow("no final line break") << data("no-final-break.ini") << QByteArray() << Default << true;
    QTest::newRow("duplicates") << data("duplicates.ini") << QByteArray() << QByteArray("1") << true;
    QTest::newRow("blanks around names") << data("blanks.ini") << QByteArray() << QByteArray("121") << true;
    QTest::newRow("comments and keys outside") << data("comments.ini") << QByteArray() << Default << true;
    QTest::newRow("unclosed header") << data("unclosed-header.ini") << QByteArray() << Default << true;

    const QByteArray longValue(10000, '7');
    QTest::newRow("value of 10000 characters")
        << file << QByteArray("[MainForm]\r\nMainFormTop=" + longValue + "\r\n") << longValue << true;
    QTest::newRow("very long line before the section")
        << file << QByteArray(QByteArray(300000, 'z') + "\r\n" + setting) << QByteArray("5") << true;
    // Another program's keys may make the file large.
    QTest::newRow("1.1 MB of other sections")
        << file << QByteArray(setting + "[Other]\r\n" + QByteArray(1100 * 1000, 'o') + "=1\r\n") << QByteArray("5")
        << true;
    QTest::newRow("link to a file that reports no size")
        << QStringLiteral("/proc/self/status") << QByteArray() << Default << false;
}

void TestProfileFile::badFiles()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);
    QFETCH(bool, writable);

    checkReadAndWrite(kind, content, expected, writable, ProfileFile::MaxFileSize);
}

void TestProfileFile::sizeBound_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("writable");

    const QByteArray setting("[MainForm]\r\nMainFormTop=5\r\n");
    QByteArray atBound = setting + ';';
    atBound += QByteArray(SmallBound - atBound.size(), 'p');
    // Writing "-8" over "5" adds one byte.
    QTest::newRow("largest settings file after the write") << atBound.chopped(1) << QByteArray("5") << true;
    QTest::newRow("largest settings file") << atBound << QByteArray("5") << false;
    QTest::newRow("one byte too large") << QByteArray(atBound + 'p') << Default << false;
    QTest::newRow("huge file") << QByteArray(setting + QByteArray(8 * SmallBound, '\0')) << Default << false;
}

void TestProfileFile::sizeBound()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);
    QFETCH(bool, writable);

    checkReadAndWrite(QStringLiteral("file"), content, expected, writable, SmallBound);
}

void TestProfileFile::beyondTheBoundIsLeftAlone()
{
    // Sparse: the bound of the real files costs no disk and, refused unread, no memory.
    const QString path = dir_.filePath(QStringLiteral("beyond.ini"));
    const QByteArray setting("[MainForm]\r\nMainFormTop=5\r\n");
    QVERIFY(FileFixtures::writeFile(path, setting));
    QVERIFY(QFile::resize(path, ProfileFile::MaxFileSize + 1));
    const QDateTime modified = QFileInfo(path).lastModified();

    QCOMPARE(readValue(path), Default);
    QVERIFY(!ProfileFile::writeValue(path, Section, Top, "-8"));
    const QFileInfo after(path);
    QCOMPARE(after.size(), ProfileFile::MaxFileSize + 1);
    QCOMPARE(after.lastModified(), modified);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(setting.size()), setting);
}

void TestProfileFile::checkReadAndWrite(const QString &kind, const QByteArray &content, const QByteArray &expected,
                                        bool writable, qsizetype bound)
{
    QVERIFY(dir_.isValid());
    const QString path = dir_.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QByteArray before = content;
    if (kind == QLatin1String("file")) {
        QVERIFY(FileFixtures::writeFile(path, content));
    } else if (kind.startsWith(QLatin1String("data:"))) {
        before = FileFixtures::contentOf(QStringLiteral(QUILLORA_TEST_DATA "/profile/") + kind.mid(5));
        QVERIFY(FileFixtures::writeFile(path, before));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir_.path()).mkdir(QString::fromLatin1(QTest::currentDataTag())));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("link")) {
        QVERIFY(FileFixtures::writeFile(path + QStringLiteral(".target"), content));
        QVERIFY(QFile::link(path + QStringLiteral(".target"), path));
    } else if (kind.startsWith(QLatin1Char('/'))) {
        QVERIFY(QFile::link(kind, path));
    }
    QFileInfo info(path);
    const bool wasRegular = kind != QLatin1String("missing") && info.isFile() && !kind.startsWith(QLatin1Char('/'));

    QCOMPARE(readValue(path, bound), expected);

    QCOMPARE(ProfileFile::writeValue(path, Section, Top, "-8", bound), writable);
    info.refresh();
    if (writable) {
        QCOMPARE(FileFixtures::contentOf(path), ProfileFile::withValue(before, Section, Top, "-8"));
        QCOMPARE(readValue(path, bound), QByteArray("-8"));
        QCOMPARE(info.isSymLink(), kind == QLatin1String("link"));
    } else if (wasRegular) {
        QCOMPARE(FileFixtures::contentOf(path), before);
    } else {
        QVERIFY(info.exists() || info.isSymLink());
        QVERIFY(kind.startsWith(QLatin1Char('/')) || !info.isFile());
    }
}

void TestProfileFile::refusesWhatWouldBreakLines_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("CR LF in the value") << Section << Top << QByteArray("1\r\n[Evil]");
    QTest::newRow("LF in the value") << Section << Top << QByteArray("1\nX=2");
    QTest::newRow("CR in the key") << Section << QByteArray("A\rB") << QByteArray("1");
    QTest::newRow("NUL in the value") << Section << Top << bytes("1\0" "2");
    QTest::newRow("LF in the section") << QByteArray("Main\nForm") << Top << QByteArray("1");
    QTest::newRow("] in the section") << QByteArray("Main]Form") << Top << QByteArray("1");
    QTest::newRow("= in the key") << Section << QByteArray("Main=Top") << QByteArray("1");
    QTest::newRow("key opening a section") << Section << QByteArray(" [Top") << QByteArray("1");
}

void TestProfileFile::refusesWhatWouldBreakLines()
{
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);

    const QString path = dir_.filePath(QStringLiteral("refused.ini"));
    const QByteArray before("[MainForm]\r\nMainFormTop=5\r\n");
    QVERIFY(FileFixtures::writeFile(path, before));

    QVERIFY(!ProfileFile::writeValue(path, section, key, value));
    QCOMPARE(FileFixtures::contentOf(path), before);
}

void TestProfileFile::missingFolderIsNotCreated()
{
    const QString path = dir_.filePath(QStringLiteral("no-such-folder/options.ini"));

    QCOMPARE(readValue(path), Default);
    QVERIFY(!ProfileFile::writeValue(path, Section, Top, "1"));
    QVERIFY(!QFileInfo::exists(dir_.filePath(QStringLiteral("no-such-folder"))));
}

QTEST_APPLESS_MAIN(TestProfileFile)
#include "tst_profilefile.moc"
