#include "platform/core/errors/SystemError.h"

#include <cstring>

QString systemErrorText(int errorCode)
{
    QString text = QString::fromLocal8Bit(std::strerror(errorCode));
    int end = text.size();
    while (end > 0) {
        const QChar c = text.at(end - 1);
        if (c == QLatin1Char('.') || c == QLatin1Char(' ') || c == QLatin1Char('\t')
            || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            --end;
        else
            break;
    }
    text.truncate(end);
    return text;
}
