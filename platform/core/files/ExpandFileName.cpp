#include "platform/core/files/ExpandFileName.h"

#include <QDir>

QString expandFileName(const QString &fileName)
{
    if (fileName.isEmpty())
        return fileName;
    return QDir::cleanPath(QDir::current().absoluteFilePath(fileName));
}
