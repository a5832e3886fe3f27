#include "ProcessFigures.h"

#include <QFile>
#include <QList>

qint64 procFigure(const QString &file, const QByteArray &key)
{
    QFile figures(file);
    if (!figures.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : figures.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}
