#include "FailureScreenshot.h"

#include "XServer.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

void keepScreenshotIfFailed(const XServer &server)
{
    if (!QTest::currentTestFailed())
        return;
    QString name = QString::fromLatin1(QTest::currentAppName()) + QLatin1Char('-')
        + QString::fromLatin1(QTest::currentTestFunction());
    if (const char *tag = QTest::currentDataTag())
        name += QLatin1Char('-') + QString::fromUtf8(tag);
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]+")), QStringLiteral("_"));
    const QString folder = QStringLiteral(QUILLORA_E2E_SCREENSHOTS);
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (server.screenshot(path))
        qWarning("Screenshot of the failure: %s", qPrintable(path));
    else
        qWarning("No screenshot of the failure could be taken");
}
