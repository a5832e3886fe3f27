// Installation: what `cmake --install` puts into a prefix, and whether the
// desktop's own validators accept the desktop entry and the metainfo.

#include "support/CommandRun.h"
#include "support/DesktopValidators.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

const QString BuildDir = QStringLiteral(QUILLORA_BUILD_DIR);
const QString SourceDir = QStringLiteral(QUILLORA_SOURCE_DIR);
const QString AppId = QStringLiteral(QUILLORA_APP_ID);

const QString DesktopEntry = QStringLiteral("share/applications/quillora.desktop");
// Built from AppId, which must stay above it: constants in one source file are initialised from
// top to bottom.
const QString Metainfo = QStringLiteral("share/metainfo/") + AppId + QStringLiteral(".metainfo.xml");

/** The keys of the [Desktop Entry] group; a repeated key is a fault in itself. */
QHash<QString, QString> desktopEntryKeys(const QString &path, QStringList &repeated)
{
    QHash<QString, QString> keys;
    QFile file(path);
    // An unreadable file gives no keys, and the caller's first comparison of a value then fails.
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    bool inGroup = false;
    for (const QByteArray &rawLine : file.readAll().split('\n')) {
        // Trimming also removes a carriage return at the end of the line.
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Another group header switches collecting off again, so a Name or Exec in a later
            // group does not replace the one of the main group.
            inGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        // The first equals sign parts key and value. A value may hold more of them: "Exec=tool
        // --mode=x" gives the key Exec and the value "tool --mode=x".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inGroup || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // A repeated key is noted for the caller, and its later value replaces the earlier one.
        if (keys.contains(key))
            repeated.append(key);
        keys.insert(key, line.mid(equals + 1).trimmed());
    }
    return keys;
}

} // namespace

// Installs the built program once into a temporary prefix; the test slots then examine that tree
// without installing again. initTestCase() must succeed first, since Qt Test skips the slots when
// it fails. The build folder's own manifest is saved before the install and put back by
// cleanupTestCase().
class TestInstallation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void installsEveryFile_data();
    void installsEveryFile();
    void iconsAreTheProgramPictures_data();
    void iconsAreTheProgramPictures();
    void desktopEntryDescribesTheProgram();
    void metainfoNamesTheEntryAndTheProgram();
    void offeredToOpenTextFiles();
    void validatorsAcceptTheFiles();

private:
    // Turns a path relative to the prefix, such as "bin/quillora", into the full path in the
    // temporary tree.
    QString installed(const QString &relative) const { return prefix_.filePath(relative); }

    QTemporaryDir prefix_;
    // A real installation's manifest in the build folder, kept for its uninstall.
    QByteArray savedManifest_;
    // Kept apart from the saved bytes, because an empty manifest and a missing one are restored
    // differently.
    bool hadManifest_ = false;
};

void TestInstallation::initTestCase()
{
    QVERIFY(prefix_.isValid());
    QFile manifest(BuildDir + QStringLiteral("/install_manifest.txt"));
    hadManifest_ = manifest.open(QIODevice::ReadOnly);
    if (hadManifest_)
        savedManifest_ = manifest.readAll();

    const CommandRun install = CommandRun::run(QStringLiteral(QUILLORA_CMAKE),
                                               {QStringLiteral("--install"), BuildDir,
                                                QStringLiteral("--prefix"), prefix_.path()});
    QVERIFY2(install.started, "cmake did not start");
    QVERIFY2(install.exitCode == 0, install.output.constData());
}

void TestInstallation::cleanupTestCase()
{
    QFile manifest(BuildDir + QStringLiteral("/install_manifest.txt"));
    // With no manifest beforehand, the one this test caused is deleted; otherwise the saved bytes
    // replace it.
    if (!hadManifest_) {
        manifest.remove();
    } else if (manifest.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        manifest.write(savedManifest_);
    }
}

void TestInstallation::installsEveryFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("program") << QStringLiteral("bin/quillora");
    QTest::newRow("desktop entry") << DesktopEntry;
    QTest::newRow("small icon") << QStringLiteral("share/icons/hicolor/32x32/apps/quillora.png");
    QTest::newRow("large icon") << QStringLiteral("share/icons/hicolor/128x128/apps/quillora.png");
    QTest::newRow("metainfo") << Metainfo;
    QTest::newRow("manual page") << QStringLiteral("share/man/man1/quillora.1.gz");
    QTest::newRow("copyright") << QStringLiteral("share/doc/quillora/copyright");
    QTest::newRow("changelog") << QStringLiteral("share/doc/quillora/changelog.gz");
}

void TestInstallation::installsEveryFile()
{
    QFETCH(QString, path);
    const QFileInfo file(installed(path));
    QVERIFY2(file.isFile(), qPrintable(path));
    // An empty file would pass isFile(), so the size is checked as well.
    QVERIFY(file.size() > 0);
    if (path.startsWith(QStringLiteral("bin/")))
        QVERIFY(file.isExecutable());
}

void TestInstallation::iconsAreTheProgramPictures_data()
{
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("size");
    // Each row pairs an installed PNG with the XPM in the source tree that it must match, and
    // gives the length of a side in pixels.
    QTest::newRow("32 x 32") << QStringLiteral("share/icons/hicolor/32x32/apps/quillora.png")
                             << QStringLiteral("resources/quillora.xpm") << 32;
    QTest::newRow("128 x 128") << QStringLiteral("share/icons/hicolor/128x128/apps/quillora.png")
                               << QStringLiteral("resources/icons/quillora-128.xpm") << 128;
}

void TestInstallation::iconsAreTheProgramPictures()
{
    QFETCH(QString, icon);
    QFETCH(QString, picture);
    QFETCH(int, size);
    // The format is named for both images, so the loader does not have to work it out.
    const QImage png(installed(icon), "PNG");
    const QImage xpm(SourceDir + QLatin1Char('/') + picture, "XPM");
    QVERIFY(!png.isNull());
    QVERIFY(!xpm.isNull());
    QCOMPARE(png.size(), QSize(size, size));
    // The two loaders may deliver different pixel formats, and images in different formats do not
    // compare equal. Brought to one format, they are compared by pixels, transparency included.
    QCOMPARE(png.convertToFormat(QImage::Format_ARGB32), xpm.convertToFormat(QImage::Format_ARGB32));
}

void TestInstallation::desktopEntryDescribesTheProgram()
{
    QStringList repeated;
    const QHash<QString, QString> keys = desktopEntryKeys(installed(DesktopEntry), repeated);
    // Checked first, because the table holds a single value per key and a repeated key would make
    // the comparisons below depend on the order of lines.
    QVERIFY2(repeated.isEmpty(), qPrintable(repeated.join(QLatin1Char(' '))));
    QCOMPARE(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
    QCOMPARE(keys.value(QStringLiteral("Name")), QStringLiteral("QUILLORA"));
    QVERIFY(!keys.value(QStringLiteral("Comment")).isEmpty());
    QVERIFY(keys.value(QStringLiteral("Comment[ru]")).contains(QStringLiteral("текстов")));
    // File managers hand over the chosen files as local paths.
    QCOMPARE(keys.value(QStringLiteral("Exec")), QStringLiteral("quillora %F"));
    // The command in Exec is a bare name, so a program of that name has to be in the prefix's bin
    // folder.
    QVERIFY(QFileInfo(installed(QStringLiteral("bin/quillora"))).isExecutable());
    // Offered under "Open With" for text files.
    QCOMPARE(keys.value(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts),
             QStringList{QStringLiteral("text/plain")});

    // List values may end in a semicolon, which would otherwise give an empty last part.
    const QStringList categories = keys.value(QStringLiteral("Categories")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QVERIFY(categories.contains(QStringLiteral("Utility")));
    QVERIFY(categories.contains(QStringLiteral("TextEditor")));

    const QString iconName = keys.value(QStringLiteral("Icon"));
    QCOMPARE(iconName, QStringLiteral("quillora"));
    // Icon is a name without folder or ending; the desktop looks it up in the size folders of the
    // theme, so a file of that name must be in both.
    for (const QString &size : {QStringLiteral("32x32"), QStringLiteral("128x128")}) {
        QVERIFY(QFileInfo::exists(installed(QStringLiteral("share/icons/hicolor/%1/apps/%2.png").arg(size, iconName))));
    }
}

void TestInstallation::metainfoNamesTheEntryAndTheProgram()
{
    QFile file(installed(Metainfo));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QHash<QString, QString> found;
    const QStringList wanted = {QStringLiteral("id"), QStringLiteral("name"),
                                QStringLiteral("metadata_license"), QStringLiteral("binary"),
                                QStringLiteral("launchable")};
    // atEnd() also becomes true on a parse error, so the loop ends on a damaged file and the check
    // after it reports the reason.
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QString element = xml.name().toString();
        // Taken before any text is read: readElementText() moves the reader on to the end tag,
        // where the attributes are gone.
        const QXmlStreamAttributes attributes = xml.attributes();
        // The types of component and launchable are attributes and not text, so they are stored
        // under keys of their own.
        if (element == QStringLiteral("component"))
            found.insert(QStringLiteral("type"), attributes.value(QStringLiteral("type")).toString());
        // mediatype is not among the wanted names, so its text is not read a second time below.
        if (element == QStringLiteral("mediatype"))
            found.insert(element, xml.readElementText());
        if (element == QStringLiteral("launchable"))
            found.insert(QStringLiteral("launchable type"), attributes.value(QStringLiteral("type")).toString());
        // Translations stand beside the untranslated texts.
        if (wanted.contains(element) && !attributes.hasAttribute(QStringLiteral("xml:lang")))
            found.insert(element, xml.readElementText());
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));

    QCOMPARE(found.value(QStringLiteral("type")), QStringLiteral("desktop-application"));
    QCOMPARE(found.value(QStringLiteral("id")), AppId);
    QCOMPARE(found.value(QStringLiteral("name")), QStringLiteral("QUILLORA"));
    QCOMPARE(found.value(QStringLiteral("metadata_license")), QStringLiteral("CC0-1.0"));
    QCOMPARE(found.value(QStringLiteral("launchable type")), QStringLiteral("desktop-id"));
    // The metainfo refers to the desktop entry by its bare file name, "quillora.desktop", so
    // renaming the entry means changing both.
    QCOMPARE(found.value(QStringLiteral("launchable")), QFileInfo(DesktopEntry).fileName());
    QCOMPARE(found.value(QStringLiteral("binary")), QStringLiteral("quillora"));
    QCOMPARE(found.value(QStringLiteral("mediatype")), QStringLiteral("text/plain"));
}

void TestInstallation::offeredToOpenTextFiles()
{
    const QString applications = installed(QStringLiteral("share/applications"));
    const bool haveCache = !QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")).isEmpty();
    const bool haveGio = !QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty();
    if (!haveCache && !haveGio)
        QSKIP("neither update-desktop-database nor gio is installed: the entry's keys alone are checked");

    if (haveCache) {
        // What a package's installation runs, and what file managers read.
        const CommandRun update = CommandRun::run(QStringLiteral("update-desktop-database"), {applications});
        QVERIFY2(update.started && update.exitCode == 0, update.output.constData());
        QFile cache(applications + QStringLiteral("/mimeinfo.cache"));
        QVERIFY(cache.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = cache.readAll().split('\n');
        QVERIFY2(lines.contains("text/plain=quillora.desktop;"), lines.join('|').constData());
    }
    if (haveGio) {
        // Only the prefix's programs and entries, none of this machine's own.
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcess gio;
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), installed(QStringLiteral("bin")) + QStringLiteral(":/usr/bin:/bin"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), installed(QStringLiteral("share")));
        gio.setProcessEnvironment(environment);
        gio.setProcessChannelMode(QProcess::MergedChannels);
        gio.start(QStringLiteral("gio"), {QStringLiteral("mime"), QStringLiteral("text/plain")});
        QVERIFY(gio.waitForFinished(60000));
        const QByteArray output = gio.readAll();
        QCOMPARE(gio.exitCode(), 0);
        // The lines under "Registered applications:", each indented by a tab.
        QStringList registered;
        bool inList = false;
        for (const QByteArray &line : output.split('\n')) {
            if (!line.startsWith('\t'))
                inList = line.startsWith("Registered applications");
            else if (inList)
                registered.append(QString::fromUtf8(line.trimmed()));
        }
        QVERIFY2(registered.contains(QStringLiteral("quillora.desktop")), output.constData());
    }
}

void TestInstallation::validatorsAcceptTheFiles()
{
    const QString desktop = DesktopValidators::desktopEntryComplaints(installed(DesktopEntry));
    QVERIFY2(desktop.isEmpty(), qPrintable(desktop));
    const QString metainfo = DesktopValidators::metainfoComplaints(installed(Metainfo));
    QVERIFY2(metainfo.isEmpty(), qPrintable(metainfo));
}

// A QCoreApplication is enough: processes and QImage work without a display, so the test can run
// on a machine that has none.
QTEST_GUILESS_MAIN(TestInstallation)
#include "tst_installation.moc"
