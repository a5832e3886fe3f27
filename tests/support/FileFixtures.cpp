#include "FileFixtures.h"

#include "platform/core/errors/Exceptions.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace FileFixtures {

QByteArray contentOf(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArrayLiteral("<unreadable>");
}

bool writeFile(const QString &fileName, const QByteArray &content)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

bool writeInPlace(const QString &fileName, const QByteArray &bytes)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, bytes);
    return ::close(fd) == 0 && written;
}

bool replaceByRename(const QString &fileName, const QByteArray &content)
{
    const QString fresh = fileName + QStringLiteral(".new");
    return writeFile(fresh, content)
        && ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(fileName).constData()) == 0;
}

bool removeFile(const QString &fileName)
{
    return ::unlink(QFile::encodeName(fileName).constData()) == 0;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QString failureOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EFOpenError &e) {
        return QStringLiteral("EFOpenError: ") + e.Message();
    } catch (const EFCreateError &e) {
        return QStringLiteral("EFCreateError: ") + e.Message();
    } catch (const EReadError &e) {
        return QStringLiteral("EReadError: ") + e.Message();
    } catch (const EWriteError &e) {
        return QStringLiteral("EWriteError: ") + e.Message();
    } catch (const EInvalidOperation &e) {
        return QStringLiteral("EInvalidOperation: ") + e.Message();
    } catch (const EIniFileException &e) {
        return QStringLiteral("EIniFileException: ") + e.Message();
    } catch (const Exception &e) {
        return QStringLiteral("Exception: ") + e.Message();
    }
    return QStringLiteral("no failure");
}

} // namespace FileFixtures
