#include "platform/core/errors/ErrorMessage.h"

#include "platform/core/text/CodePage.h"

QString errorReportText(const QString &message)
{
    if (message.isEmpty())
        return message;
    int code = CodePage::toByte(message.back());
    if (code < 0)
        code = '?';
    return code > '.' ? message + QLatin1Char('.') : message;
}
