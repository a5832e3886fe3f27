// Opening a file through the real open dialog and saving it under a new
// name through the real save dialog: the bytes written are what the
// text-file format promises for the bytes read.

#include "support/E2eFixture.h"

#include <QtTest>

namespace {

/** Every byte from 1 to 255 once, CR and LF among them where they fall. */
QByteArray everyByte()
{
    QByteArray bytes;
    for (int value = 1; value <= 255; ++value)
        bytes += char(value);
    return bytes;
}

} // namespace

class TestE2eTextFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(e2e_.startServer(), qPrintable(e2e_.failure())); }
    void init();
    void cleanup() { e2e_.finish(); }

    void openedFileIsSavedAsTheFormatPromises_data();
    void openedFileIsSavedAsTheFormatPromises();

private:
    E2eFixture e2e_;
};

void TestE2eTextFile::init()
{
    QVERIFY(e2e_.prepareProgram());
    QVERIFY2(e2e_.startProgram(), qPrintable(e2e_.failure()));
}

void TestE2eTextFile::openedFileIsSavedAsTheFormatPromises_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("saved");

    // In every-byte order LF (0x0A) stands alone and CR (0x0D) before 0x0E.
    QByteArray expected;
    for (int value = 1; value <= 255; ++value) {
        if (value == '\n' || value == '\r')
            expected += "\r\n";
        else
            expected += char(value);
    }
    QTest::newRow("every byte, lone LF and lone CR")
        << everyByte() << expected;
    QTest::newRow("CR LF, CR, LF, LF CR, CR CR LF")
        << QByteArray("a\r\nb\rc\nd\n\re\r\r\nf") + everyByte()
        << QByteArray("a\r\nb\r\nc\r\nd\r\n\r\ne\r\n\r\nf") + expected;
    QTest::newRow("a final CR LF stays one")
        << QByteArray("last\r\n") << QByteArray("last\r\n");
    QTest::newRow("cut at the first NUL")
        << QByteArray("before\nNUL") + '\0' + QByteArray("after\r\n") << QByteArray("before\r\nNUL");
}

void TestE2eTextFile::openedFileIsSavedAsTheFormatPromises()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, saved);
    MainWindowDriver &window = e2e_.window();

    const QString folder = e2e_.program().documentsFolder();
    const QString input = folder + QStringLiteral("/input.dat");
    const QString output = folder + QStringLiteral("/saved copy.txt");
    QVERIFY(E2eFixture::writeBytes(input, content));

    QVERIFY2(window.chooseFromFileMenu(MainWindowDriver::Open), qPrintable(window.failure()));
    QVERIFY2(window.answerFileDialog(MainWindowDriver::openDialogTitle(), input), qPrintable(window.failure()));
    QCOMPARE(window.errorReport(), 0ULL);
    // A text cut short is said so in the window's bar, which takes nothing
    // from the menus; a new name loses nothing.
    QVERIFY2(window.chooseFromFileMenu(MainWindowDriver::SaveAs), qPrintable(window.failure()));
    QVERIFY2(window.answerFileDialog(MainWindowDriver::saveDialogTitle(), output), qPrintable(window.failure()));

    QTRY_COMPARE_WITH_TIMEOUT(E2eFixture::readBytes(output), saved, 10000);
    QCOMPARE(E2eFixture::readBytes(input), content);
    QCOMPARE(window.errorReport(), 0ULL);
}

QTEST_GUILESS_MAIN(TestE2eTextFile)
#include "tst_e2e_textfile.moc"
