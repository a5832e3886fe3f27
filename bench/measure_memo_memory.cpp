// Peak memory of a document in the text area, to size MemoModel::Capacity.
// Run one size per process, so that each peak is its own:
//
//     for n in 64 256 1024; do build/bench/measure_memo_memory $n; done
//     build/bench/measure_memo_memory 64 lf      # LF breaks, made CR LF on load
//     build/bench/measure_memo_memory 64 breaks  # nothing but line breaks
//     build/bench/measure_memo_memory 64 line    # one line of words
//     build/bench/measure_memo_memory 64 lines document  # in a document window, its changes kept for recovery
//
// It writes a text of N MiB (as the text area holds it, with CR LF) to a
// temporary file, then goes the way a document goes in the program: loaded
// into a shown TMemo of 900 x 500 and painted, edited (keys typed in the
// middle, at the end of the text and at the start, a Return, an undo), and
// saved. It prints the resident-memory peak (VmHWM) after each stage, in
// bytes per byte of text above the peak at start-up, and the times taken.

#include "ProcessFigures.h"
#include "ProgramWindows.h"
#include "SampleText.h"

#include "ChildUnit/ChildUnit.h"
#include "MainUnit/MainUnit.h"
#include "app/Program.h"
#include "platform/core/errors/Exceptions.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/RecoveryService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

/** The resident-memory peak of this process so far (VmHWM). */
double peakResidentMiB()
{
    return procFigure(QStringLiteral("/proc/self/status"), "VmHWM:") / 1024.0;
}

void key(QWidget &widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
         const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(&widget, &release);
    QCoreApplication::processEvents();
}

void typeWord(QWidget &widget)
{
    for (const QChar letter : QStringLiteral("слово "))
        key(widget, letter.toUpper().unicode(), Qt::NoModifier, QString(letter));
}

/** The sample file whose text, once its breaks are CR LF, has about bytes bytes. */
bool writeSample(const QString &fileName, const char *shape, qsizetype bytes)
{
    if (std::strcmp(shape, "lf") == 0) // 69 bytes and LF become 70 with CR LF
        return SampleText(SampleText::Lines, 69, QByteArrayLiteral("\n")).writeFile(fileName, bytes / 70 * 69);
    if (std::strcmp(shape, "breaks") == 0)
        return SampleText(SampleText::Lines, 1, QByteArrayLiteral("\n")).writeFile(fileName, bytes / 2);
    if (std::strcmp(shape, "line") == 0)
        return SampleText(SampleText::OneLine).writeFile(fileName, bytes);
    if (std::strcmp(shape, "unbroken") == 0)
        return SampleText(SampleText::Unbroken).writeFile(fileName, bytes);
    return SampleText(SampleText::Lines).writeFile(fileName, bytes);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qsizetype mebibytes = argc > 1 ? std::atoll(argv[1]) : 64;
    const char *shape = argc > 2 ? argv[2] : "lines";
    // "document": the program's own windows, so the recovery records of the changes count too.
    const bool document = argc > 3 && std::strcmp(argv[3], "document") == 0;

    QTemporaryDir folder;
    qputenv("XDG_STATE_HOME", QFile::encodeName(folder.filePath(QStringLiteral("state"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
    const QString fileName = folder.filePath(QStringLiteral("sample.txt"));
    const QString savedName = folder.filePath(QStringLiteral("saved.txt"));
    if (!folder.isValid() || !writeSample(fileName, shape, mebibytes << 20)) {
        std::fprintf(stderr, "cannot write the sample file\n");
        return 1;
    }

    TMemo bare;
    TMemo *shown = &bare;
    if (document) {
        if (!ProgramWindows::Start())
            return 1;
    } else {
        bare.resize(900, 500);
        bare.show();
        bare.activateWindow();
        bare.setFocus();
        if (!QTest::qWaitForWindowExposed(&bare))
            return 1;
    }
    QCoreApplication::processEvents();
    const double atStart = peakResidentMiB();

    QElapsedTimer timer;
    timer.start();
    try {
        if (document) {
            MainForm->OpenDocument(fileName);
            shown = ChildForm->Memo1;
            QCoreApplication::processEvents();
        } else {
            bare.Lines.LoadFromFile(fileName);
        }
    } catch (const Exception &e) {
        std::printf("%lld MiB %s: %s\n", static_cast<long long>(mebibytes), shape, e.what());
        return 1;
    }
    TMemo &memo = *shown;
    memo.repaint();
    const double loadSeconds = timer.elapsed() / 1000.0;
    const double afterLoad = peakResidentMiB();
    const qsizetype size = memo.Model().Size(); // not Text(): a copy would add to the peak

    timer.restart();
    memo.SetSelection(int(size / 2), 0);
    typeWord(memo);
    key(memo, Qt::Key_Return);
    key(memo, Qt::Key_End, Qt::ControlModifier);
    typeWord(memo);
    key(memo, Qt::Key_Home, Qt::ControlModifier);
    typeWord(memo);
    key(memo, Qt::Key_Z, Qt::ControlModifier);
    memo.repaint();
    // The records on disk, the file's text copied into them.
    if (RecoveryService *service = RecoveryService::Running())
        service->Flush();
    const double editSeconds = timer.elapsed() / 1000.0;
    const double afterEdit = peakResidentMiB();

    timer.restart();
    memo.Lines.SaveToFile(savedName);
    const double saveSeconds = timer.elapsed() / 1000.0;
    const double afterSave = peakResidentMiB();
    const bool savedWhole = QFileInfo(savedName).size() == memo.Model().Size();

    const double text = double(size) / (1 << 20);
    std::printf("%.0f MiB of text (%s%s), peak above the %.0f MiB at start, in bytes per byte:\n"
                "  loaded and shown %.2f (%.0f MiB), edited %.2f (%.0f MiB), saved %.2f (%.0f MiB)\n"
                "  load %.2f s, edits %.2f s, save %.2f s%s\n",
                text, shape, document ? ", in a document window with recovery records" : "", atStart, (afterLoad - atStart) / text, afterLoad, (afterEdit - atStart) / text,
                afterEdit, (afterSave - atStart) / text, afterSave, loadSeconds, editSeconds, saveSeconds,
                savedWhole ? "" : " (the file saved is not the whole text!)");
    if (document)
        Program::DestroyForms();
    return savedWhole ? 0 : 1;
}
