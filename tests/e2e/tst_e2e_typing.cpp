// Typing into the start-up document and saving it through the real save
// dialog, in a real X server.

#include "support/FailureScreenshot.h"
#include "support/MainWindowDriver.h"
#include "support/QuilloraProcess.h"
#include "support/XDriver.h"
#include "support/XServer.h"

#include <QFile>
#include <QtTest>

#include <memory>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
}

/** Russian letters as Windows-1251 bytes, the rest as Latin-1. */
QByteArray windows1251(const QString &text)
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

} // namespace

class TestE2eTyping : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void typedTextIsSavedAsTyped();

private:
    XServer server_;
    std::unique_ptr<XDriver> x_;
    std::unique_ptr<QuilloraProcess> program_;
    std::unique_ptr<MainWindowDriver> window_;
};

void TestE2eTyping::initTestCase()
{
    QVERIFY2(server_.start(), qPrintable(server_.error()));
    x_ = std::make_unique<XDriver>(server_.display());
}

void TestE2eTyping::init()
{
    program_ = std::make_unique<QuilloraProcess>(server_.display());
    QVERIFY(program_->isValid());
    QVERIFY(program_->start());
    window_ = std::make_unique<MainWindowDriver>(*x_, *program_);
    QVERIFY2(window_->waitForMainWindow(), qPrintable(window_->failure()));
}

void TestE2eTyping::cleanup()
{
    keepScreenshotIfFailed(server_);
    program_->stop();
}

void TestE2eTyping::typedTextIsSavedAsTyped()
{
    // Return makes CR LF; Tab types nothing; nothing follows the last line.
    QVERIFY(x_->type(QStringLiteral("Hello, мир!\nЁлки\tи ёжики\n\nlast line")));
    const QByteArray expected = windows1251(QStringLiteral("Hello, мир!\r\nЁлкии ёжики\r\n\r\nlast line"));

    const QString saved = program_->documentsFolder() + QStringLiteral("/typed.txt");
    QVERIFY(window_->chooseFromFileMenu(MainWindowDriver::SaveAs));
    QVERIFY2(window_->answerFileDialog(MainWindowDriver::saveDialogTitle(), saved), qPrintable(window_->failure()));
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(saved), expected, 10000);

    // Save offers the name last chosen; confirming it replaces the file
    // without a question, with what was typed since.
    QVERIFY(x_->focus(window_->mainWindow()));
    QVERIFY(x_->key({QStringLiteral("ctrl+End")}));
    QVERIFY(x_->type(QStringLiteral(" +")));
    QVERIFY(window_->chooseFromFileMenu(MainWindowDriver::Save));
    const QString title = XDriver::exactTitle(MainWindowDriver::saveDialogTitle());
    const qulonglong dialog = x_->waitForWindow(program_->pid(), title);
    QVERIFY(dialog != 0);
    QVERIFY(x_->focus(dialog));
    QVERIFY(x_->key({QStringLiteral("Return")}));
    QVERIFY(x_->waitForNoWindow(program_->pid(), title));
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(saved), expected + " +", 10000);
    QCOMPARE(window_->errorReport(), 0ULL);
    QVERIFY(x_->windows(program_->pid(), XDriver::exactTitle(QStringLiteral("Вопрос"))).isEmpty());
}

QTEST_GUILESS_MAIN(TestE2eTyping)
#include "tst_e2e_typing.moc"
