// What watching the documents' files costs the user-interface thread: a
// switch between document windows with 40 watched documents beside the
// same 40 unwatched, opening 64 MiB with the watch on beside it off, and a
// save of 64 MiB with the watch on (its check, the write in a child process,
// one digest for the watch and the records) beside it off (the write on the
// user-interface thread, the records' own digest).
// The watch's own work runs on threads of its own; a switch waits here
// until the comparison it started has come back, so its whole round trip
// is in the time.

#include "BenchMain.h"
#include "RatioReporter.h"
#include "SampleText.h"

#include "ChildUnit/ChildUnit.h"
#include "ChildUnit/DocumentRecorder.h"
#include "ChildUnit/DocumentWatch.h"
#include "MainUnit/MainUnit.h"
#include "app/Program.h"
#include "platform/widgets/Memo.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int documents = 40;

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString sampleFile(const QString &name, qsizetype bytes)
{
    const QString path = folder().filePath(name);
    if (!QFileInfo::exists(path)) {
        SampleText text(SampleText::Lines);
        if (!text.writeFile(path, bytes))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    }
    return path;
}

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void waitIdle(TChildForm *document)
{
    while (!document->Watch->Idle())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

/** The main window with its start-up document, as main() makes it. */
struct RunningProgram
{
    explicit RunningProgram(bool watched)
    {
        DocumentWatch::SetEnabled(watched);
        Program::Initialize();
        Program::CreateForms();
        MainForm->show();
        if (!QTest::qWaitForWindowActive(MainForm))
            std::fprintf(stderr, "the main window did not become active\n");
    }
    ~RunningProgram()
    {
        settle();
        Program::DestroyForms();
        settle();
        DocumentWatch::SetEnabled(true);
    }
};

void BM_WindowSwitch(benchmark::State &state)
{
    const bool watched = state.range(0) != 0;
    RunningProgram program(watched);
    std::vector<TChildForm *> windows;
    for (int i = 0; i < documents; ++i) {
        MainForm->OpenDocument(sampleFile(QStringLiteral("document-%1.txt").arg(i), 8 << 10));
        windows.push_back(ChildForm);
    }
    for (TChildForm *window : windows)
        waitIdle(window);
    settle();

    size_t next = 0;
    for (auto _ : state) {
        TChildForm *window = windows[next++ % windows.size()];
        MainForm->BringToFront(window);
        QCoreApplication::processEvents();
        waitIdle(window);
    }
}

void BM_Open64MiB(benchmark::State &state)
{
    const bool watched = state.range(0) != 0;
    const QString file = sampleFile(QStringLiteral("large.txt"), qsizetype(64) << 20);
    RunningProgram program(watched);
    for (auto _ : state) {
        MainForm->OpenDocument(file);
        TChildForm *window = ChildForm;
        // Shown: the first paint of the new window is part of the open.
        QCoreApplication::processEvents();
        state.PauseTiming();
        waitIdle(window);
        window->Close();
        settle();
        state.ResumeTiming();
    }
}

void BM_Save64MiB(benchmark::State &state)
{
    const bool watched = state.range(0) != 0;
    const QString file = sampleFile(QStringLiteral("saved.txt"), qsizetype(64) << 20);
    RunningProgram program(watched);
    MainForm->OpenDocument(file);
    TChildForm *window = ChildForm;
    waitIdle(window);
    for (auto _ : state) {
        state.PauseTiming();
        // A change first, as before every real save; its records' first copy is left to finish.
        QTest::keyClick(window->Memo1, Qt::Key_X);
        settle();
        waitIdle(window);
        state.ResumeTiming();
        // What Save does with the document's own file: the write, then the text counts as the file's.
        window->Watch->SaveToFile(file);
        window->Recorder->Unchanged(file);
    }
}

} // namespace

BENCHMARK(BM_WindowSwitch)->ArgName("watched")->Arg(0)->Arg(1)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Open64MiB)->ArgName("watched")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK(BM_Save64MiB)->ArgName("watched")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(12);

BenchProgram benchProgram()
{
    BenchProgram program;
    program.application = true;
    program.summary = [](const RatioReporter &reporter) {
        std::printf("\nRatios, the watch against none (targets: switch 1.1, open 1.05):\n");
        reporter.PrintRatio("BM_WindowSwitch/watched:1", "BM_WindowSwitch/watched:0");
        reporter.PrintRatio("BM_Open64MiB/watched:1", "BM_Open64MiB/watched:0");
        reporter.PrintRatio("BM_Save64MiB/watched:1", "BM_Save64MiB/watched:0");
    };
    return program;
}
