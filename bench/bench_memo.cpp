// What the text area adds over Qt's own editing widget: a document loaded
// from a file into TMemo and taken back as bytes, beside a bare
// QPlainTextEdit given the same text through setPlainText and read back
// with toPlainText. Ratios near 1 mean the code page, the line breaks and
// the change tracking cost next to nothing beside the widget itself.

#include "platform/widgets/Memo.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

const int sizesInMiB[] = {1, 16};

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

/** Windows-1251 Cyrillic text in lines of 70 bytes with CR LF. */
QByteArray sampleText(int mebibytes)
{
    const QByteArray line = QByteArray(68, '\xE0') + "\r\n";
    QByteArray text;
    while (text.size() < (qsizetype(mebibytes) << 20))
        text += line;
    return text;
}

QString sampleFile(int mebibytes)
{
    const QString name = folder().filePath(QStringLiteral("sample-%1.txt").arg(mebibytes));
    if (!QFile::exists(name)) {
        QFile file(name);
        if (file.open(QIODevice::WriteOnly))
            file.write(sampleText(mebibytes));
    }
    return name;
}

void BM_MemoLoad(benchmark::State &state)
{
    const QString file = sampleFile(int(state.range(0)));
    for (auto _ : state) {
        TMemo memo;
        memo.resize(900, 500);
        memo.Lines.LoadFromFile(file);
        benchmark::DoNotOptimize(memo.Model().size());
    }
}

void BM_BareWidgetLoad(benchmark::State &state)
{
    const QString file = sampleFile(int(state.range(0)));
    for (auto _ : state) {
        QPlainTextEdit edit;
        edit.resize(900, 500);
        QFile input(file);
        input.open(QIODevice::ReadOnly);
        edit.setPlainText(QString::fromLatin1(input.readAll()));
        benchmark::DoNotOptimize(edit.document()->blockCount());
    }
}

void BM_MemoText(benchmark::State &state)
{
    TMemo memo;
    memo.Lines.SetText(sampleText(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(memo.Lines.Text());
}

void BM_BareWidgetText(benchmark::State &state)
{
    QPlainTextEdit edit;
    edit.setPlainText(QString::fromLatin1(sampleText(int(state.range(0)))));
    for (auto _ : state)
        benchmark::DoNotOptimize(edit.toPlainText().toLatin1());
}

void sizes(benchmark::internal::Benchmark *benchmark)
{
    for (int size : sizesInMiB)
        benchmark->Arg(size);
    benchmark->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_MemoLoad)->Apply(sizes);
BENCHMARK(BM_BareWidgetLoad)->Apply(sizes);
BENCHMARK(BM_MemoText)->Apply(sizes);
BENCHMARK(BM_BareWidgetText)->Apply(sizes);

/** Prints ours against the bare widget for each pair, from this run's timings. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nours / bare widget, this run:\n");
        for (const char *pair : {"Load", "Text"}) {
            for (int size : sizesInMiB) {
                const std::string suffix = std::string(pair) + "/" + std::to_string(size);
                const auto ours = times_.find("BM_Memo" + suffix);
                const auto bare = times_.find("BM_BareWidget" + suffix);
                if (ours != times_.end() && bare != times_.end() && bare->second > 0)
                    std::printf("  %-4s %3d MiB: %.2f\n", pair, size, ours->second / bare->second);
            }
        }
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
