#include "platform/core/settings/SettingsLocation.h"

#include <QDir>
#include <QStandardPaths>

namespace SettingsLocation {

QString folder()
{
    // Read afresh each time: the location follows XDG_CONFIG_HOME.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        return QString();
    return base + QStringLiteral("/quillora");
}

bool isBareName(const QString &fileName)
{
    return !fileName.isEmpty() && !fileName.contains(QLatin1Char('/'));
}

QString pathOf(const QString &fileName)
{
    if (!isBareName(fileName))
        return fileName;
    const QString dir = folder();
    if (dir.isEmpty())
        return QString();
    return dir + QLatin1Char('/') + fileName;
}

bool makeFolder()
{
    const QString dir = folder();
    return !dir.isEmpty() && QDir().mkpath(dir);
}

} // namespace SettingsLocation
