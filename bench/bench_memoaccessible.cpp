// What a listening screen reader costs the text area: 64 MiB set into a
// shown TMemo with accessibility on beside the same with it off (the
// change is told without its text, so the ratio should stay near 1), and
// the line at the caret read by range at the end of 64 MiB beside the same
// in 1 KiB (near 1: nothing but the line is converted).

#include "BenchMain.h"
#include "RatioReporter.h"
#include "SampleText.h"

#include "platform/widgets/Memo.h"
#include "platform/widgets/MemoAccessible.h"

#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>

// Switching accessibility on as a screen reader would has no public API.
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void swallow(QAccessibleEvent *event)
{
    benchmark::DoNotOptimize(event->type());
}

void setAccessibilityActive(bool active)
{
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(active);
}

void BM_Load(benchmark::State &state)
{
    const bool active = state.range(0) != 0;
    const QByteArray text = SampleText::make(SampleText::Lines, qsizetype(state.range(1)) << 20);
    setAccessibilityActive(active);
    for (auto _ : state) {
        TMemo memo;
        memo.resize(900, 500);
        memo.show();
        memo.Lines.SetText(text);
        benchmark::DoNotOptimize(memo.Model().Size());
    }
    setAccessibilityActive(false);
}

void BM_LineAtCaret(benchmark::State &state)
{
    TMemo memo;
    memo.resize(900, 500);
    memo.show();
    memo.Lines.SetText(SampleText::make(SampleText::Lines, state.range(0)));
    memo.SetSelection(int(memo.Model().Size()) - 3, 0);
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(&memo)->textInterface();
    for (auto _ : state) {
        int start = 0;
        int end = 0;
        benchmark::DoNotOptimize(text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end));
    }
}

BENCHMARK(BM_Load)->ArgNames({"active", "MiB"})->Args({0, 64})->Args({1, 64})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineAtCaret)->Arg(1024)->Arg(qint64(64) << 20)->Unit(benchmark::kMicrosecond);

} // namespace

BenchProgram benchProgram()
{
    BenchProgram program;
    program.application = true;
    program.setUp = [] {
        installMemoAccessibility();
        QAccessible::installUpdateHandler(swallow);
    };
    program.summary = [](const RatioReporter &reporter) {
        std::printf("\nThis run (accessibility on / off, 64 MiB beside 1 KiB):\n");
        reporter.PrintRatio("BM_Load/active:1/MiB:64", "BM_Load/active:0/MiB:64");
        reporter.PrintRatio("BM_LineAtCaret/67108864", "BM_LineAtCaret/1024");
    };
    return program;
}
