// run.sh without a display: one plain line that says so and how to start
// the editor under Xvfb, instead of Qt's abort. The script runs in a copy
// of the tree whose set-up and program are stand-ins that only leave a
// mark, so the test neither installs nor builds anything.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString SourceDir = QStringLiteral(QUILLORA_SOURCE_DIR);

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

} // namespace

class TestRunScript : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void display_data();
    void display();

private:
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

QTEST_GUILESS_MAIN(TestRunScript)
#include "tst_runscript.moc"
