// The main window's bounds in "options.ini": read at start-up, written at the close.

#include "MainUnit/MainUnit.h"
#include "platform/core/settings/SettingsLocation.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Memo.h"
#include "support/MessageBoxAnswerer.h"
#include "support/ProgramFixture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace {

// The test program's own settings folder, never the user's: the tests delete it.
QString settingsFolder()
{
    return TestEnvironment::settingsFolder();
}

QString settingsPath()
{
    return settingsFolder() + QStringLiteral("/options.ini");
}

// init() has removed the folder, so it is made again here. A failed check returns from this helper
// only: the test is marked as failed but its caller runs on.
void writeSettings(const QByteArray &bytes)
{
    QDir().mkpath(settingsFolder());
    QFile file(settingsPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A missing or unreadable file gives an empty array, the same as an empty file.
QByteArray readSettings()
{
    QFile file(settingsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The order of the arguments is that of the file, not that of QRect: QRect(40, 50, 700, 400) is
// boundsFile(50, 40, 400, 700).
QByteArray boundsFile(int top, int left, int height, int width)
{
    return QStringLiteral("[MainForm]\r\nMainFormTop=%1\r\nMainFormLeft=%2\r\nMainFormHeight=%3\r\nMainFormWidth=%4\r\n")
        .arg(top)
        .arg(left)
        .arg(height)
        .arg(width)
        .toLatin1();
}

} // namespace

// Each test begins without a settings folder. Most plant a file, start the program, compare the
// frame, close the main window and compare the file byte for byte.
class TestWindowSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void withoutAFileTheDesignedBoundsAreWritten();
    void storedBoundsAreApplied_data();
    void storedBoundsAreApplied();
    void boundsAreHeldToTheDesktop_data();
    void boundsAreHeldToTheDesktop();
    void movedWindowStoresItsNewBounds();
    void otherSectionsSurviveTheWrite();
    void largeFileIsReadAndRewritten();
    void refusedCloseLeavesTheFileUntouched();
    void unwritableFileKeepsTheProgramOpen();
    void maximizedWindowStoresItsMaximizedRectangle();
};

void TestWindowSettings::init()
{
    // Guards the deletion below: if the program used any other folder, the comparison would return
    // from init() before anything is removed.
    QCOMPARE(SettingsLocation::folder(), settingsFolder());
    QDir(settingsFolder()).removeRecursively();
}

void TestWindowSettings::cleanup()
{
    // The program is stopped before its folder is deleted, so the next test starts with neither a
    // running window nor an old file.
    ProgramFixture::stop();
    QDir(settingsFolder()).removeRecursively();
}

void TestWindowSettings::withoutAFileTheDesignedBoundsAreWritten()
{
    QVERIFY(ProgramFixture::start());
    QCOMPARE(MainForm->frameGeometry(), QRect(110, 121, 890, 580));
    MainForm->close();
    QVERIFY(Application.Terminated);
    QCOMPARE(readSettings(), boundsFile(121, 110, 580, 890));
}

void TestWindowSettings::storedBoundsAreApplied_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QRect>("bounds");

    // Each key stands alone: the three that are missing keep their designed values.
    QTest::newRow("only the width") << QByteArray("[MainForm]\r\nMainFormWidth=600\r\n") << QRect(110, 121, 600, 580);
    QTest::newRow("all four") << boundsFile(50, 40, 400, 700) << QRect(40, 50, 700, 400);
    // Both spellings of hexadecimal are read: $20 is 32 for the top and 0x30 is 48 for the left.
    // Neither the section nor the keys depend on case.
    QTest::newRow("names in another case, LF lines, hex")
        << QByteArray("[mainform]\nmainformtop=$20\nMAINFORMLEFT=0x30\n") << QRect(0x30, 0x20, 890, 580);
    // A value that is not wholly a number counts as absent: "12px" gives the designed top 121 and
    // not 12, and an empty width gives 890 and not 0.
    QTest::newRow("values that do not convert") << QByteArray("[MainForm]\r\nMainFormTop=12px\r\nMainFormWidth=\r\n")
                                                << QRect(110, 121, 890, 580);
    QTest::newRow("partly off the screen, as stored") << boundsFile(500, 700, 300, 500) << QRect(700, 500, 500, 300);
    QTest::newRow("another section only") << QByteArray("[Other]\r\nMainFormWidth=600\r\n") << QRect(110, 121, 890, 580);
    // The length is passed because the data holds zero bytes, at which a plain C string would end.
    // The literal is split since the F of "Form" is a hex digit and would be read into the escape
    // before it.
    QTest::newRow("binary garbage") << QByteArray("\x00\xff[Main\x00" "Form]\r\n\x01=\x02", 18) << QRect(110, 121, 890, 580);
}

void TestWindowSettings::storedBoundsAreApplied()
{
    QFETCH(QByteArray, file);
    QFETCH(QRect, bounds);

    writeSettings(file);
    QVERIFY(ProgramFixture::start());
    QCOMPARE(MainForm->frameGeometry(), bounds);
    // Starting up only reads: the file keeps its exact bytes until the window is closed.
    QCOMPARE(readSettings(), file);
}

void TestWindowSettings::boundsAreHeldToTheDesktop_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QRect>("bounds");

    // All screens together; the offscreen platform has one.
    QRect desktop;
    // Uniting with a null rectangle gives the other one, so the first screen needs no special
    // case.
    for (const QScreen *screen : QGuiApplication::screens())
        desktop |= screen->geometry();
    const int w = desktop.width();
    const int h = desktop.height();
    // One past the last pixel, unlike QRect::right(): for a desktop 800 wide at 0 this is 800,
    // where right() gives 799.
    const int right = desktop.left() + w;
    const int bottom = desktop.top() + h;
    const QRect designed(110, 121, 890, 580);

    QTest::newRow("70000 by 70000") << boundsFile(121, 110, 70000, 70000) << QRect(110, 121, w, h);
    QTest::newRow("2147483647 by 2147483647") << boundsFile(121, 110, 2147483647, 2147483647)
                                              << QRect(110, 121, w, h);
    // One pixel too many is enough to be cut, and the width, which fits, is left alone. The row
    // below shows that the exact desktop size passes unchanged.
    QTest::newRow("only the height too large") << boundsFile(20, 30, h + 1, 400) << QRect(30, 20, 400, h);
    QTest::newRow("exactly the desktop") << boundsFile(desktop.top(), desktop.left(), h, w) << desktop;
    QTest::newRow("title bar above every screen") << boundsFile(desktop.top() - 5000, 40, 300, 400) << designed;
    QTest::newRow("left of every screen") << boundsFile(50, desktop.left() - 5000, 300, 400) << designed;
    QTest::newRow("on a monitor no longer there") << boundsFile(50, right + 100, 300, 400) << designed;
    QTest::newRow("below every screen") << boundsFile(bottom + 10, 40, 300, 400) << designed;
    // The lost position decides: the window gets the designed size as well, not the size cut to
    // the desktop.
    QTest::newRow("huge and lost at once") << boundsFile(-70000, -70000, 70000, 70000) << designed;
    // Five by five pixels of the title bar's corner are enough to keep the stored bounds, while
    // ten rows below the edge, as above, are not.
    QTest::newRow("title bar's corner still on the screen, as stored")
        << boundsFile(bottom - 5, right - 5, 300, 400) << QRect(right - 5, bottom - 5, 400, 300);
    QTest::newRow("mostly right of the screen, as stored")
        << boundsFile(50, right - 40, 300, 400) << QRect(right - 40, 50, 400, 300);
}

// Sizes beyond the desktop are cut to it, a window whose title bar would be
// on no screen comes back at the designed bounds, and what it got is stored.
void TestWindowSettings::boundsAreHeldToTheDesktop()
{
    QFETCH(QByteArray, file);
    QFETCH(QRect, bounds);

    writeSettings(file);
    QVERIFY(ProgramFixture::start());
    QCOMPARE(MainForm->frameGeometry(), bounds);
    MainForm->close();
    QVERIFY(Application.Terminated);
    QCOMPARE(readSettings(), boundsFile(bounds.top(), bounds.left(), bounds.height(), bounds.width()));
}

void TestWindowSettings::movedWindowStoresItsNewBounds()
{
    QVERIFY(ProgramFixture::start());
    MainForm->SetLeft(200);
    MainForm->SetTop(150);
    MainForm->SetWidth(640);
    MainForm->SetHeight(480);
    // The window may take its new bounds with later events, so this waits for them. Closing
    // earlier could store the old ones.
    QTRY_COMPARE(MainForm->frameGeometry(), QRect(200, 150, 640, 480));
    MainForm->close();
    QCOMPARE(readSettings(), boundsFile(150, 200, 480, 640));
}

void TestWindowSettings::otherSectionsSurviveTheWrite()
{
    // The section stands between two others, has one of the four keys and one foreign key, and a
    // comment opens the file, so each kind of line that must survive is present.
    const QByteArray before("; kept\r\n[Recent]\r\nFile1=C:\\a.txt\r\n[MainForm]\r\nMainFormLeft=7\r\nExtra=1\r\n[Last]\r\nx=y\r\n");
    writeSettings(before);
    QVERIFY(ProgramFixture::start());
    QCOMPARE(MainForm->Left(), 7);
    MainForm->close();
    // The key that exists is kept in its line. The three missing ones are added at the end of
    // their own section, after Extra and before [Last], and not at the end of the file.
    QCOMPARE(readSettings(),
             QByteArray("; kept\r\n[Recent]\r\nFile1=C:\\a.txt\r\n[MainForm]\r\nMainFormLeft=7\r\nExtra=1\r\n"
                        "MainFormTop=121\r\nMainFormHeight=580\r\nMainFormWidth=890\r\n[Last]\r\nx=y\r\n"));
}

void TestWindowSettings::largeFileIsReadAndRewritten()
{
    // Some 1.1 MB of keys that another program keeps in the same file.
    QByteArray others("[Other]\r\n");
    // The size decides when to stop, not the number of keys. The first line, Key0, has 47 bytes: 5
    // for the name and "=", 40 for the value, 2 for the line end.
    for (int key = 0; others.size() < 1100 * 1000; ++key)
        others += "Key" + QByteArray::number(key) + '=' + QByteArray(40, 'v') + "\r\n";
    writeSettings(others + boundsFile(50, 40, 400, 700));
    QVERIFY(ProgramFixture::start());
    QCOMPARE(MainForm->frameGeometry(), QRect(40, 50, 700, 400));

    // Moved so that the file really has to change: only the left value differs afterwards, 60 for
    // 40, behind all the other keys.
    MainForm->SetLeft(60);
    QTRY_COMPARE(MainForm->Left(), 60);
    // No box is expected. The answer is there so that an error report would be clicked away and
    // counted below, instead of holding up the test.
    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Ok)});
    MainForm->close();
    QCOMPARE(boxes.seen().size(), 0);
    QVERIFY(Application.Terminated);
    QCOMPARE(readSettings(), others + boundsFile(50, 60, 400, 700));
}

void TestWindowSettings::refusedCloseLeavesTheFileUntouched()
{
    const QByteArray before = boundsFile(10, 20, 300, 400);
    writeSettings(before);
    QVERIFY(ProgramFixture::start());
    // With the window moved, a write would show in the file. The typed letter makes the document
    // changed, so that closing asks a question that can be cancelled.
    MainForm->SetLeft(300);
    QTest::keyClicks(ChildForm->Memo1, QStringLiteral("x"));
    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Cancel)});
    MainForm->close();
    QCOMPARE(boxes.seen().size(), 1);
    QVERIFY(!Application.Terminated);
    QCOMPARE(readSettings(), before);
}

void TestWindowSettings::unwritableFileKeepsTheProgramOpen()
{
    // A folder in the file's place cannot be written, not even by root.
    QVERIFY(QDir().mkpath(settingsPath()));
    QVERIFY(ProgramFixture::start());
    QCOMPARE(MainForm->frameGeometry(), QRect(110, 121, 890, 580));
    QTest::keyClicks(ChildForm->Memo1, QStringLiteral("x"));

    // The second round shows that a failed close leaves nothing half done: the same question and
    // the same report come again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The answers are used in order: No to the question about saving, then Ok to the report of
        // the failed write.
        MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::No), MessageBoxAnswerer::click(QMessageBox::Ok)});
        MainForm->close();
        QCOMPARE(boxes.seen().size(), 2);
        QCOMPARE(boxes.seen().at(0).text, QStringLiteral("Вы желаете сохранить изменения?"));
        const MessageBoxAnswerer::Seen &report = boxes.seen().at(1);
        QCOMPARE(report.objectName, QStringLiteral("ErrorReport"));
        QCOMPARE(report.text, QStringLiteral("Unable to write to options.ini."));
        QCOMPARE(report.title, QStringLiteral("QUILLORA"));
        QCOMPARE(report.icon, QMessageBox::Critical);
        QCOMPARE(report.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
        // The write fails after the user has already given up the changes, yet the document must
        // still be there with its text.
        QVERIFY(!Application.Terminated);
        QVERIFY(MainForm->isVisible());
        QCOMPARE(MainForm->MDIChildCount(), 1);
        QCOMPARE(ChildForm->Memo1->Lines.Text(), QByteArray("x"));
    }
}

void TestWindowSettings::maximizedWindowStoresItsMaximizedRectangle()
{
    QVERIFY(ProgramFixture::start());
    MainForm->showMaximized();
    QTRY_VERIFY(MainForm->isMaximized());
    const QRect screen = MainForm->screen()->availableGeometry();
    QTRY_COMPARE(MainForm->frameGeometry().size(), screen.size());
    // Taken while the window is open, as the rectangle that both the file and the next start are
    // compared with.
    const QRect maximized = MainForm->frameGeometry();
    MainForm->close();
    QCOMPARE(readSettings(), boundsFile(maximized.top(), maximized.left(), maximized.height(), maximized.width()));

    // A restart within the test: cleanup() has not run, so the file written by the close is still
    // there to be read.
    ProgramFixture::stop();
    QVERIFY(ProgramFixture::start());
    // The file holds four numbers and no window state, so the program comes back as a normal
    // window that merely has the maximised size.
    QVERIFY(!MainForm->isMaximized());
    QCOMPARE(MainForm->frameGeometry(), maximized);
}

QTEST_MAIN(TestWindowSettings)
#include "tst_windowsettings.moc"
