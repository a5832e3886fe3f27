// Loading and saving documents of 1, 16 and 64 MiB beside a plain POSIX
// read or write of the same bytes. The summary at the end gives ours
// against the plain one as ratios, which mean more than the absolute times
// on a shared machine.
//
// Load = TextFile::load + CodePage::decode (what opening a document costs
// before the text area takes the text); Save = CodePage::encode +
// TextFile::save (the atomic write, fsync included). The save is set beside
// a plain write both without and with an fsync, since the atomic write's
// fsync is most of its price on a real disk. The load is also set beside a
// plain read widened to QString by QString::fromLatin1: most of a load's
// price is making the UTF-16 text, twice the size of the file.
//
// LoadText = TextFile::load alone, of 64 MiB (and 1 GiB with
// QUILLORA_BENCH_BIG=1, under flock /tmp/quillora-big.lock: it needs about
// 5 GiB of disk and 3 GiB of memory) beside a plain read; LoadTextCounted
// the same with the line breaks counted for the line index, as the text
// area's Open loads, beside LoadText.

#include "BenchMain.h"
#include "RatioReporter.h"
#include "SampleText.h"

#include "platform/core/text/CodePage.h"
#include "platform/core/memo/MemoModel.h"
#include "platform/core/files/TextFile.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <string>
#include <tuple>

namespace {

const int sizesInMiB[] = {1, 16, 64};

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

/** The sample file of a size, line-break style and line length, written once. */
QString sampleFile(int mebibytes, bool crlf, int lineBytes = 70)
{
    static std::map<std::tuple<int, bool, int>, QString> made;
    QString &name = made[{mebibytes, crlf, lineBytes}];
    if (name.isEmpty()) {
        name = folder().filePath(QStringLiteral("sample-%1-%2-%3.txt")
                                     .arg(mebibytes)
                                     .arg(crlf ? QStringLiteral("crlf") : QStringLiteral("lf"))
                                     .arg(lineBytes));
        SampleText text(SampleText::Lines, lineBytes, crlf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n"));
        // LF lines grow by a byte each: at the capacity, the file leaves them the room.
        qsizetype bytes = qsizetype(mebibytes) << 20;
        if (!crlf && bytes >= MemoModel::Capacity)
            bytes -= bytes / (lineBytes / 2);
        if (!text.writeFile(name, bytes))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
    }
    return name;
}

void setBytes(benchmark::State &state, qsizetype bytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

void BM_Load(benchmark::State &state, bool crlf)
{
    const QString name = sampleFile(int(state.range(0)), crlf);
    qsizetype size = 0;
    for (auto _ : state) {
        const QString text = CodePage::decode(TextFile::load(name, MemoModel::Capacity));
        size = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    setBytes(state, size);
}

void BM_LoadText(benchmark::State &state, bool crlf, bool counted, int lineBytes)
{
    const QString name = sampleFile(int(state.range(0)), crlf, lineBytes);
    qsizetype size = 0;
    for (auto _ : state) {
        LineBreakCounts breaks;
        const QByteArray text = counted ? TextFile::load(name, MemoModel::Capacity, TextFile::ReadHooks(), breaks)
                                        : TextFile::load(name, MemoModel::Capacity);
        size = text.size();
        benchmark::DoNotOptimize(text.constData());
        benchmark::DoNotOptimize(breaks.perBlock.data());
    }
    setBytes(state, size);
}

void BM_PlainRead(benchmark::State &state)
{
    const QString name = sampleFile(int(state.range(0)), true);
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray bytes = plainRead(name);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    setBytes(state, size);
}

// The least any conversion to QString costs: Qt's own widening of Latin-1.
void BM_PlainReadLatin1(benchmark::State &state)
{
    const QString name = sampleFile(int(state.range(0)), true);
    qsizetype size = 0;
    for (auto _ : state) {
        const QString text = QString::fromLatin1(plainRead(name));
        size = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    setBytes(state, size);
}

void BM_Save(benchmark::State &state)
{
    const QString text = CodePage::decode(plainRead(sampleFile(int(state.range(0)), true)));
    const QString target = folder().filePath(QStringLiteral("saved.txt"));
    for (auto _ : state)
        TextFile::save(target, CodePage::encode(text));
    setBytes(state, text.size());
}

void BM_PlainWrite(benchmark::State &state, bool sync)
{
    const QByteArray bytes = plainRead(sampleFile(int(state.range(0)), true));
    const QString target = folder().filePath(QStringLiteral("written.txt"));
    for (auto _ : state)
        plainWrite(target, bytes, sync);
    setBytes(state, bytes.size());
}

void sizes(benchmark::internal::Benchmark *b)
{
    for (int mebibytes : sizesInMiB)
        b->Arg(mebibytes);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

bool big()
{
    return qEnvironmentVariableIntValue("QUILLORA_BENCH_BIG") == 1;
}

void textSizes(benchmark::internal::Benchmark *b)
{
    b->Arg(64);
    if (big())
        b->Arg(1024);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

// In turns, so that a noisy moment weighs on both.
BENCHMARK_CAPTURE(BM_LoadText, crlf, true, false, 70)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_LoadText, crlfCounted, true, true, 70)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_LoadText, lf, false, false, 70)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_LoadText, lfCounted, false, true, 70)->Apply(textSizes);
// The most breaks a file of words has: lines of a word or two.
BENCHMARK_CAPTURE(BM_LoadText, lfShort, false, false, 8)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_LoadText, lfShortCounted, false, true, 8)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_Load, crlf, true)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Load, lf, false)->Apply(sizes);
BENCHMARK(BM_PlainRead)->Apply(sizes);
BENCHMARK(BM_PlainReadLatin1)->Apply(sizes);
BENCHMARK(BM_Save)->Apply(sizes);
BENCHMARK_CAPTURE(BM_PlainWrite, nosync, false)->Apply(sizes);
BENCHMARK_CAPTURE(BM_PlainWrite, fsync, true)->Apply(sizes);

BenchProgram benchProgram()
{
    BenchProgram program;
    program.setUp = [] {
        // The plain read of 64 MiB is among the sizes above already.
        if (big())
            benchmark::RegisterBenchmark("BM_PlainRead", BM_PlainRead)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    program.summary = [](const RatioReporter &reporter) {
        std::printf("\nOurs against a plain POSIX read or write of the same bytes (times, lower is better):\n");
        for (int mebibytes : sizesInMiB) {
            const std::string suffix = "/" + std::to_string(mebibytes);
            reporter.PrintRatio("BM_Load/crlf" + suffix, "BM_PlainRead" + suffix);
            reporter.PrintRatio("BM_Load/lf" + suffix, "BM_PlainRead" + suffix);
            reporter.PrintRatio("BM_Load/crlf" + suffix, "BM_PlainReadLatin1" + suffix);
            reporter.PrintRatio("BM_Save" + suffix, "BM_PlainWrite/nosync" + suffix);
            reporter.PrintRatio("BM_Save" + suffix, "BM_PlainWrite/fsync" + suffix);
        }
        for (const int mebibytes : {64, 1024}) {
            if (mebibytes == 1024 && !big())
                continue;
            const std::string suffix = "/" + std::to_string(mebibytes);
            reporter.PrintRatio("BM_LoadText/crlf" + suffix, "BM_PlainRead" + suffix);
            reporter.PrintRatio("BM_LoadText/lf" + suffix, "BM_PlainRead" + suffix);
            reporter.PrintRatio("BM_LoadText/crlfCounted" + suffix, "BM_LoadText/crlf" + suffix);
            reporter.PrintRatio("BM_LoadText/lfCounted" + suffix, "BM_LoadText/lf" + suffix);
            reporter.PrintRatio("BM_LoadText/lfShortCounted" + suffix, "BM_LoadText/lfShort" + suffix);
        }
    };
    return program;
}
