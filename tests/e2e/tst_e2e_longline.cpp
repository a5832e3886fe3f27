// A document of one 2 MiB line without a space, opened through the real
// open dialog: the program goes on answering, a menu opens and a key types,
// where a text area that breaks such a line quadratically freezes for
// minutes.

#include "support/E2eFixture.h"

#include <QtTest>

namespace {

// Generous for a slow machine; a frozen program misses it by minutes.
constexpr int AnswerMs = 20000;

/** Letters only, no space nor break for a wrap to rest on. */
QByteArray unbrokenLine(qsizetype bytes)
{
    QByteArray line(bytes, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes; ++i)
        line[i] = char('a' + i % 26);
    return line;
}

} // namespace

class TestE2eLongLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(e2e_.startServer(), qPrintable(e2e_.failure())); }
    void init();
    void cleanup() { e2e_.finish(); }

    void unbrokenLineKeepsTheProgramAnswering();

private:
    E2eFixture e2e_;
};

void TestE2eLongLine::init()
{
    QVERIFY(e2e_.prepareProgram());
    QVERIFY2(e2e_.startProgram(), qPrintable(e2e_.failure()));
}

void TestE2eLongLine::unbrokenLineKeepsTheProgramAnswering()
{
    const XDriver &x = e2e_.x();
    MainWindowDriver &window = e2e_.window();
    const QString folder = e2e_.program().documentsFolder();
    const QString input = folder + QStringLiteral("/unbroken.txt");
    const QString output = folder + QStringLiteral("/typed.txt");
    const QByteArray content = unbrokenLine(qsizetype(2) << 20);
    QVERIFY(E2eFixture::writeBytes(input, content));

    QVERIFY2(window.chooseFromFileMenu(MainWindowDriver::Open), qPrintable(window.failure()));
    QVERIFY2(window.answerFileDialog(MainWindowDriver::openDialogTitle(), input), qPrintable(window.failure()));

    // The keys wait in the queue while the program is busy; the menu after
    // them opens only once they are handled.
    QVERIFY(x.focus(window.mainWindow()));
    QVERIFY(x.key({QStringLiteral("ctrl+End")}));
    QVERIFY(x.type(QStringLiteral("z")));
    QVERIFY2(window.chooseFromFileMenu(MainWindowDriver::SaveAs, AnswerMs), qPrintable(window.failure()));
    QVERIFY2(window.answerFileDialog(MainWindowDriver::saveDialogTitle(), output), qPrintable(window.failure()));
    QTRY_COMPARE_WITH_TIMEOUT(E2eFixture::readBytes(output), content + 'z', AnswerMs);
    QCOMPARE(window.errorReport(), 0ULL);
}

QTEST_GUILESS_MAIN(TestE2eLongLine)
#include "tst_e2e_longline.moc"
