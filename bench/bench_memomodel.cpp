// The text area's model without a window: one key typed in the middle of a
// 64 MiB text beside one key in a 1 KiB text (the gap buffer's promise: a
// key costs the same wherever and however large the text, once the gap is
// there); the first key after a jump across the whole text, which moves the
// gap once; and a loaded text taken over and handed back for a save, beside
// the plain copy of it that the model avoids.

#include "BenchMain.h"
#include "RatioReporter.h"
#include "SampleText.h"

#include "platform/core/memo/MemoModel.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void typeOneKey(benchmark::State &state)
{
    MemoModel model;
    model.ReplaceAll(SampleText::make(SampleText::Lines, state.range(0)));
    model.SetCaret(model.Size() / 2);
    int typed = 0;
    for (auto _ : state) {
        model.Insert("a", MemoModel::EditKind::Typing);
        // Keep the text's size steady: a run of keys and Backspaces.
        if (++typed % 64 == 0) {
            for (int i = 0; i < 64; ++i)
                model.DeleteBackward();
        }
    }
}

void firstKeyAfterAJump(benchmark::State &state)
{
    MemoModel model;
    model.ReplaceAll(SampleText::make(SampleText::Lines, state.range(0)));
    bool atStart = true;
    for (auto _ : state) {
        model.SetCaret(atStart ? 70 : model.Size() - 70);
        atStart = !atStart;
        model.Insert("a", MemoModel::EditKind::Typing);
    }
}

/** Loaded, shown, maybe one key typed at the start, saved: no copy of the text but a move of the gap. */
void takeOverAndHandBack(benchmark::State &state, bool typeAtStart)
{
    const QByteArray text = SampleText::make(SampleText::Lines, state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QByteArray loaded(text.constData(), text.size());
        state.ResumeTiming();
        MemoModel model;
        model.ReplaceAll(std::move(loaded));
        if (typeAtStart)
            model.Insert("a", MemoModel::EditKind::Typing);
        const QByteArray saved = model.Text();
        benchmark::DoNotOptimize(saved.constData());
    }
}

// The baseline of takeOverAndHandBack: one plain copy of the text.
void plainCopy(benchmark::State &state)
{
    const QByteArray text = SampleText::make(SampleText::Lines, state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QByteArray loaded(text.constData(), text.size());
        state.ResumeTiming();
        QByteArray copy(loaded.size(), Qt::Uninitialized);
        std::memcpy(copy.data(), loaded.constData(), size_t(loaded.size()));
        benchmark::DoNotOptimize(copy.constData());
    }
}

} // namespace

BENCHMARK(typeOneKey)->Arg(1 << 10)->Arg(64 << 20)->UseRealTime();
BENCHMARK(firstKeyAfterAJump)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(takeOverAndHandBack, untouched, false)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(takeOverAndHandBack, keyAtStart, true)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(plainCopy)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

BenchProgram benchProgram()
{
    BenchProgram program;
    program.summary = [](const RatioReporter &reporter) {
        std::printf("\nOurs against a baseline (times, lower is better):\n");
        reporter.PrintRatio("typeOneKey/67108864", "typeOneKey/1024");
        reporter.PrintRatio("firstKeyAfterAJump/67108864", "plainCopy/67108864");
        reporter.PrintRatio("takeOverAndHandBack/untouched/67108864", "plainCopy/67108864");
        reporter.PrintRatio("takeOverAndHandBack/keyAtStart/67108864", "plainCopy/67108864");
    };
    return program;
}
