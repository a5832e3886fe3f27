#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

/**
 * Base of every failure the program raises. Carries the exact message the
 * error report shows (before the report adds its full stop).
 */
class Exception : public std::exception
{
public:
    explicit Exception(const QString &message);

    const QString &Message() const noexcept { return message_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

/** A file could not be opened, created, read or written. */
class EStreamError : public Exception
{
public:
    using Exception::Exception;
};

/** "Cannot open file "<full path>". <system reason>" */
class EFOpenError : public EStreamError
{
public:
    EFOpenError(const QString &fileName, int errorCode);
};

/** "Cannot create file "<full path>". <system reason>" */
class EFCreateError : public EStreamError
{
public:
    EFCreateError(const QString &fileName, int errorCode);
};

/** "Cannot open "<URL>". Only local files can be opened": a URL that names no file on this machine. */
class ENotLocalFile : public EStreamError
{
public:
    explicit ENotLocalFile(const QString &url);
};

/** "Stream read error": the file opened but reading it failed. */
class EReadError : public EStreamError
{
public:
    EReadError();
};

/** "Stream write error": writing stopped short, or could not be completed. */
class EWriteError : public EStreamError
{
public:
    EWriteError();
};

/** An operation the widget cannot carry out, such as text beyond its capacity. */
class EInvalidOperation : public Exception
{
public:
    using Exception::Exception;
};

/** "Unable to write to <file name as passed>" */
class EIniFileException : public Exception
{
public:
    explicit EIniFileException(const QString &fileName);
};
