// The scripts a newcomer runs. run.sh without a display: one plain line
// that says so and how to start the editor under Xvfb, instead of Qt's
// abort. run.sh and test.sh configure one build alike, so neither rebuilds
// what the other built. The set-up waits while another package manager
// holds the dpkg lock, and says so. The scripts run in copies of the tree
// whose program, CMake and apt-get are stand-ins that only leave a mark,
// so the test neither installs nor builds anything.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString SourceDir = QStringLiteral(QUILLORA_SOURCE_DIR);

/** Each argument on a line of its own in the file named by $MARKS, then an empty line. */
const QByteArray RecordingTool = "#!/bin/sh\nprintf '%s\\n' \"$(basename \"$0\")\" \"$@\" '' >> \"$MARKS\"\n";

bool writeExecutable(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    file.close();
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

/** An X display number that no server in this machine answers. */
QString unusedDisplay()
{
    for (int number = 4093; number > 1000; --number) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))
            && !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            return QStringLiteral(":%1").arg(number);
    }
    return QString();
}

/** What a script run in a tree left: its exit code, its standard error, the stand-ins' calls. */
struct ScriptRun
{
    int exitCode = -1;
    QString errors;
    QString marks;

    /** The calls of the recording stand-ins, each its tool's name and its arguments. */
    QList<QStringList> calls() const
    {
        QList<QStringList> all;
        for (const QString &call : marks.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts))
            all.append(call.split(QLatin1Char('\n'), Qt::SkipEmptyParts));
        return all;
    }
};

ScriptRun runScript(const QString &tree, const QString &command, const QProcessEnvironment &extra)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), tree + QStringLiteral("/tools:") + environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("MARKS"), tree + QStringLiteral("/marks"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("CI"));
    environment.insert(extra);
    QFile::remove(tree + QStringLiteral("/marks"));
    QProcess script;
    script.setProcessEnvironment(environment);
    script.setWorkingDirectory(tree);
    script.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
    ScriptRun run;
    if (!script.waitForStarted(10000) || !script.waitForFinished(120000)) {
        script.kill();
        script.waitForFinished(5000);
        return run;
    }
    run.exitCode = script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
    run.errors = QString::fromUtf8(script.readAllStandardError());
    QFile marks(tree + QStringLiteral("/marks"));
    if (marks.open(QIODevice::ReadOnly))
        run.marks = QString::fromUtf8(marks.readAll());
    return run;
}

} // namespace

class TestRunScript : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void display_data();
    void display();
    void runAndTestBuildAlike();
    void waitsForTheDpkgLock_data();
    void waitsForTheDpkgLock();

private:
    /** A copy of the real scripts, with stand-ins for the tools they call in tools/ and for the program. */
    bool makeRealTree(QTemporaryDir &tree, const QByteArray &aptGet = QByteArray());

    QTemporaryDir tree_;
};

void TestRunScript::initTestCase()
{
    QVERIFY(tree_.isValid());
    QDir tree(tree_.path());
    QVERIFY(tree.mkpath(QStringLiteral("scripts")));
    QVERIFY(tree.mkpath(QStringLiteral("build")));
    QVERIFY(QFile::copy(SourceDir + QStringLiteral("/run.sh"), tree.filePath(QStringLiteral("run.sh"))));
    QVERIFY(writeExecutable(tree.filePath(QStringLiteral("scripts/setup.sh")),
                            "quillora_install_packages() { echo installed >> marks; }\n"
                            "quillora_build() { echo built >> marks; }\n"));
    QVERIFY(writeExecutable(tree.filePath(QStringLiteral("build/quillora")),
                            "#!/bin/sh\necho started >> marks\n"));
}

void TestRunScript::display_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("marks");

    // Nothing is installed or built for a run that cannot start.
    QTest::newRow("no DISPLAY") << QString() << QString() << 1
                                << QStringLiteral("run.sh: no X display (DISPLAY is not set); ")
                                << QString();
    const QString unused = unusedDisplay();
    QTest::newRow("DISPLAY without a server")
        << unused << QString() << 1
        << QStringLiteral("run.sh: cannot reach the X display \"%1\"; ").arg(unused)
        << QStringLiteral("installed built");
    QTest::newRow("platform chosen by the user") << QString() << QStringLiteral("offscreen") << 0
                                                 << QString() << QStringLiteral("installed built started");
}

void TestRunScript::display()
{
    QFETCH(QString, display);
    QFETCH(QString, platform);
    QFETCH(int, exitCode);
    QFETCH(QString, line);
    QFETCH(QString, marks);

    QDir tree(tree_.path());
    QFile::remove(tree.filePath(QStringLiteral("marks")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"),
                               QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("XAUTHORITY")})
        environment.remove(name);
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    if (!platform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);

    QProcess script;
    script.setProcessEnvironment(environment);
    script.setWorkingDirectory(tree.path());
    script.start(QStringLiteral("bash"), {tree.filePath(QStringLiteral("run.sh"))});
    QVERIFY(script.waitForStarted(10000));
    if (!script.waitForFinished(60000)) {
        script.kill();
        script.waitForFinished(5000);
        QFAIL("run.sh did not finish within a minute");
    }
    QCOMPARE(script.exitStatus(), QProcess::NormalExit);
    QCOMPARE(script.exitCode(), exitCode);

    const QString errors = QString::fromUtf8(script.readAllStandardError());
    if (line.isEmpty()) {
        QCOMPARE(errors, QString());
    } else {
        QCOMPARE(errors.count(QLatin1Char('\n')), 1);
        QVERIFY2(errors.startsWith(line), qPrintable(errors));
        QVERIFY2(errors.trimmed().endsWith(QStringLiteral("xvfb-run -a ./run.sh")), qPrintable(errors));
    }

    QFile marksFile(tree.filePath(QStringLiteral("marks")));
    const QString seen = marksFile.open(QIODevice::ReadOnly)
        ? QString::fromUtf8(marksFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QLatin1Char(' '))
        : QString();
    QCOMPARE(seen, marks);
}

bool TestRunScript::makeRealTree(QTemporaryDir &tree, const QByteArray &aptGet)
{
    QDir root(tree.path());
    if (!tree.isValid() || !root.mkpath(QStringLiteral("scripts")) || !root.mkpath(QStringLiteral("build"))
        || !root.mkpath(QStringLiteral("tools")))
        return false;
    for (const QString &script : {QStringLiteral("run.sh"), QStringLiteral("test.sh"), QStringLiteral("scripts/setup.sh")}) {
        if (!QFile::copy(SourceDir + QLatin1Char('/') + script, root.filePath(script)))
            return false;
    }
    // Nothing counts as installed unless apt-get is given.
    const QByteArray installed = aptGet.isEmpty() ? QByteArray("#!/bin/sh\necho 'install ok installed'\n")
                                                   : QByteArray("#!/bin/sh\nexit 1\n");
    return writeExecutable(root.filePath(QStringLiteral("build/quillora")), "#!/bin/sh\necho started >> \"$MARKS\"\n")
        && writeExecutable(root.filePath(QStringLiteral("tools/cmake")), RecordingTool)
        && writeExecutable(root.filePath(QStringLiteral("tools/ctest")), RecordingTool)
        && writeExecutable(root.filePath(QStringLiteral("tools/dpkg-query")), installed)
        && writeExecutable(root.filePath(QStringLiteral("tools/sudo")), "#!/bin/sh\nexec \"$@\"\n")
        && writeExecutable(root.filePath(QStringLiteral("tools/apt-get")), aptGet.isEmpty() ? RecordingTool : aptGet);
}

void TestRunScript::runAndTestBuildAlike()
{
    // The same configuration of the same folder: the second script finds everything built.
    QTemporaryDir tree;
    QVERIFY(makeRealTree(tree));
    const auto configurations = [&](const QString &script, const QProcessEnvironment &extra) {
        const ScriptRun run = runScript(tree.path(), QStringLiteral("./") + script, extra);
        QList<QStringList> configure;
        for (const QStringList &call : run.calls()) {
            if (call.value(0) == QLatin1String("cmake") && call.value(1) == QLatin1String("-S"))
                configure.append(call);
        }
        return std::make_pair(run.exitCode, configure);
    };
    QProcessEnvironment onCi;
    onCi.insert(QStringLiteral("CI"), QStringLiteral("true"));
    const auto run = configurations(QStringLiteral("run.sh"), {});
    const auto test = configurations(QStringLiteral("test.sh"), {});
    const auto ci = configurations(QStringLiteral("test.sh"), onCi);
    QCOMPARE(run.first, 0);
    QCOMPARE(test.first, 0);
    QCOMPARE(run.second.size(), 1);
    const QStringList arguments = run.second.first();
    QVERIFY2(arguments.join(QLatin1Char(' ')).contains(QStringLiteral(" -B build ")), qPrintable(arguments.join(QLatin1Char(' '))));
    QVERIFY2(arguments.contains(QStringLiteral("-DCMAKE_COMPILE_WARNING_AS_ERROR=ON")), qPrintable(arguments.join(QLatin1Char(' '))));
    QCOMPARE(test.second, run.second);
    QCOMPARE(ci.second, run.second);
}

void TestRunScript::waitsForTheDpkgLock_data()
{
    QTest::addColumn<QByteArray>("failure");
    QTest::addColumn<int>("failures");
    QTest::addColumn<bool>("installs");
    QTest::addColumn<QString>("told");

    const QByteArray dpkgLock("E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4321 (apt-get)");
    const QByteArray listsLock("E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4321 (apt-get)");
    const QString waiting = QStringLiteral("setup.sh: another package manager holds the dpkg lock; waiting for it");
    const QString givingUp = QStringLiteral("setup.sh: another package manager still holds the dpkg lock after 2 s; giving up.");
    QTest::newRow("the lists' lock, for a while") << listsLock << 3 << true << waiting;
    QTest::newRow("dpkg's lock, for a while") << dpkgLock << 2 << true << waiting;
    QTest::newRow("held too long") << dpkgLock << 1000 << false << givingUp;
    QTest::newRow("another failure, at once") << QByteArray("E: Unable to locate package cmake") << 1 << false
                                              << QString();
}

void TestRunScript::waitsForTheDpkgLock()
{
    QFETCH(QByteArray, failure);
    QFETCH(int, failures);
    QFETCH(bool, installs);
    QFETCH(QString, told);

    // apt-get fails the first calls with the message given, then does its work.
    QTemporaryDir tree;
    const QByteArray aptGet = "#!/bin/sh\n"
                              "calls=$(cat \"$MARKS.calls\" 2>/dev/null || echo 0)\n"
                              "echo $((calls + 1)) > \"$MARKS.calls\"\n"
                              "if [ \"$calls\" -lt " + QByteArray::number(failures) + " ]; then\n"
                              "    echo '" + failure + "' >&2\n"
                              "    exit 100\n"
                              "fi\n"
                              "printf '%s\\n' apt-get \"$@\" '' >> \"$MARKS\"\n";
    QVERIFY(makeRealTree(tree, aptGet));
    QProcessEnvironment pace;
    pace.insert(QStringLiteral("QUILLORA_LOCK_WAIT_SECONDS"), QStringLiteral("2"));
    pace.insert(QStringLiteral("QUILLORA_LOCK_PAUSE_SECONDS"), QStringLiteral("0.1"));
    // As run.sh and test.sh run it: a failure ends the script.
    const ScriptRun run = runScript(tree.path(), QStringLiteral("set -euo pipefail; source scripts/setup.sh; quillora_install_packages"), pace);

    QCOMPARE(run.exitCode == 0, installs);
    if (told.isEmpty())
        QVERIFY2(!run.errors.contains(QStringLiteral("setup.sh:")), qPrintable(run.errors));
    else
        QVERIFY2(run.errors.count(told) == 1, qPrintable(run.errors));
    // apt-get is told to wait for the dpkg lock itself too; once free, the lists are updated and the packages installed.
    const QList<QStringList> calls = run.calls();
    if (installs) {
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.at(0).mid(0, 2), (QStringList{QStringLiteral("apt-get"), QStringLiteral("-o")}));
        QVERIFY2(calls.at(0).value(2).startsWith(QStringLiteral("DPkg::Lock::Timeout=")), qPrintable(calls.at(0).join(QLatin1Char(' '))));
        QVERIFY2(calls.at(0).contains(QStringLiteral("update")), qPrintable(calls.at(0).join(QLatin1Char(' '))));
        QVERIFY2(calls.at(1).contains(QStringLiteral("install")) && calls.at(1).contains(QStringLiteral("qt6-base-dev")),
                 qPrintable(calls.at(1).join(QLatin1Char(' '))));
    } else {
        QCOMPARE(calls.size(), 0);
    }
}

QTEST_GUILESS_MAIN(TestRunScript)
#include "tst_runscript.moc"
