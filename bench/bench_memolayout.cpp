// Wrapping long lines by the advance table beside a plain memchr pass over
// the same bytes (the least any scan of them costs), and the layout's price
// of one key typed into a long line whose rows are known, beside a key in a
// 1 KiB text. Ratios at the end; compare those, not times.

#include "BenchMain.h"
#include "RatioReporter.h"
#include "SampleText.h"

#include "platform/core/memo/MemoBuffer.h"
#include "platform/core/memo/MemoLayout.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr qsizetype MiB = 1024 * 1024;

/** A proportional font's table: 4-12 px, most with a fraction of a pixel, as Qt gives them. */
MemoAdvances proportional()
{
    MemoAdvances advances = MemoAdvances::Fixed(8 * MemoAdvances::Unit);
    QRandomGenerator random(64);
    for (qint32 &advance : advances.advance)
        advance = 4 * MemoAdvances::Unit + qint32(random.bounded(8 * MemoAdvances::Unit));
    return advances;
}

constexpr qint64 Width = 1200 * MemoAdvances::Unit;

qsizetype lineBytes(bool spaces)
{
    return spaces ? 10 * MiB : 1 * MiB;
}

void setBytes(benchmark::State &state, qsizetype bytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

/** Every row of the line, one memoNextBreak after another. */
void BM_Wrap(benchmark::State &state, bool spaces)
{
    const MemoBuffer text(SampleText::make(spaces ? SampleText::OneLine : SampleText::Unbroken, lineBytes(spaces)));
    const MemoAdvances advances = proportional();
    qsizetype rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (qsizetype start = 0; start < text.Size(); ++rows)
            start = memoNextBreak(text, start, text.Size(), Width, advances);
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
    setBytes(state, text.Size());
}

/** The baseline: memchr over the same pieces, for a byte that is not there. */
void BM_Memchr(benchmark::State &state, bool spaces)
{
    const MemoBuffer text(SampleText::make(spaces ? SampleText::OneLine : SampleText::Unbroken, lineBytes(spaces)));
    for (auto _ : state) {
        for (const QByteArrayView piece : text.PiecesOf(0, text.Size())) {
            if (!piece.isEmpty())
                benchmark::DoNotOptimize(std::memchr(piece.data(), '\r', size_t(piece.size())));
        }
    }
    setBytes(state, text.Size());
}

/** Ctrl+End in a fresh layout: the whole line's row starts. */
void BM_RowAtEnd(benchmark::State &state, bool spaces)
{
    const MemoBuffer text(SampleText::make(spaces ? SampleText::OneLine : SampleText::Unbroken, lineBytes(spaces)));
    const MemoAdvances advances = proportional();
    for (auto _ : state) {
        MemoLayout layout(text);
        layout.SetAdvances(advances);
        layout.SetWidth(Width);
        benchmark::DoNotOptimize(layout.RowAt(text.Size()));
    }
    setBytes(state, text.Size());
}

double editPlace(int where)
{
    return where == 0 ? 0.0 : where == 1 ? 0.5 : 1.0;
}

/**
 * One byte typed and taken back at the start, middle or end of the line,
 * with the layout kept up (rows known up to there, anchor on screen).
 */
void BM_KeyWithLayout(benchmark::State &state, bool spaces)
{
    MemoBuffer text(SampleText::make(spaces ? SampleText::OneLine : SampleText::Unbroken, lineBytes(spaces)));
    const qsizetype position = qsizetype(editPlace(int(state.range(0))) * double(text.Size() - 1));
    MemoLayout layout(text);
    layout.SetAdvances(proportional());
    layout.SetWidth(Width);
    layout.SetAnchor(layout.RowAt(position).start);
    for (auto _ : state) {
        text.Insert(position, "x", 1);
        layout.TextChanged(position, 0, 1);
        text.Remove(position, 1);
        layout.TextChanged(position, 1, 0);
    }
}

/** The baseline: the same in the middle of a 1 KiB text of words on one line. */
void BM_KeyShortText(benchmark::State &state)
{
    MemoBuffer text(SampleText::make(SampleText::OneLine, 1024));
    const qsizetype position = text.Size() / 2;
    MemoLayout layout(text);
    layout.SetAdvances(proportional());
    layout.SetWidth(Width);
    for (auto _ : state) {
        text.Insert(position, "x", 1);
        layout.TextChanged(position, 0, 1);
        text.Remove(position, 1);
        layout.TextChanged(position, 1, 0);
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_Wrap, words_10MiB, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Wrap, nospaces_1MiB, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Memchr, words_10MiB, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Memchr, nospaces_1MiB, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RowAtEnd, words_10MiB, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RowAtEnd, nospaces_1MiB, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_KeyWithLayout, words_10MiB, true)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_KeyWithLayout, nospaces_1MiB, false)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_KeyShortText)->Unit(benchmark::kMicrosecond)->UseRealTime();

BenchProgram benchProgram()
{
    BenchProgram program;
    program.summary = [](const RatioReporter &reporter) {
        std::printf("\nWrapping against a plain memchr pass over the same bytes (times, lower is better):\n");
        for (const char *text : {"words_10MiB", "nospaces_1MiB"}) {
            const std::string suffix = std::string("/") + text;
            reporter.PrintRatio("BM_Wrap" + suffix, "BM_Memchr" + suffix);
            reporter.PrintRatio("BM_RowAtEnd" + suffix, "BM_Memchr" + suffix);
        }
        std::printf("\nA key in a long line, its layout kept up, against one in a 1 KiB text (start, middle, end):\n");
        for (const char *text : {"words_10MiB", "nospaces_1MiB"}) {
            for (const char *where : {"0", "1", "2"}) {
                const std::string suffix = std::string("/") + text + "/" + where;
                reporter.PrintRatio("BM_KeyWithLayout" + suffix, "BM_KeyShortText");
            }
        }
    };
    return program;
}
