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

#include "platform/core/CodePage.h"
#include "platform/core/MemoModel.h"
#include "platform/core/TextFile.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int sizesInMiB[] = {1, 16, 64};

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

/** Windows-1251 Cyrillic words in ~70-byte lines, with the given line break. */
QByteArray cyrillicText(qsizetype bytes, const QByteArray &lineBreak)
{
    QRandomGenerator random(1251);
    QByteArray text;
    text.reserve(bytes + 80);
    qsizetype lineLength = 0;
    while (text.size() < bytes) {
        const int wordLength = 2 + int(random.bounded(9));
        for (int i = 0; i < wordLength; ++i)
            text.append(char(0xC0 + random.bounded(64)));
        lineLength += wordLength + 1;
        if (lineLength >= 68) {
            text.append(lineBreak);
            lineLength = 0;
        } else {
            text.append(' ');
        }
    }
    text.truncate(bytes);
    return text;
}

/** The sample file of a size and line-break style, written once. */
QString sampleFile(int mebibytes, bool crlf)
{
    static std::map<std::pair<int, bool>, QString> made;
    QString &name = made[{mebibytes, crlf}];
    if (name.isEmpty()) {
        name = folder().filePath(QStringLiteral("sample-%1-%2.txt")
                                     .arg(mebibytes)
                                     .arg(crlf ? QStringLiteral("crlf") : QStringLiteral("lf")));
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(cyrillicText(qsizetype(mebibytes) << 20,
                                       crlf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n")))
                   < 0)
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
    }
    return name;
}

QByteArray plainRead(const QString &fileName)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    ::fstat(fd, &status);
    QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
    qsizetype used = 0;
    while (used < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + used, size_t(bytes.size() - used));
        if (got <= 0)
            break;
        used += got;
    }
    ::close(fd);
    bytes.truncate(used);
    return bytes;
}

void plainWrite(const QString &fileName, const QByteArray &bytes, bool sync)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (put <= 0)
            break;
        done += put;
    }
    if (sync)
        ::fsync(fd);
    ::close(fd);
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

/** Prints as usual and keeps each run's time for the ratios. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter()
        : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular)
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatio(const std::string &ours, const std::string &baseline) const
    {
        const auto a = times_.find(ours);
        const auto b = times_.find(baseline);
        if (a == times_.end() || b == times_.end() || b->second <= 0)
            return;
        std::printf("  %-28s / %-30s = %5.2f\n", ours.c_str(), baseline.c_str(),
                    a->second / b->second);
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

BENCHMARK_CAPTURE(BM_Load, crlf, true)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Load, lf, false)->Apply(sizes);
BENCHMARK(BM_PlainRead)->Apply(sizes);
BENCHMARK(BM_PlainReadLatin1)->Apply(sizes);
BENCHMARK(BM_Save)->Apply(sizes);
BENCHMARK_CAPTURE(BM_PlainWrite, nosync, false)->Apply(sizes);
BENCHMARK_CAPTURE(BM_PlainWrite, fsync, true)->Apply(sizes);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nOurs against a plain POSIX read or write of the same bytes (times, lower is "
                "better):\n");
    for (int mebibytes : sizesInMiB) {
        const std::string suffix = "/" + std::to_string(mebibytes) + "/real_time";
        reporter.printRatio("BM_Load/crlf" + suffix, "BM_PlainRead" + suffix);
        reporter.printRatio("BM_Load/lf" + suffix, "BM_PlainRead" + suffix);
        reporter.printRatio("BM_Load/crlf" + suffix, "BM_PlainReadLatin1" + suffix);
        reporter.printRatio("BM_Save" + suffix, "BM_PlainWrite/nosync" + suffix);
        reporter.printRatio("BM_Save" + suffix, "BM_PlainWrite/fsync" + suffix);
    }
    benchmark::Shutdown();
    return 0;
}
