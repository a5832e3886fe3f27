// The Debian package: made by CPack from this build into a folder of the
// test's own, read with dpkg-deb and unpacked into a temporary root, never
// installed into the machine.

#include "support/CommandRun.h"
#include "support/DesktopValidators.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

const QString BuildDir = QStringLiteral(QUILLORA_BUILD_DIR);
const QString Version = QStringLiteral(QUILLORA_VERSION);
const QString AppId = QStringLiteral(QUILLORA_APP_ID);

const QString Program = QStringLiteral("usr/bin/quillora");
const QString DesktopEntry = QStringLiteral("usr/share/applications/quillora.desktop");
const QString Metainfo = QStringLiteral("usr/share/metainfo/") + AppId + QStringLiteral(".metainfo.xml");
const QString ManualPage = QStringLiteral("usr/share/man/man1/quillora.1.gz");
const QString Changelog = QStringLiteral("usr/share/doc/quillora/changelog.gz");
const QString Copyright = QStringLiteral("usr/share/doc/quillora/copyright");

/** The fields of a control file; a continued field keeps its lines, joined by '\n'. */
QMap<QString, QString> controlFields(const QByteArray &control)
{
    QMap<QString, QString> fields;
    QString last;
    for (const QByteArray &rawLine : control.split('\n')) {
        const QString line = QString::fromUtf8(rawLine);
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char(' ')) && !last.isEmpty()) {
            fields[last] += QLatin1Char('\n') + line;
            continue;
        }
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        last = line.left(colon);
        fields.insert(last, line.mid(colon + 1).trimmed());
    }
    return fields;
}

/** The package names of a Depends field, without versions. */
QStringList dependedPackages(const QString &depends)
{
    QStringList names;
    for (const QString &item : depends.split(QLatin1Char(','), Qt::SkipEmptyParts))
        names.append(item.trimmed().section(QLatin1Char(' '), 0, 0));
    names.sort();
    return names;
}

struct ArchiveEntry {
    QString mode;
    QString owner;
};

/** A gzip member's header bytes, as RFC 1952 lays them out. */
struct GzipHeader {
    bool valid = false;
    bool hasName = false;
    quint32 time = 0;
    quint8 compressionLevelFlags = 0;
};

GzipHeader gzipHeaderOf(const QByteArray &bytes)
{
    GzipHeader header;
    if (bytes.size() < 10 || quint8(bytes[0]) != 0x1f || quint8(bytes[1]) != 0x8b)
        return header;
    header.valid = true;
    header.hasName = (quint8(bytes[3]) & 0x08) != 0;
    for (int i = 0; i < 4; ++i)
        header.time |= quint32(quint8(bytes[4 + i])) << (8 * i);
    header.compressionLevelFlags = quint8(bytes[8]);
    return header;
}

} // namespace

class TestDebianPackage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void fileNameHasVersionAndArchitecture();
    void controlFieldsDescribeThePackage_data();
    void controlFieldsDescribeThePackage();
    void maintainerIsNameAndAddress();
    void descriptionFollowsDebianLayout();
    void dependsOnExactlyTheLibrariesItLinks();
    void holdsExactlyTheInstalledFiles();
    void checksumsCoverEveryFile();
    void programIsStripped();
    void programHasNoRunPath();
    void installedTreeValidates();
    void versionIsTheProgramsOwnEverywhere();
    void compressedFilesAreReproducible_data();
    void compressedFilesAreReproducible();

private:
    QString unpacked(const QString &relative) const { return root_.filePath(relative); }
    QString uncompressed(const QString &relative) const;

    QTemporaryDir output_;
    QTemporaryDir root_;
    QTemporaryDir control_;
    QString package_;
    QString architecture_;
    QMap<QString, QString> fields_;
    QMap<QString, ArchiveEntry> entries_;
};

void TestDebianPackage::initTestCase()
{
    QStringList missing;
    for (const QString &tool : {QStringLiteral("dpkg"), QStringLiteral("dpkg-deb"), QStringLiteral("dpkg-shlibdeps"),
                                QStringLiteral("file"), QStringLiteral("readelf"), QStringLiteral("gzip")}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            missing.append(tool);
    }
    if (!missing.isEmpty()) {
        const QString reason = missing.join(QStringLiteral(", "))
            + QStringLiteral(" not installed: the package can be neither made nor read here (dpkg-dev, file, binutils)");
        QSKIP(qPrintable(reason));
    }
    QVERIFY(output_.isValid() && root_.isValid() && control_.isValid());

    const CommandRun cpack = CommandRun::run(QStringLiteral(QUILLORA_CPACK),
                                             {QStringLiteral("-G"), QStringLiteral("DEB"),
                                              QStringLiteral("--config"), BuildDir + QStringLiteral("/CPackConfig.cmake"),
                                              QStringLiteral("-B"), output_.path()},
                                             240000);
    QVERIFY2(cpack.succeeded(), cpack.output.constData());
    const QStringList made = QDir(output_.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
    QCOMPARE(made.size(), 1);
    package_ = output_.filePath(made.first());

    const CommandRun architecture = CommandRun::run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")});
    QVERIFY(architecture.succeeded());
    architecture_ = QString::fromUtf8(architecture.output.trimmed());

    const CommandRun info = CommandRun::run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), package_});
    QVERIFY2(info.succeeded(), info.output.constData());
    fields_ = controlFields(info.output);

    const CommandRun contents = CommandRun::run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), package_});
    QVERIFY2(contents.succeeded(), contents.output.constData());
    // "-rw-r--r-- root/root 530 2027-01-04 07:51 ./usr/share/applications/quillora.desktop"
    for (const QByteArray &line : contents.output.split('\n')) {
        const QStringList columns = QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (columns.size() < 6)
            continue;
        QString path = columns.at(5);
        path.remove(QRegularExpression(QStringLiteral("^\\./|/$")));
        entries_.insert(path, {columns.at(0), columns.at(1)});
    }

    const CommandRun extract = CommandRun::run(QStringLiteral("dpkg-deb"),
                                               {QStringLiteral("--extract"), package_, root_.path()});
    QVERIFY2(extract.succeeded(), extract.output.constData());
    const CommandRun control = CommandRun::run(QStringLiteral("dpkg-deb"),
                                               {QStringLiteral("--control"), package_, control_.path()});
    QVERIFY2(control.succeeded(), control.output.constData());
}

QString TestDebianPackage::uncompressed(const QString &relative) const
{
    const CommandRun gunzip = CommandRun::run(QStringLiteral("gzip"), {QStringLiteral("-dc"), unpacked(relative)});
    return gunzip.succeeded() ? QString::fromUtf8(gunzip.output) : QString();
}

void TestDebianPackage::fileNameHasVersionAndArchitecture()
{
    QCOMPARE(QFileInfo(package_).fileName(), QStringLiteral("quillora_%1_%2.deb").arg(Version, architecture_));
}

void TestDebianPackage::controlFieldsDescribeThePackage_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("name") << "Package" << "quillora";
    QTest::newRow("version, the project's") << "Version" << Version;
    QTest::newRow("section") << "Section" << "editors";
    QTest::newRow("priority") << "Priority" << "optional";
    QTest::newRow("architecture, this machine's") << "Architecture" << architecture_;
}

void TestDebianPackage::controlFieldsDescribeThePackage()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QCOMPARE(fields_.value(field), value);
}

void TestDebianPackage::maintainerIsNameAndAddress()
{
    // "Name <address>", as dpkg and the archive tools read a maintainer.
    static const QRegularExpression maintainer(QStringLiteral("^[^<>]+ <[^<>@\\s]+@[^<>@\\s]+\\.[^<>@\\s]+>$"));
    QVERIFY2(maintainer.match(fields_.value(QStringLiteral("Maintainer"))).hasMatch(),
             qPrintable(fields_.value(QStringLiteral("Maintainer"))));
}

void TestDebianPackage::descriptionFollowsDebianLayout()
{
    const QStringList lines = fields_.value(QStringLiteral("Description")).split(QLatin1Char('\n'));
    QVERIFY2(lines.size() >= 3, "a synopsis and a longer description");
    const QString synopsis = lines.first();
    QVERIFY(!synopsis.isEmpty());
    QVERIFY2(synopsis.size() <= 80, qPrintable(synopsis));
    QVERIFY2(!synopsis.startsWith(QStringLiteral("quillora"), Qt::CaseInsensitive), "the synopsis does not repeat the name");
    QVERIFY2(!synopsis.endsWith(QLatin1Char('.')), "the synopsis is no sentence");
    // The extended description: each line indented by one space, a paragraph break " .", none wider than 80.
    for (const QString &line : lines.mid(1)) {
        QVERIFY2(line.startsWith(QLatin1Char(' ')) && line.size() > 1, qPrintable(line));
        QVERIFY2(line.size() <= 80, qPrintable(line));
    }
    QVERIFY(lines.mid(1).join(QLatin1Char(' ')).contains(QStringLiteral("Windows-1251")));
}

void TestDebianPackage::dependsOnExactlyTheLibrariesItLinks()
{
    // The packages that hold the libraries the program was linked against, found here on their own:
    // each library as the loader finds it, the package whose file that is (not another
    // architecture's library of the same name).
    const CommandRun dynamic = CommandRun::run(QStringLiteral("readelf"), {QStringLiteral("--dynamic"), unpacked(Program)});
    QVERIFY2(dynamic.succeeded(), dynamic.output.constData());
    const CommandRun loaded = CommandRun::run(QStringLiteral("ldd"), {unpacked(Program)});
    QVERIFY2(loaded.succeeded(), loaded.output.constData());
    static const QRegularExpression needed(QStringLiteral("\\(NEEDED\\)\\s+Shared library: \\[([^\\]]+)\\]"));
    QSet<QString> expected;
    auto matches = needed.globalMatch(QString::fromUtf8(dynamic.output));
    while (matches.hasNext()) {
        const QString library = matches.next().captured(1);
        const QRegularExpression resolved(QStringLiteral("^\\s*") + QRegularExpression::escape(library)
                                          + QStringLiteral(" => (\\S+)"), QRegularExpression::MultilineOption);
        const QString loadedFile = QFileInfo(resolved.match(QString::fromUtf8(loaded.output)).captured(1)).canonicalFilePath();
        QVERIFY2(!loadedFile.isEmpty(), qPrintable(library + QStringLiteral(" not found by the loader")));
        const CommandRun owners = CommandRun::run(QStringLiteral("dpkg"), {QStringLiteral("--search"), QStringLiteral("*/") + library});
        QVERIFY2(owners.succeeded(), qPrintable(library));
        QStringList owner;
        // "libc6:amd64: /lib/x86_64-linux-gnu/libc.so.6"
        for (const QByteArray &line : owners.output.split('\n')) {
            const qsizetype separator = line.indexOf(": ");
            if (separator > 0 && QFileInfo(QString::fromUtf8(line.mid(separator + 2))).canonicalFilePath() == loadedFile)
                owner.append(QString::fromUtf8(line.left(separator)).section(QLatin1Char(':'), 0, 0));
        }
        QVERIFY2(owner.size() == 1, qPrintable(library + QStringLiteral(": ") + owner.join(QLatin1Char(' '))));
        expected.insert(owner.first());
    }
    QVERIFY(expected.contains(QStringLiteral("libqt6widgets6")));

    // ...and the one it loads at run time: the file of Qt's Russian texts that it asks for.
    const QString russian = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ru.qm");
    if (QFileInfo::exists(russian)) {
        const CommandRun owner = CommandRun::run(QStringLiteral("dpkg"), {QStringLiteral("--search"), russian});
        QVERIFY2(owner.output.startsWith("qt6-translations-l10n:"), owner.output.constData());
    }
    expected.insert(QStringLiteral("qt6-translations-l10n"));

    QStringList wanted(expected.cbegin(), expected.cend());
    wanted.sort();
    QCOMPARE(dependedPackages(fields_.value(QStringLiteral("Depends"))), wanted);
    // Versions as the libraries' symbol files give them, not left open.
    QVERIFY2(fields_.value(QStringLiteral("Depends")).contains(QRegularExpression(QStringLiteral("libqt6core6 \\(>= [0-9]"))),
             qPrintable(fields_.value(QStringLiteral("Depends"))));
}

void TestDebianPackage::holdsExactlyTheInstalledFiles()
{
    const QMap<QString, QString> expected = {
        {Program, QStringLiteral("-rwxr-xr-x")},
        {DesktopEntry, QStringLiteral("-rw-r--r--")},
        {QStringLiteral("usr/share/icons/hicolor/32x32/apps/quillora.png"), QStringLiteral("-rw-r--r--")},
        {QStringLiteral("usr/share/icons/hicolor/128x128/apps/quillora.png"), QStringLiteral("-rw-r--r--")},
        {Metainfo, QStringLiteral("-rw-r--r--")},
        {ManualPage, QStringLiteral("-rw-r--r--")},
        {Changelog, QStringLiteral("-rw-r--r--")},
        {Copyright, QStringLiteral("-rw-r--r--")},
    };
    QMap<QString, QString> files;
    for (auto entry = entries_.cbegin(); entry != entries_.cend(); ++entry) {
        QCOMPARE(entry->owner, QStringLiteral("root/root"));
        QVERIFY2(entry.key() == QStringLiteral(".") || entry.key().startsWith(QStringLiteral("usr")), qPrintable(entry.key()));
        if (entry->mode.startsWith(QLatin1Char('d')))
            QVERIFY2(entry->mode == QStringLiteral("drwxr-xr-x"), qPrintable(entry.key() + QLatin1Char(' ') + entry->mode));
        else
            files.insert(entry.key(), entry->mode);
    }
    QCOMPARE(files, expected);
    for (auto file = expected.cbegin(); file != expected.cend(); ++file)
        QVERIFY2(QFileInfo(unpacked(file.key())).size() > 0, qPrintable(file.key()));
}

void TestDebianPackage::checksumsCoverEveryFile()
{
    // What dpkg --verify compares an installation against.
    QFile sums(control_.filePath(QStringLiteral("md5sums")));
    QVERIFY(sums.open(QIODevice::ReadOnly));
    QSet<QString> listed;
    for (const QByteArray &line : sums.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QString sum = QString::fromLatin1(line.left(32));
        const QString path = QString::fromUtf8(line.mid(34));
        QFile file(unpacked(path));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex()), sum);
        listed.insert(path);
    }
    QSet<QString> files;
    for (auto entry = entries_.cbegin(); entry != entries_.cend(); ++entry) {
        if (!entry->mode.startsWith(QLatin1Char('d')))
            files.insert(entry.key());
    }
    QCOMPARE(listed, files);
}

void TestDebianPackage::programIsStripped()
{
    const CommandRun kind = CommandRun::run(QStringLiteral("file"), {QStringLiteral("--brief"), unpacked(Program)});
    QVERIFY2(kind.succeeded(), kind.output.constData());
    QVERIFY2(kind.output.contains("ELF") && kind.output.contains(", stripped"), kind.output.constData());
}

void TestDebianPackage::programHasNoRunPath()
{
    // Its libraries are the system's: no RUNPATH (nor the older RPATH) points the loader elsewhere.
    const CommandRun dynamic = CommandRun::run(QStringLiteral("readelf"), {QStringLiteral("--dynamic"), unpacked(Program)});
    QVERIFY2(dynamic.succeeded(), dynamic.output.constData());
    QVERIFY2(dynamic.output.contains("(NEEDED)"), dynamic.output.constData());
    QVERIFY2(!dynamic.output.contains("(RUNPATH)") && !dynamic.output.contains("(RPATH)"), dynamic.output.constData());
}

void TestDebianPackage::installedTreeValidates()
{
    const QString desktop = DesktopValidators::desktopEntryComplaints(unpacked(DesktopEntry));
    QVERIFY2(desktop.isEmpty(), qPrintable(desktop));
    const QString metainfo = DesktopValidators::metainfoComplaints(unpacked(Metainfo));
    QVERIFY2(metainfo.isEmpty(), qPrintable(metainfo));
    QVERIFY(QFileInfo(unpacked(Program)).isExecutable());

    // The entry starts the packaged program by its name on PATH, with the packaged icon.
    QFile entry(unpacked(DesktopEntry));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    QVERIFY(text.contains("\nExec=quillora %F\n"));
    QVERIFY(text.contains("\nIcon=quillora\n"));
    QVERIFY(QImage(unpacked(QStringLiteral("usr/share/icons/hicolor/128x128/apps/quillora.png"))).size() == QSize(128, 128));

    const QString manual = uncompressed(ManualPage);
    QVERIFY2(manual.startsWith(QStringLiteral(".TH QUILLORA 1 ")), qPrintable(manual.left(80)));
    // Its FILES: the settings and the records of unsaved changes.
    const QString files = manual.section(QStringLiteral(".SH FILES\n"), 1).section(QStringLiteral(".SH "), 0, 0);
    QVERIFY2(files.contains(QStringLiteral("\n.I ~/.config/quillora/options.ini\n")), qPrintable(files));
    QVERIFY2(files.contains(QStringLiteral("\n.I ~/.local/state/quillora/recovery\n")), qPrintable(files));
}

void TestDebianPackage::versionIsTheProgramsOwnEverywhere()
{
    // The newest entries name the version the package has.
    const QString changelog = uncompressed(Changelog);
    QVERIFY2(changelog.startsWith(QStringLiteral("quillora (%1) ").arg(Version)), qPrintable(changelog.left(80)));

    QFile file(unpacked(Metainfo));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString newestRelease;
    while (!xml.atEnd() && newestRelease.isEmpty()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QStringLiteral("release"))
            newestRelease = xml.attributes().value(QStringLiteral("version")).toString();
    }
    QCOMPARE(newestRelease, Version);

    QVERIFY(uncompressed(ManualPage).contains(QStringLiteral("\"QUILLORA %1\"").arg(Version)));
}

void TestDebianPackage::compressedFilesAreReproducible_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("manual page") << ManualPage;
    QTest::newRow("changelog") << Changelog;
}

void TestDebianPackage::compressedFilesAreReproducible()
{
    // gzip -9n: neither the file's name nor a time in the header, so the same
    // sources give the same bytes.
    QFETCH(QString, path);
    QFile file(unpacked(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const GzipHeader header = gzipHeaderOf(file.readAll());
    QVERIFY(header.valid);
    QVERIFY(!header.hasName);
    QCOMPARE(header.time, quint32(0));
    QCOMPARE(header.compressionLevelFlags, quint8(2)); // the best compression
}

QTEST_GUILESS_MAIN(TestDebianPackage)
#include "tst_debianpackage.moc"
