#include "platform/core/errors/Exceptions.h"
#include "platform/core/settings/IniFile.h"
#include "support/FileFixtures.h"
#include "support/UnprivilegedChild.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

/**
 * The settings file as the main window uses it: "options.ini" in the
 * user's configuration folder, read with the integer rules, written key by
 * key, and a write failure reported by the bare name.
 */
class TestIniFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void freshFileHoldsFiveLines();
    void otherSectionsSurvive();
    void readInteger_data();
    void readInteger();
    void readStringSeesAtMost2047Characters();
    void unwritable_data();
    void unwritable();
    void failureAtThirdKeyKeepsFirstTwo();

private:
    // The paths are spelled out here and not asked of TIniFile, so the tests also pin down where
    // the settings file lands.
    QString configFolder() const { return dir_->filePath(QStringLiteral("config")); }
    QString settingsFolder() const { return configFolder() + QStringLiteral("/quillora"); }
    QString settingsPath() const { return settingsFolder() + QStringLiteral("/options.ini"); }
    // A failed check in here ends this helper and marks the test as failed, but the calling test
    // runs on.
    void writeSettings(const QByteArray &bytes);

    std::unique_ptr<QTemporaryDir> dir_;
};

namespace {

const QString Section = QStringLiteral("MainForm");
const QString FileName = QStringLiteral("options.ini");
const QString Message = QStringLiteral("Unable to write to options.ini");
// No row finds this number in a file, so getting it back means that the default was used.
constexpr int Default = 4711;

QByteArray topLine(const QByteArray &valueText)
{
    return "[MainForm]\r\nMainFormTop=" + valueText + "\r\n";
}

/** Writes the four settings in the order the main window writes them. */
void writeDesignedBounds(TIniFile &ini)
{
    ini.WriteInteger(Section, QStringLiteral("MainFormTop"), 121);
    ini.WriteInteger(Section, QStringLiteral("MainFormLeft"), 110);
    ini.WriteInteger(Section, QStringLiteral("MainFormHeight"), 580);
    ini.WriteInteger(Section, QStringLiteral("MainFormWidth"), 890);
}

} // namespace

void TestIniFile::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // Not yet there: the first write has to create it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configFolder()));
}

// The outer folder gets its rights back first, because the inner one cannot be reached through a
// closed parent. For a folder that was not created the call fails, and its result is ignored.
void TestIniFile::cleanup()
{
    // A permission case may have left folders the remover cannot enter.
    for (const QString &path : {configFolder(), settingsFolder()})
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    dir_.reset();
}

void TestIniFile::writeSettings(const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(settingsFolder()));
    QFile file(settingsPath());
    // Opened without text mode, so the bytes land as given. The file is closed when the function
    // returns, before a test reads it.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

void TestIniFile::freshFileHoldsFiveLines()
{
    {
        // The block destroys the object before the last comparison, so whatever its destructor
        // does to the file is covered too.
        TIniFile ini(FileName);
        QCOMPARE(ini.FileName(), FileName);
        QCOMPARE(ini.ReadInteger(Section, QStringLiteral("MainFormTop"), 121), 121);
        QVERIFY2(!QFileInfo::exists(configFolder()), "reading must touch nothing");

        ini.WriteInteger(Section, QStringLiteral("MainFormTop"), 121);
        // On disk at once, not when the object goes.
        QCOMPARE(FileFixtures::contentOf(settingsPath()), QByteArray("[MainForm]\r\nMainFormTop=121\r\n"));
        ini.WriteInteger(Section, QStringLiteral("MainFormLeft"), 110);
        ini.WriteInteger(Section, QStringLiteral("MainFormHeight"), 580);
        ini.WriteInteger(Section, QStringLiteral("MainFormWidth"), 890);
        // Keys are found whatever their case.
        QCOMPARE(ini.ReadInteger(Section, QStringLiteral("mainformheight"), Default), 580);
    }
    QCOMPARE(FileFixtures::contentOf(settingsPath()),
             QByteArray("[MainForm]\r\n"
                        "MainFormTop=121\r\n"
                        "MainFormLeft=110\r\n"
                        "MainFormHeight=580\r\n"
                        "MainFormWidth=890\r\n"));
    // Nothing may be left beside the settings file, hidden files included.
    QCOMPARE(QDir(settingsFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{FileName});
}

void TestIniFile::otherSectionsSurvive()
{
    const QString data = QStringLiteral(QUILLORA_TEST_DATA "/profile/");
    writeSettings(FileFixtures::contentOf(data + QStringLiteral("foreign-sections.ini")));
    {
        TIniFile ini(FileName);
        // Read first to show that the file holds other bounds: the width goes from 600 to 890 and
        // the left edge from 3 to 110, while the rest must match the expected file.
        QCOMPARE(ini.ReadInteger(Section, QStringLiteral("MainFormWidth"), Default), 600);
        QCOMPARE(ini.ReadInteger(Section, QStringLiteral("MainFormLeft"), Default), 3);
        writeDesignedBounds(ini);
    }
    QCOMPARE(FileFixtures::contentOf(settingsPath()), FileFixtures::contentOf(data + QStringLiteral("foreign-sections.expected.ini")));
}

void TestIniFile::readInteger_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("expected");

    // The null array means that no file is written at all; see readInteger().
    QTest::newRow("no file") << QByteArray() << Default;
    QTest::newRow("no section") << QByteArray("[Other]\r\nMainFormTop=5\r\n") << Default;
    QTest::newRow("no key") << QByteArray("[MainForm]\r\nMainFormWidth=600\r\n") << Default;

    QTest::newRow("0x1F") << topLine("0x1F") << 31;
    QTest::newRow("0X1F") << topLine("0X1F") << 31;
    QTest::newRow("$1f") << topLine("$1f") << 31;
    QTest::newRow("x1F") << topLine("x1F") << 31;
    QTest::newRow("-20") << topLine("-20") << -20;
    // Hexadecimal digits fill all 32 bits as a pattern, so this is -1. A decimal number past
    // INT_MAX, as in the 2147483648 row below, gives the default instead.
    QTest::newRow("$FFFFFFFF") << topLine("$FFFFFFFF") << -1;
    QTest::newRow("-2147483648") << topLine("-2147483648") << INT_MIN;
    QTest::newRow("+7") << topLine("+7") << 7;
    // The sign stands before the prefix: this is minus 16, while 0x-1 further down is refused.
    QTest::newRow("-$10") << topLine("-$10") << -16;
    QTest::newRow("+0x1F") << topLine("+0x1F") << 31;
    QTest::newRow("blanks around the value") << topLine(" \t 42 \t") << 42;

    QTest::newRow("empty") << topLine("") << Default;
    QTest::newRow("12px") << topLine("12px") << Default;
    QTest::newRow("2147483648") << topLine("2147483648") << Default;
    QTest::newRow("0x") << topLine("0x") << Default;
    QTest::newRow("$") << topLine("$") << Default;
    QTest::newRow("+") << topLine("+") << Default;
    // Needs 33 bits, one more than the pattern can hold.
    QTest::newRow("$100000000") << topLine("$100000000") << Default;
    QTest::newRow("0x-1") << topLine("0x-1") << Default;

    // Only the first 2047 characters of a value are seen.
    QTest::newRow("2047 characters") << topLine(QByteArray(2044, '0') + "427") << 427;
    // 2045 zeros and three digits make 2048 characters. The 7 is cut off and the rest reads as 42:
    // a long value is shortened, not refused.
    QTest::newRow("2048 characters, last one unseen") << topLine(QByteArray(2045, '0') + "427") << 42;
    // Both digits lie beyond the cut. The zeros that remain are a valid number, so 0 is expected
    // and not the default.
    QTest::newRow("10000 characters") << topLine(QByteArray(9998, '0') + "42") << 0;
}

void TestIniFile::readInteger()
{
    QFETCH(QByteArray, file);
    QFETCH(int, expected);

    // isNull() and not isEmpty(): an empty array would still be written, as an empty file.
    if (!file.isNull())
        writeSettings(file);
    const TIniFile ini(FileName);
    QCOMPARE(ini.ReadInteger(Section, QStringLiteral("MainFormTop"), Default), expected);
}

void TestIniFile::readStringSeesAtMost2047Characters()
{
    QByteArray value(10000, 'v');
    // Index 2046 is the 2047th character, the last one that may be seen.
    value[2046] = 'L';
    writeSettings(topLine(value));

    const TIniFile ini(FileName);
    const QString seen = ini.ReadString(Section, QStringLiteral("MainFormTop"), QStringLiteral("d"));
    QCOMPARE(seen.size(), 2047);
    QCOMPARE(seen.back(), QLatin1Char('L'));
    QCOMPARE(ini.ReadString(Section, QStringLiteral("Missing"), QStringLiteral("d")), QStringLiteral("d"));
}

void TestIniFile::unwritable_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("expectedRead");

    // unwritable() takes the setup text apart: its start selects what is locked, and for a file
    // its end gives the mode. In the folder rows there is no settings file, so the read gives the
    // default.
    QTest::newRow("read-only file") << QStringLiteral("file 0444") << 5;
    QTest::newRow("write-only file, which cannot be edited") << QStringLiteral("file 0200") << Default;
    QTest::newRow("read-only settings folder") << QStringLiteral("settings folder 0555") << Default;
    QTest::newRow("read-only configuration folder") << QStringLiteral("config folder 0555") << Default;
}

void TestIniFile::unwritable()
{
    QFETCH(QString, setup);
    QFETCH(int, expectedRead);

    const QByteArray before = topLine("5");
    // Permission bits do not hold back root, so the reading and writing happen in an unprivileged
    // child. Each path is handed to it once it exists.
    UnprivilegedChild::giveToChild(dir_->path());
    QVERIFY(QDir().mkpath(configFolder()));
    UnprivilegedChild::giveToChild(configFolder());
    if (setup.startsWith(QLatin1String("file"))) {
        writeSettings(before);
        UnprivilegedChild::giveToChild(settingsFolder());
        UnprivilegedChild::giveToChild(settingsPath());
        // The mode is changed last, after the content is in place; a file locked earlier could not
        // be filled by an ordinary user.
        QCOMPARE(::chmod(QFile::encodeName(settingsPath()).constData(),
                         setup.endsWith(QLatin1String("0444")) ? 0444 : 0200),
                 0);
    } else if (setup.startsWith(QLatin1String("settings"))) {
        QVERIFY(QDir().mkpath(settingsFolder()));
        UnprivilegedChild::giveToChild(settingsFolder());
        QCOMPARE(::chmod(QFile::encodeName(settingsFolder()).constData(), 0555), 0);
    } else {
        QCOMPARE(::chmod(QFile::encodeName(configFolder()).constData(), 0555), 0);
    }

    const QByteArray outcome = UnprivilegedChild::run([] {
        TIniFile ini(FileName);
        // Read before the write, so that one outcome tells both results, for example "5 | Unable
        // to write to options.ini".
        const int read = ini.ReadInteger(Section, QStringLiteral("MainFormTop"), Default);
        try {
            ini.WriteInteger(Section, QStringLiteral("MainFormTop"), 121);
        } catch (const EIniFileException &e) {
            return QByteArray::number(read) + " | " + e.Message().toUtf8();
        }
        return QByteArray::number(read) + " | written";
    });

    QCOMPARE(outcome, QByteArray::number(expectedRead) + " | " + Message.toUtf8());
    if (setup.startsWith(QLatin1String("file"))) {
        // Readable again, so that a test run by an ordinary user can look at a write-only file.
        QCOMPARE(::chmod(QFile::encodeName(settingsPath()).constData(), 0644), 0);
        // The refused write must leave the former content whole.
        QCOMPARE(FileFixtures::contentOf(settingsPath()), before);
    } else {
        QVERIFY(!QFileInfo::exists(settingsPath()));
    }
}

void TestIniFile::failureAtThirdKeyKeepsFirstTwo()
{
    UnprivilegedChild::giveToChild(dir_->path());

    const QByteArray outcome = UnprivilegedChild::run([] {
        // A disk that fills up after the second key: the third file image
        // (67 bytes) no longer fits, the second (47 bytes) did.
        std::signal(SIGXFSZ, SIG_IGN);
        // 60 lies between the two images: the section line has 12 bytes and the first two keys 17
        // and 18, together 47; the height line adds 20 and makes 67.
        const rlimit limit{60, 60};
        // With SIGXFSZ ignored, a write past the limit returns an error instead of ending the
        // process.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return QByteArrayLiteral("child failed: setrlimit");
        TIniFile ini(FileName);
        // Raised after each write that returned, so the exception leaves it at the number of keys
        // stored.
        int written = 0;
        try {
            ini.WriteInteger(Section, QStringLiteral("MainFormTop"), 121);
            ++written;
            ini.WriteInteger(Section, QStringLiteral("MainFormLeft"), 110);
            ++written;
            ini.WriteInteger(Section, QStringLiteral("MainFormHeight"), 580);
            ++written;
            ini.WriteInteger(Section, QStringLiteral("MainFormWidth"), 890);
            ++written;
        } catch (const EIniFileException &e) {
            return QByteArray::number(written) + " | " + e.Message().toUtf8();
        }
        return QByteArray::number(written) + " | no failure";
    });

    QCOMPARE(outcome, "2 | " + Message.toUtf8());
    // The third write fails as a whole: the file keeps the 47 bytes of the second image, not the
    // first 60 of the third, and no partial file stays beside it.
    QCOMPARE(FileFixtures::contentOf(settingsPath()), QByteArray("[MainForm]\r\nMainFormTop=121\r\nMainFormLeft=110\r\n"));
    QCOMPARE(QDir(settingsFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{FileName});
}

// Runs without an application object, so TIniFile has to work without one.
QTEST_APPLESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
