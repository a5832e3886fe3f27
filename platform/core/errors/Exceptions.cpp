#include "platform/core/errors/Exceptions.h"

#include "platform/core/files/ExpandFileName.h"
#include "platform/core/errors/SystemError.h"

Exception::Exception(const QString &message)
    : message_(message)
    , utf8_(message.toUtf8())
{
}

EFOpenError::EFOpenError(const QString &fileName, int errorCode)
    : EStreamError(QStringLiteral("Cannot open file \"%1\". %2")
                       .arg(expandFileName(fileName), systemErrorText(errorCode)))
{
}

EFCreateError::EFCreateError(const QString &fileName, int errorCode)
    : EStreamError(QStringLiteral("Cannot create file \"%1\". %2")
                       .arg(expandFileName(fileName), systemErrorText(errorCode)))
{
}

ENotLocalFile::ENotLocalFile(const QString &url)
    : EStreamError(QStringLiteral("Cannot open \"%1\". Only local files can be opened").arg(url))
{
}

EReadError::EReadError()
    : EStreamError(QStringLiteral("Stream read error"))
{
}

EWriteError::EWriteError()
    : EStreamError(QStringLiteral("Stream write error"))
{
}

EIniFileException::EIniFileException(const QString &fileName)
    : Exception(QStringLiteral("Unable to write to %1").arg(fileName))
{
}
