// README.md's map ("Where things are") names every file of the repository,
// so that a newcomer finds each one: by its path, its name, its name
// without the extension, or a pattern such as `tests/tst_*.cpp`.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

const QString SourceDir = QStringLiteral(QUILLORA_SOURCE_DIR);
const QString MapHeading = QStringLiteral("## Where things are");

/** A pattern of the map as a regular expression: "*" within a name, "**" across folders. */
QRegularExpression patternOf(const QString &pattern)
{
    QString expression;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern.mid(i, 2) == QLatin1String("**")) {
            expression += QStringLiteral(".*");
            ++i;
        } else if (pattern.at(i) == QLatin1Char('*')) {
            expression += QStringLiteral("[^/]*");
        } else {
            expression += QRegularExpression::escape(pattern.mid(i, 1));
        }
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(expression));
}

bool isNamed(const QString &path, const QSet<QString> &names, const QList<QRegularExpression> &patterns,
             const QList<QRegularExpression> &pathPatterns)
{
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    if (names.contains(path) || names.contains(name) || names.contains(stem))
        return true;
    const auto matches = [](const QList<QRegularExpression> &list, const QString &text) {
        return std::any_of(list.cbegin(), list.cend(), [&](const QRegularExpression &e) { return e.match(text).hasMatch(); });
    };
    return matches(patterns, name) || matches(pathPatterns, path);
}

} // namespace

class TestReadmeMap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyTrackedFileIsNamed();
};

void TestReadmeMap::everyTrackedFileIsNamed()
{
    QProcess git;
    git.start(QStringLiteral("git"), {QStringLiteral("-C"), SourceDir, QStringLiteral("ls-files"), QStringLiteral("-z")});
    if (!git.waitForFinished(30000) || git.exitStatus() != QProcess::NormalExit || git.exitCode() != 0)
        QSKIP("the sources are no git checkout: nothing tells which files are tracked");
    const QStringList tracked = QString::fromUtf8(git.readAllStandardOutput()).split(QChar(0), Qt::SkipEmptyParts);
    QVERIFY(tracked.contains(QStringLiteral("README.md")));

    QFile readme(SourceDir + QStringLiteral("/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype start = text.indexOf(QLatin1Char('\n') + MapHeading + QLatin1Char('\n'));
    QVERIFY2(start >= 0, qPrintable(QStringLiteral("README.md has no section \"%1\"").arg(MapHeading)));
    const qsizetype end = text.indexOf(QStringLiteral("\n## "), start + 1);
    const QString map = text.mid(start, end < 0 ? -1 : end - start);

    QSet<QString> names;
    QList<QRegularExpression> patterns;
    QList<QRegularExpression> pathPatterns;
    static const QRegularExpression quoted(QStringLiteral("`([^`\\s]+)`"));
    for (auto match = quoted.globalMatch(map); match.hasNext();) {
        const QString name = match.next().captured(1);
        if (name.contains(QLatin1Char('*')))
            (name.contains(QLatin1Char('/')) ? pathPatterns : patterns).append(patternOf(name));
        else
            names.insert(name);
    }

    // One line each, whole: a failure's own message is cut short.
    qsizetype missing = 0;
    for (const QString &path : tracked) {
        if (!isNamed(path, names, patterns, pathPatterns)) {
            qWarning("not named in README.md's map: %s", qPrintable(path));
            ++missing;
        }
    }
    QVERIFY2(missing == 0,
             qPrintable(QStringLiteral("%1 tracked file(s), listed above, not named in README.md's map (\"%2\"): "
                                       "name each there in backticks, by its path, its name, its name without the "
                                       "extension, or a pattern such as `tests/tst_*.cpp`")
                            .arg(missing)
                            .arg(MapHeading)));
}

QTEST_GUILESS_MAIN(TestReadmeMap)
#include "tst_readmemap.moc"
