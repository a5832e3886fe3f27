// The text area against the least its work can cost and against Qt's bare
// QPlainTextEdit, in one run, so the ratios hold on a shared machine:
//
// - a load into a shown text area through to its first paint, beside a
//   plain read() of the same bytes and beside the same load into a bare
//   QPlainTextEdit: 64 MiB of ~70-byte Cyrillic lines, one 10 MiB line of
//   words, one 1 MiB line without a space;
// - one key typed with its repaint in the middle of 64 MiB and at the end
//   of the 10 MiB line, beside one key in a 1 KiB text;
// - a save of 64 MiB just edited beside a plain write() with fsync;
// - Ctrl+End in the 10 MiB line right after it was set, and a full repaint
//   of a 1920 x 1080 text area, beside QPlainTextEdit doing the same;
// - Page Up from the end of a line of 2 KiB, of 63 KiB and of 65 KiB in a
//   tall, narrow text area: however long a line, a step back costs alike.
//
// QPlainTextEdit's loads and keys run in a child process (this program
// started again with --bare-widget) under a time limit, since it can take
// minutes on a long line; a case that did not finish is reported with the
// limit as its time, so its ratio is a bound. The limit is 60 s a step,
// QUILLORA_BENCH_BARE_SECONDS changes it.

#include "PaintCounter.h"
#include "BenchMain.h"
#include "RatioReporter.h"
#include "SampleText.h"

#include "platform/core/text/CodePage.h"
#include "platform/widgets/Memo.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace {

enum Sample { Lines64, Line10, Unbroken1, Small, Line2k, Line63k, Line65k };

struct SampleInfo
{
    const char *name;
    SampleText::Shape shape;
    qsizetype bytes;
};

const SampleInfo samples[] = {
    {"lines64", SampleText::Lines, qsizetype(64) << 20},
    {"line10", SampleText::OneLine, qsizetype(10) << 20},
    {"unbroken1", SampleText::Unbroken, qsizetype(1) << 20},
    {"small", SampleText::Lines, 1024},
    {"line2k", SampleText::OneLine, 2 * 1024 - 1},
    {"line63k", SampleText::OneLine, 63 * 1024},
    {"line65k", SampleText::OneLine, 65 * 1024},
};

const QSize memoSize(900, 500);
const QSize screenSize(1920, 1080);
const QSize tallSize(300, 1000);

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString sampleFile(Sample sample)
{
    static std::map<Sample, QString> made;
    QString &name = made[sample];
    if (name.isEmpty()) {
        const SampleInfo &info = samples[sample];
        name = folder().filePath(QString::fromLatin1(info.name) + QStringLiteral(".txt"));
        if (!SampleText(info.shape).writeFile(name, info.bytes))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
    }
    return name;
}

QByteArray sampleBytes(Sample sample)
{
    return plainRead(sampleFile(sample));
}

/** Where a widget draws its text: QPlainTextEdit on its viewport, which a repaint of the frame leaves alone. */
QWidget &canvas(QWidget &widget)
{
    return widget;
}

QWidget &canvas(QPlainTextEdit &edit)
{
    return *edit.viewport();
}

/** A widget shown as a window of its own, active, with the keyboard focus. */
template<typename Widget>
class Shown
{
public:
    explicit Shown(QSize size = memoSize)
    {
        widget.resize(size);
        widget.show();
        widget.activateWindow();
        widget.setFocus();
        if (!QTest::qWaitForWindowExposed(&widget))
            std::fprintf(stderr, "the window was not shown\n");
        QCoreApplication::processEvents();
    }

    /** Paints the text now, whole; false when no paint came. */
    bool repaint()
    {
        const int before = paints.count();
        canvas(widget).repaint();
        return paints.count() != before;
    }

    /** Lets the updates the last input asked for paint; false when none came. */
    bool paintPending()
    {
        const int before = paints.count();
        for (int round = 0; round < 10 && paints.count() == before; ++round)
            QCoreApplication::processEvents();
        return paints.count() != before;
    }

    /** A key pressed and released, as the keyboard sends it. */
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(&widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(&widget, &release);
    }

    /** The Cyrillic letter "а" typed. */
    void typeLetter() { key(0x0410, Qt::NoModifier, QStringLiteral("\u0430")); }

    Widget widget;
    PaintCounter paints{widget};
};

using ShownMemo = Shown<TMemo>;

// ---------------------------------------------------------------------------
// Ours

void BM_Load(benchmark::State &state, Sample sample)
{
    const QString file = sampleFile(sample);
    ShownMemo memo;
    for (auto _ : state) {
        state.PauseTiming();
        memo.widget.Lines.SetText(QByteArray());
        memo.repaint();
        state.ResumeTiming();

        memo.widget.Lines.LoadFromFile(file);
        if (!memo.repaint())
            state.SkipWithError("no paint after the load");
    }
    if (memo.widget.Model().Size() != samples[sample].bytes)
        state.SkipWithError("the text loaded is not the file");
}

void BM_PlainRead(benchmark::State &state, Sample sample)
{
    const QString file = sampleFile(sample);
    QByteArray bytes;
    for (auto _ : state) {
        state.PauseTiming();
        bytes = QByteArray(); // freed outside the time, as the text area's old text is
        state.ResumeTiming();
        bytes = plainRead(file);
        benchmark::DoNotOptimize(bytes.constData());
    }
}

/**
 * One key typed and its repaint, at a caret placed once (after one key moved
 * the gap there). In the middle of a text the caret goes to the row a
 * quarter down the view, so that as many rows below it are repainted in a
 * small text as in a large one.
 */
void BM_Key(benchmark::State &state, Sample sample, bool atEnd)
{
    ShownMemo memo;
    memo.widget.Lines.SetText(sampleBytes(sample));
    if (atEnd) {
        memo.key(Qt::Key_End, Qt::ControlModifier);
    } else {
        memo.widget.SetSelection(memo.widget.Model().Size() / 2, 0);
        memo.repaint();
        memo.widget.SetSelection(int(memo.widget.PositionAt(QPoint(memoSize.width() / 2, memoSize.height() / 4))), 0);
    }
    memo.typeLetter();
    memo.repaint();
    const qsizetype before = memo.widget.Model().Size();
    for (auto _ : state) {
        memo.typeLetter();
        if (!memo.paintPending())
            state.SkipWithError("no paint after a key");
    }
    if (memo.widget.Model().Size() != before + qsizetype(state.iterations()))
        state.SkipWithError("not every key typed");
}

/** The first key after the caret jumped a quarter of 64 MiB away: the gap moves with it. */
void BM_KeyAfterJump(benchmark::State &state)
{
    ShownMemo memo;
    memo.widget.Lines.SetText(sampleBytes(Lines64));
    const int size = memo.widget.Model().Size();
    int jumps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        memo.widget.SetSelection(++jumps % 2 ? size / 2 : size / 4, 0);
        memo.repaint();
        state.ResumeTiming();

        memo.typeLetter();
        if (!memo.paintPending())
            state.SkipWithError("no paint after a key");
    }
}

/** Ctrl+End and its repaint right after the 10 MiB line was set, when nothing of it is laid out yet. */
void BM_CtrlEnd(benchmark::State &state)
{
    const QByteArray line = sampleBytes(Line10);
    const QByteArray texts[] = {line, line + 'x'};
    ShownMemo memo;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray &text = texts[++round % 2];
        memo.widget.Lines.SetText(text);
        memo.repaint();
        state.ResumeTiming();

        memo.key(Qt::Key_End, Qt::ControlModifier);
        if (!memo.paintPending())
            state.SkipWithError("no paint after Ctrl+End");
        if (memo.widget.CaretPosition() != text.size())
            state.SkipWithError("Ctrl+End did not reach the end");
    }
}

/** Page Up from the end of one line, its rows known from the Page Up before. */
void BM_PageUp(benchmark::State &state, Sample sample)
{
    Shown<TMemo> memo(tallSize);
    memo.widget.Lines.SetText(sampleBytes(sample));
    const int end = int(memo.widget.Model().Size());
    for (auto _ : state) {
        state.PauseTiming();
        memo.widget.SetSelection(end, 0);
        memo.repaint();
        state.ResumeTiming();

        memo.key(Qt::Key_PageUp);
        if (!memo.paintPending())
            state.SkipWithError("no paint after Page Up");
    }
    if (memo.widget.CaretPosition() >= end)
        state.SkipWithError("Page Up did not move the caret");
}

/** A save after a key typed elsewhere each time, so the text is never handed back as it was loaded. */
void BM_Save(benchmark::State &state)
{
    ShownMemo memo;
    memo.widget.Lines.LoadFromFile(sampleFile(Lines64));
    const int size = memo.widget.Model().Size();
    const QString target = folder().filePath(QStringLiteral("saved.txt"));
    int saves = 0;
    for (auto _ : state) {
        state.PauseTiming();
        memo.widget.SetSelection(++saves % 2 ? size / 2 : size / 4, 0);
        memo.typeLetter();
        memo.paintPending();
        state.ResumeTiming();

        memo.widget.Lines.SaveToFile(target);
    }
    if (plainRead(target) != memo.widget.Lines.Text())
        state.SkipWithError("the file saved is not the text");
}

void BM_PlainWrite(benchmark::State &state)
{
    const QByteArray bytes = sampleBytes(Lines64);
    const QString target = folder().filePath(QStringLiteral("written.txt"));
    for (auto _ : state) {
        if (!plainWrite(target, bytes, true))
            state.SkipWithError("the plain write failed");
    }
}

/** A whole 1920 x 1080 text area full of text painted again. */
void BM_Repaint(benchmark::State &state)
{
    Shown<TMemo> memo(screenSize);
    memo.widget.Lines.SetText(sampleBytes(Lines64));
    memo.widget.SetSelection(memo.widget.Model().Size() / 2, 0);
    memo.repaint();
    for (auto _ : state) {
        if (!memo.repaint())
            state.SkipWithError("no paint");
    }
}

// ---------------------------------------------------------------------------
// The bare QPlainTextEdit

/** In-process: Qt's widget with the same wrap as ours, screen-full of the same lines. */
void BM_BareRepaint(benchmark::State &state)
{
    Shown<QPlainTextEdit> edit(screenSize);
    edit.widget.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    edit.widget.setFont(TMemo().font());
    edit.widget.setPlainText(CodePage::decode(SampleText::make(SampleText::Lines, 1 << 20)));
    QTextCursor middle = edit.widget.textCursor();
    middle.setPosition(edit.widget.document()->characterCount() / 2);
    edit.widget.setTextCursor(middle);
    edit.repaint();
    for (auto _ : state) {
        if (!edit.repaint())
            state.SkipWithError("no paint");
    }
}

void printStep(const char *step, const QElapsedTimer &timer)
{
    std::printf("%s %.9f\n", step, double(timer.nsecsElapsed()) / 1e9);
    std::fflush(stdout);
}

/**
 * The child process: loads the file into a shown QPlainTextEdit and then
 * takes the steps named, printing each one's seconds as soon as it is done.
 */
int runBareWidget(const QString &file, const QStringList &steps)
{
    Shown<QPlainTextEdit> edit;
    edit.widget.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    edit.widget.setFont(TMemo().font());
    const auto keys = [&](const char *step) {
        // After one key that brings the caret's block in (ours types one
        // too), a few keys or as many as fit in a second, averaged.
        edit.typeLetter();
        edit.paintPending();
        QElapsedTimer timer;
        timer.start();
        int typed = 0;
        do {
            edit.typeLetter();
            edit.paintPending();
            ++typed;
        } while (typed < 5 && timer.elapsed() < 1000);
        std::printf("%s %.9f\n", step, double(timer.nsecsElapsed()) / 1e9 / typed);
        std::fflush(stdout);
    };
    for (const QString &step : steps) {
        QElapsedTimer timer;
        timer.start();
        if (step == QLatin1String("load")) {
            edit.widget.setPlainText(CodePage::decode(plainRead(file)));
            edit.repaint();
            printStep("load", timer);
        } else if (step == QLatin1String("key-middle")) {
            QTextCursor middle = edit.widget.textCursor();
            middle.setPosition(edit.widget.document()->characterCount() / 2);
            edit.widget.setTextCursor(middle);
            edit.repaint();
            keys("key-middle");
        } else if (step == QLatin1String("ctrl-end")) {
            edit.key(Qt::Key_End, Qt::ControlModifier);
            edit.paintPending();
            printStep("ctrl-end", timer);
        } else if (step == QLatin1String("key-end")) {
            edit.widget.moveCursor(QTextCursor::End);
            edit.repaint();
            keys("key-end");
        }
    }
    return 0;
}

/** What the child process measured for one file; steps missing did not finish. */
struct BareResults
{
    std::map<std::string, double> seconds;
    double limit = 0;
};

double bareLimitSeconds()
{
    const char *limit = std::getenv("QUILLORA_BENCH_BARE_SECONDS");
    return limit && std::atof(limit) > 0 ? std::atof(limit) : 60.0;
}

const BareResults &bareWidget(Sample sample, const QString &steps)
{
    static std::map<Sample, BareResults> measured;
    const auto known = measured.find(sample);
    if (known != measured.end())
        return known->second;
    BareResults &results = measured[sample];
    results.limit = bareLimitSeconds();

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--bare-widget"), sampleFile(sample), steps});
    child.waitForStarted();
    QDeadlineTimer deadline(qint64(results.limit * 1000));
    QByteArray output;
    while (child.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        if (!child.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 1000))))
            continue;
        while (child.canReadLine()) {
            const QList<QByteArray> words = child.readLine().trimmed().split(' ');
            if (words.size() == 2) {
                results.seconds[words[0].toStdString()] = words[1].toDouble();
                deadline = QDeadlineTimer(qint64(results.limit * 1000)); // each step has its own limit
            }
        }
    }
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
    }
    return results;
}

/** Names of the cases that did not finish within the limit. */
std::set<std::string> &unfinished()
{
    static std::set<std::string> names;
    return names;
}

void BM_Bare(benchmark::State &state, Sample sample, const char *steps, const char *step)
{
    const BareResults &results = bareWidget(sample, QString::fromLatin1(steps));
    const auto found = results.seconds.find(step);
    for (auto _ : state)
        state.SetIterationTime(found != results.seconds.end() ? found->second : results.limit);
    if (found == results.seconds.end()) {
        state.SetLabel("did not finish within " + std::to_string(int(results.limit)) + " s");
        unfinished().insert(std::string("Bare/") + samples[sample].name + "-" + step);
    }
}

// ---------------------------------------------------------------------------
// The summary

enum Kind {
    Within, ///< ours / baseline, at most the target
    Faster, ///< baseline / ours, at least the target
};

struct Comparison
{
    const char *what;
    const char *ours;
    const char *baseline;
    const char *baselineName;
    Kind kind;
    double target; // 0: no target, shown for reference
};

const Comparison comparisons[] = {
    {"load 64 MiB of lines", "Load/lines64", "PlainRead/lines64", "plain read", Within, 8},
    {"load 64 MiB of lines", "Load/lines64", "Bare/lines64-load", "QPlainTextEdit", Faster, 20},
    {"load a 10 MiB line", "Load/line10", "PlainRead/line10", "plain read", Within, 0},
    {"load a 10 MiB line", "Load/line10", "Bare/line10-load", "QPlainTextEdit", Faster, 100},
    {"load a 1 MiB line, no spaces", "Load/unbroken1", "PlainRead/unbroken1", "plain read", Within, 0},
    {"load a 1 MiB line, no spaces", "Load/unbroken1", "Bare/unbroken1-load", "QPlainTextEdit", Faster, 100},
    {"key in the middle of 64 MiB", "Key/lines64-middle", "Key/small-middle", "key in 1 KiB", Within, 3},
    {"key in the middle of 64 MiB", "Key/lines64-middle", "Bare/lines64-key-middle", "QPlainTextEdit", Faster, 0},
    {"first key after a jump in 64 MiB", "KeyAfterJump/lines64", "Key/small-middle", "key in 1 KiB", Within, 0},
    {"key at the end of a 10 MiB line", "Key/line10-end", "Key/small-middle", "key in 1 KiB", Within, 3},
    {"key at the end of a 10 MiB line", "Key/line10-end", "Bare/line10-key-end", "QPlainTextEdit", Faster, 0},
    {"key in 1 KiB", "Key/small-middle", "Bare/small-key-middle", "QPlainTextEdit", Faster, 0},
    {"save 64 MiB", "Save/lines64", "PlainWrite/lines64", "write+fsync", Within, 1.5},
    {"Ctrl+End in a 10 MiB line", "CtrlEnd/line10", "Bare/line10-ctrl-end", "QPlainTextEdit", Faster, 0},
    {"full repaint 1920x1080", "Repaint/full", "BareRepaint/full", "QPlainTextEdit", Faster, 0},
    {"Page Up in a 2 KiB line", "PageUp/line2k", "PageUp/line65k", "in 65 KiB", Within, 3},
    {"Page Up in a 63 KiB line", "PageUp/line63k", "PageUp/line65k", "in 65 KiB", Within, 3},
};

std::string milliseconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f ms", seconds * 1000);
    return text;
}

/** Ours beside each baseline, with the target each ratio has to meet. */
void printSummary(const RatioReporter &reporter)
{
    std::printf("\nOurs beside the baselines, this run:\n");
    for (const Comparison &c : comparisons) {
        const double ours = reporter.Seconds(c.ours);
        const double base = reporter.Seconds(c.baseline);
        if (ours <= 0 || base <= 0)
            continue;
        const bool bound = unfinished().count(std::string(c.baseline)) > 0;
        const double ratio = c.kind == Within ? ours / base : base / ours;
        std::string verdict;
        if (c.target > 0) {
            const bool met = c.kind == Within ? ratio <= c.target : ratio >= c.target;
            char text[64];
            std::snprintf(text, sizeof text, "  (target %s %g: %s)", c.kind == Within ? "<=" : ">=", c.target,
                          met ? "met" : "MISSED");
            verdict = text;
        }
        std::printf("  %-34s ours %12s  %-15s %12s%s  %s %s%.2f%s\n", c.what, milliseconds(ours).c_str(),
                    c.baselineName, milliseconds(base).c_str(), bound ? " (unfinished)" : "",
                    c.kind == Within ? "ours/baseline" : "baseline/ours", bound ? ">" : "", ratio, verdict.c_str());
    }
}

void registerBenchmarks()
{
    using benchmark::RegisterBenchmark;
    const auto ms = benchmark::kMillisecond;
    for (const Sample sample : {Lines64, Line10, Unbroken1}) {
        const std::string name = samples[sample].name;
        RegisterBenchmark(("Load/" + name).c_str(), BM_Load, sample)->Unit(ms)->UseRealTime();
        RegisterBenchmark(("PlainRead/" + name).c_str(), BM_PlainRead, sample)->Unit(ms)->UseRealTime();
    }
    // Every key case types as many keys, so each line grows alike.
    const int keys = 300;
    RegisterBenchmark("Key/lines64-middle", BM_Key, Lines64, false)->Unit(ms)->UseRealTime()->Iterations(keys);
    RegisterBenchmark("Key/line10-end", BM_Key, Line10, true)->Unit(ms)->UseRealTime()->Iterations(keys);
    RegisterBenchmark("Key/small-middle", BM_Key, Small, false)->Unit(ms)->UseRealTime()->Iterations(keys);
    RegisterBenchmark("KeyAfterJump/lines64", BM_KeyAfterJump)->Unit(ms)->UseRealTime()->Iterations(20);
    RegisterBenchmark("CtrlEnd/line10", BM_CtrlEnd)->Unit(ms)->UseRealTime()->Iterations(10);
    // fsync's time varies with the other writers on the disk: longer runs.
    RegisterBenchmark("Save/lines64", BM_Save)->Unit(ms)->UseRealTime()->MinTime(3);
    RegisterBenchmark("PlainWrite/lines64", BM_PlainWrite)->Unit(ms)->UseRealTime()->MinTime(3);
    RegisterBenchmark("Repaint/full", BM_Repaint)->Unit(ms)->UseRealTime();
    RegisterBenchmark("BareRepaint/full", BM_BareRepaint)->Unit(ms)->UseRealTime();
    for (const Sample sample : {Line2k, Line63k, Line65k})
        RegisterBenchmark((std::string("PageUp/") + samples[sample].name).c_str(), BM_PageUp, sample)
            ->Unit(ms)
            ->UseRealTime();

    const struct
    {
        Sample sample;
        const char *steps;
    } bare[] = {
        {Lines64, "load,key-middle"},
        {Line10, "load,ctrl-end,key-end"},
        {Unbroken1, "load"},
        {Small, "load,key-middle"},
    };
    for (const auto &b : bare) {
        for (const QString &step : QString::fromLatin1(b.steps).split(QLatin1Char(','))) {
            if (b.sample == Small && step == QLatin1String("load"))
                continue;
            static std::set<std::string> stepNames; // the names outlive registration
            const char *stepName = stepNames.insert(step.toStdString()).first->c_str();
            const std::string name = std::string("Bare/") + samples[b.sample].name + "-" + stepName;
            RegisterBenchmark(name.c_str(), BM_Bare, b.sample, b.steps, stepName)
                ->Unit(ms)
                ->UseManualTime()
                ->Iterations(1);
        }
    }
}

} // namespace

BenchProgram benchProgram()
{
    BenchProgram program;
    program.application = true;
    program.child = [](int argc, char **argv) -> std::optional<int> {
        if (argc == 4 && std::string(argv[1]) == "--bare-widget")
            return runBareWidget(QString::fromLocal8Bit(argv[2]),
                                 QString::fromLatin1(argv[3]).split(QLatin1Char(',')));
        return std::nullopt;
    };
    program.setUp = registerBenchmarks;
    program.summary = printSummary;
    return program;
}
