#include "E2eFixture.h"

#include "FailureScreenshot.h"
#include "XWindowInfo.h"

#include <QDeadlineTimer>
#include <QTest>

#include <QFile>

bool E2eFixture::startServer(Desktop desktop)
{
    if (!server_.start()) {
        failure_ = server_.error();
        return false;
    }
    if (desktop == WithWindowManager && !windowManager_.start(server_.display())) {
        failure_ = windowManager_.error();
        return false;
    }
    x_ = std::make_unique<XDriver>(server_.display());
    return true;
}

bool E2eFixture::prepareProgram()
{
    window_.reset();
    program_ = std::make_unique<QuilloraProcess>(server_.display());
    failure_ = program_->isValid() ? QString() : QStringLiteral("no temporary folder");
    return program_->isValid();
}

bool E2eFixture::startProgram(const QProcessEnvironment &extra)
{
    // A new window may get the id of one just destroyed; a window manager
    // that has not yet let go of the old one would mistake the new for it.
    const QDeadlineTimer deadline(10000);
    while (!XWindowInfo::managedWindows(server_.display()).isEmpty()) {
        if (deadline.hasExpired()) {
            failure_ = QStringLiteral("the window manager still manages an earlier window");
            return false;
        }
        QTest::qWait(50);
    }
    if (!program_->start(extra)) {
        failure_ = QStringLiteral("build/quillora did not start");
        return false;
    }
    window_ = std::make_unique<MainWindowDriver>(*x_, *program_);
    if (!window_->waitForMainWindow()) {
        failure_ = window_->failure() + QStringLiteral("; the program said: ")
            + QString::fromLocal8Bit(program_->errors());
        return false;
    }
    return true;
}

void E2eFixture::finish()
{
    keepScreenshotIfFailed(server_);
    if (program_)
        program_->stop();
}

QByteArray E2eFixture::readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file ") + path.toUtf8() + ')';
}

bool E2eFixture::writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray E2eFixture::windows1251(const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        if (c.unicode() >= 0x0410 && c.unicode() <= 0x044F)
            bytes += char(c.unicode() - 0x0410 + 0xC0);
        else if (c == QChar(0x0401))
            bytes += char(0xA8);
        else if (c == QChar(0x0451))
            bytes += char(0xB8);
        else
            bytes += char(c.toLatin1());
    }
    return bytes;
}
