// No test program, run by hand as a new user would run it, touches the
// user's own settings.

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

/** What a test can see of a file tree: every entry by its relative path, with its bytes and times. */
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    // QMap sorts by key, so two snapshots compare equal whatever order the directory iterator
    // delivers the entries in.
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QByteArray seen = QByteArray::number(int(info.permissions()), 16) + ' ';
        // A folder counts by its permissions alone. Its time is left out, so what matters is what
        // lies in it when the snapshot is taken.
        if (info.isDir()) {
            seen += "folder";
        } else {
            QFile file(info.filePath());
            // The time in milliseconds stands beside the bytes, so a file rewritten with identical
            // content still makes the snapshots differ.
            seen += QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + ' '
                + (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
        }
        entries.insert(QDir(folder).relativeFilePath(info.filePath()), seen);
    }
    return entries;
}

// True when the file opens and takes the full number of bytes. The local QFile closes on return,
// which flushes the data before a snapshot reads it back.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

const QByteArray userSettings("[MainForm]\r\nMainFormTop=7\r\nMainFormLeft=9\r\n[Mine]\r\nKeep=me\r\n");

} // namespace

class TestIsolation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void userSettingsAreLeftAlone_data();
    void userSettingsAreLeftAlone();
};

void TestIsolation::userSettingsAreLeftAlone_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("withConfigHome");

    // Three programs with two rows each make six runs. The tag joins file name and configuration,
    // so a failing row names both.
    for (const char *program : {TST_WINDOWSETTINGS, TST_MAINWINDOW, TST_FILEDIALOGS}) {
        const QString name = QFileInfo(QString::fromLocal8Bit(program)).fileName();
        QTest::newRow(qPrintable(name + QStringLiteral(", ~/.config"))) << QString::fromLocal8Bit(program) << false;
        QTest::newRow(qPrintable(name + QStringLiteral(", XDG_CONFIG_HOME")))
            << QString::fromLocal8Bit(program) << true;
    }
}

void TestIsolation::userSettingsAreLeftAlone()
{
    QFETCH(QString, program);
    QFETCH(bool, withConfigHome);

    // A user's home with settings in both places the program may look.
    QTemporaryDir user;
    QVERIFY(user.isValid());
    const QString home = user.filePath(QStringLiteral("home"));
    const QString configHome = home + QStringLiteral("/xdg-config");
    // Both places are filled in both rows, so writing to the one that is not in force shows up
    // too.
    for (const QString &config : {home + QStringLiteral("/.config"), configHome}) {
        QVERIFY(writeFile(config + QStringLiteral("/quillora/options.ini"), userSettings));
        QVERIFY(writeFile(config + QStringLiteral("/quillora/notes.txt"), QByteArray("not ours\n")));
        QVERIFY(writeFile(config + QStringLiteral("/QtProject.conf"), QByteArray("[FileDialog]\nhistory=\n")));
    }
    // This folder lies beside the home, not inside it, so temporary files cannot disturb the
    // comparison of the home.
    const QString temporaries = user.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temporaries));
    const QMap<QString, QByteArray> before = snapshot(home);

    // Run by hand: nothing but HOME, and perhaps XDG_CONFIG_HOME, says where the user's files are.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Values inherited from the session running this test would otherwise lead the child to
    // folders outside the made-up home.
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "XDG_RUNTIME_DIR"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), home);
    if (withConfigHome)
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    environment.insert(QStringLiteral("TMPDIR"), temporaries);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess run;
    run.setProcessEnvironment(environment);
    // Standard error joins standard output, so the failure message further down carries all the
    // child printed.
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(program, {});
    QVERIFY2(run.waitForStarted(), qPrintable(run.errorString()));
    // Four minutes, below Qt Test's default limit of five minutes for one test function, so a
    // hanging child fails here first.
    QVERIFY(run.waitForFinished(240000));
    const QByteArray output = run.readAll();

    // Compared ahead of the exit code, so a changed home is reported even when the child's own
    // tests failed.
    QCOMPARE(snapshot(home), before);
    // And it did run its tests.
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, output.constData());
    // Its own folders are gone with it.
    QCOMPARE(QDir(temporaries).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// A core application is enough, since the windows belong to the child processes.
QTEST_GUILESS_MAIN(TestIsolation)
#include "tst_isolation.moc"
