// Find, replace and go to line in a document window of the real program,
// on texts made here: lines with "дом" once each (64 MiB, and 1 GiB with
// QUILLORA_BENCH_BIG=1, under flock /tmp/quillora-big.lock), and one 10 MiB
// line of words with "дом" every 40 bytes or so. Each beside the least its
// work can cost: a plain memmem over the same bytes, a plain copy of them.
//
// - FindAsYouType: the key that completes a pattern whose first match lies
//   4 MiB after the caret, to the match selected and painted.
// - Count: every match counted on the count's thread (pattern absent, and
//   "дом" everywhere), in bytes per second, with the longest stall of the
//   window thread meanwhile (a 1 ms timer's longest gap).
// - ReplaceAll: "Заменить все" ("дом" to "домик"; in 1 GiB, the capacity,
//   to "сад") to the text replaced in
//   the text area; its undo (Ctrl+Z); the bytes the recovery records grow by.
// - GoToLine: the last line, from Ctrl+G the first time after the text is
//   loaded from its file (the line index comes with the load), and again
//   with the bar open; the first time after a Replace All, and after its
//   undo (each text keeps its line index through the swap).
// - KeyWithLineIndex: a key in 64 MiB with the line index kept, beside one without.

#include "BenchMain.h"
#include "ProgramWindows.h"
#include "RatioReporter.h"
#include "SampleText.h"

#include "ChildUnit/ChildUnit.h"
#include "ChildUnit/DocumentFind.h"
#include "ChildUnit/FindBar.h"
#include "MainUnit/MainUnit.h"
#include "platform/core/find/FindMatcher.h"
#include "platform/core/memo/MemoModel.h"
#include "platform/core/recovery/RecoveryFolder.h"
#include "platform/core/text/CodePage.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/RecoveryService.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace {

const QByteArray dom = CodePage::encode(QStringLiteral("дом"));
const QByteArray cuckoo = CodePage::encode(QStringLiteral("кукушка"));

bool big()
{
    return qEnvironmentVariableIntValue("QUILLORA_BENCH_BIG") == 1;
}

struct Sample
{
    const char *name;
    std::function<QByteArray()> make;
};

const std::map<std::string, Sample> &samples()
{
    static const std::map<std::string, Sample> all = {
        {"lines64", {"64 MiB of lines", [] { return SampleText::linesWith(dom, qsizetype(64) << 20, 63); }}},
        {"line10", {"a 10 MiB line", [] { return SampleText::lineWith(dom, qsizetype(10) << 20); }}},
        {"lines1024", {"1 GiB of lines", [] { return SampleText::linesWith(dom, qsizetype(1) << 30, 41); }}},
    };
    return all;
}

/** The sample's text, made once. */
const QByteArray &textOf(const std::string &sample)
{
    static std::map<std::string, QByteArray> made;
    auto found = made.find(sample);
    if (found == made.end()) {
        // One large text at a time.
        made.clear();
        found = made.emplace(sample, samples().at(sample).make()).first;
    }
    return found->second;
}

/** The sample's text in a file of its own, written once. */
QString fileOf(const std::string &sample)
{
    static QTemporaryDir folder;
    const QString name = folder.filePath(QString::fromStdString(sample) + QStringLiteral(".txt"));
    if (!QFile::exists(name)) {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) || file.write(textOf(sample)) != textOf(sample).size())
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
    }
    return name;
}

/** A document window of the program holding text, unchanged, its find bar open in mode. */
TChildForm *documentWith(const QByteArray &text, FindBar::Mode mode)
{
    for (TChildForm *window : MainForm->MDIChildren()) {
        window->Memo1->Tag = 0;
        window->Close();
    }
    ProgramWindows::SettleEvents();
    MainForm->N2Click(nullptr);
    TChildForm *document = MainForm->ActiveMDIChild();
    document->showMaximized();
    document->Memo1->Lines.SetText(text);
    document->Memo1->Tag = 0;
    document->Find().Open(mode);
    ProgramWindows::SettleEvents();
    return document;
}

QString status(TChildForm *document)
{
    return document->Find().Bar()->findChild<QLabel *>(QStringLiteral("FindStatus"))->text();
}

/** Waits for the status to say what done says; the longest gap between two ticks of a 1 ms timer meanwhile. */
qint64 waitStatus(TChildForm *document, const std::function<bool(const QString &)> &done)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticks;
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticks.start();
    while (!done(status(document)) && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return longest;
}

void typeInto(QLineEdit *field, QChar character)
{
    QTest::sendKeyEvent(QTest::Press, field, Qt::Key_unknown, QString(character), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, field, Qt::Key_unknown, QString(character), Qt::NoModifier);
}

void BM_FindAsYouType(benchmark::State &state, std::string sample)
{
    QByteArray text = textOf(sample);
    // The only "кукушка", 4 MiB after the caret in the middle.
    const qsizetype caret = text.size() / 2;
    text.replace(caret + (qsizetype(4) << 20), cuckoo.size(), cuckoo);
    TChildForm *document = documentWith(text, FindBar::Mode::Find);
    TMemo *memo = document->Memo1;
    QLineEdit *field = document->Find().Bar()->FindField();
    const QString pattern = QStringLiteral("кукушка");
    for (auto _ : state) {
        field->setText(pattern.chopped(1));
        memo->SetSelection(int(caret), 0);
        QElapsedTimer clock;
        clock.start();
        typeInto(field, pattern.back());
        memo->repaint();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (memo->SelStart() != caret + (4 << 20))
            state.SkipWithError("the match was not selected");
    }
    ProgramWindows::SettleEvents();
}

void BM_PlainMemmem4MiB(benchmark::State &state, std::string sample)
{
    QByteArray text = textOf(sample);
    const qsizetype caret = text.size() / 2;
    text.replace(caret + (qsizetype(4) << 20), cuckoo.size(), cuckoo);
    for (auto _ : state) {
        const void *hit = memmem(text.constData() + caret, size_t(text.size() - caret), cuckoo.constData(),
                                 size_t(cuckoo.size()));
        benchmark::DoNotOptimize(hit);
    }
}

void BM_Count(benchmark::State &state, std::string sample, bool present)
{
    const QByteArray &text = textOf(sample);
    TChildForm *document = documentWith(text, FindBar::Mode::Find);
    QLineEdit *field = document->Find().Bar()->FindField();
    qint64 stall = 0;
    for (auto _ : state) {
        field->setText(QString());
        field->setText(present ? QStringLiteral("до") : QStringLiteral("кукушки"));
        QElapsedTimer clock;
        clock.start();
        typeInto(field, present ? QChar(u'м') : QChar(u'н'));
        const qint64 longest = waitStatus(document, [present](const QString &said) {
            return present ? said.contains(QStringLiteral(" из ")) && !said.contains(QStringLiteral("..."))
                           : said == QStringLiteral("Не найдено");
        });
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        stall = std::max(stall, longest);
    }
    state.counters["bytes_per_second"]
        = benchmark::Counter(double(text.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["longest_stall_ms"] = double(stall) / 1e6;
    state.SetLabel(status(document).toStdString());
    ProgramWindows::SettleEvents();
}

void BM_CountInCore(benchmark::State &state, std::string sample, bool present)
{
    MemoBuffer buffer{QByteArray(textOf(sample))};
    buffer.Insert(buffer.Size() / 2, "x", 1); // the gap in the middle, as after an edit
    FindMatcher matcher{FindPattern(present ? QStringLiteral("дом") : QStringLiteral("кукушкин"), FindOptions())};
    qsizetype count = 0;
    for (auto _ : state) {
        count = 0;
        matcher.Scan(buffer, 0, -1, [&](qsizetype, qsizetype) { return ++count; });
    }
    state.counters["bytes_per_second"]
        = benchmark::Counter(double(buffer.Size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["matches"] = double(count);
}

void BM_PlainMemchr(benchmark::State &state, std::string sample)
{
    const QByteArray &text = textOf(sample);
    for (auto _ : state) {
        // Every byte looked at once, for a byte that is not there.
        benchmark::DoNotOptimize(std::memchr(text.constData(), 0x01, size_t(text.size())));
    }
    state.counters["bytes_per_second"]
        = benchmark::Counter(double(text.size()), benchmark::Counter::kIsIterationInvariantRate);
}

/** The bytes of the recovery records on disk once the writer has written what it was given. */
qint64 recordBytes()
{
    RecoveryService::Instance()->Flush();
    qint64 bytes = 0;
    for (const QFileInfo &file : QDir(RecoveryFolder::Path()).entryInfoList({QStringLiteral("*.qrec")}, QDir::Files))
        bytes += file.size();
    return bytes;
}

/** The "Заменить все" button of the bar. */
QPushButton *replaceAllButton(FindBar *bar)
{
    for (QPushButton *button : bar->findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("Заменить все"))
            return button;
    return nullptr;
}

void BM_ReplaceAll(benchmark::State &state, std::string sample)
{
    const QByteArray &text = textOf(sample);
    double undoSeconds = 0;
    qint64 recorded = 0;
    QString said;
    for (auto _ : state) {
        state.PauseTiming();
        TChildForm *document = documentWith(text, FindBar::Mode::Replace);
        // The records begin with a first change (a key, taken back) and its snapshot of the text, before the timing.
        document->Memo1->SetSelection(0, 0);
        QTest::keyClicks(document->Memo1, QStringLiteral("x"));
        QTest::keyClick(document->Memo1, Qt::Key_Backspace);
        const qint64 before = recordBytes();
        FindBar *bar = document->Find().Bar();
        bar->FindField()->setText(QStringLiteral("дом"));
        // 1 GiB is the capacity: there the replacement is of the same length, as a longer one is refused.
        bar->ReplaceField()->setText(text.size() > (qsizetype(512) << 20) ? QStringLiteral("сад") : QStringLiteral("домик"));
        QPushButton *replaceAll = replaceAllButton(bar);
        ProgramWindows::SettleEvents();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        replaceAll->click();
        waitStatus(document, [](const QString &status) { return status.startsWith(QStringLiteral("Заменено")); });
        document->Memo1->repaint();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        said = status(document);
        state.PauseTiming();
        recorded = recordBytes() - before;
        state.ResumeTiming();
        clock.restart();
        document->Memo1->Undo();
        document->Memo1->repaint();
        undoSeconds += double(clock.nsecsElapsed()) / 1e9;
        if (!document->Memo1->Model().Buffer().Equals(text))
            state.SkipWithError("the undo did not give the text back");
    }
    state.counters["undo_ms"] = benchmark::Counter(undoSeconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["recorded_bytes"] = double(recorded);
    state.SetLabel(said.toStdString());
    ProgramWindows::SettleEvents();
}

/** The least a replacement into new storage costs: each match found by memmem, the text copied once. */
void BM_PlainReplace(benchmark::State &state, std::string sample)
{
    const QByteArray &text = textOf(sample);
    const QByteArray longer = CodePage::encode(QStringLiteral("домик"));
    for (auto _ : state) {
        QByteArray out;
        out.reserve(text.size() + text.size() / 16);
        const char *p = text.constData();
        const char *const end = p + text.size();
        while (const void *hit = memmem(p, size_t(end - p), dom.constData(), size_t(dom.size()))) {
            const char *at = static_cast<const char *>(hit);
            out.append(p, at - p);
            out.append(longer);
            p = at + dom.size();
        }
        out.append(p, end - p);
        benchmark::DoNotOptimize(out.constData());
    }
}

void BM_GoToLastLine(benchmark::State &state, std::string sample, bool indexMade)
{
    const QByteArray &text = textOf(sample);
    const QString file = fileOf(sample);
    TChildForm *document = documentWith(text, FindBar::Mode::Line);
    QLineEdit *field = document->Find().Bar()->LineField();
    TMemo *memo = document->Memo1;
    for (auto _ : state) {
        state.PauseTiming();
        if (!indexMade) {
            // The text loaded from its file with the bar closed, as Open loads it (another one first: the
            // same text changes nothing); Ctrl+G shows where the caret is, which needs the line index.
            document->Find().Close();
            memo->Lines.SetText(QByteArray());
            memo->Lines.LoadFromFile(file);
            memo->Tag = 0;
        } else {
            memo->SetSelection(0, 0);
        }
        ProgramWindows::SettleEvents();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        if (!indexMade)
            document->Find().Open(FindBar::Mode::Line);
        field->setText(QStringLiteral("999999999"));
        QTest::keyClick(field, Qt::Key_Return);
        memo->repaint();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    if (memo->CaretPosition() != text.lastIndexOf("\r\n") + 2)
        state.SkipWithError("not at the last line");
    ProgramWindows::SettleEvents();
}

/** Ctrl+G to the last line the first time after a Replace All ("дом" to "сад"), or after its undo. */
void BM_GoToLineAfterReplaceAll(benchmark::State &state, std::string sample, bool undone)
{
    const QByteArray &text = textOf(sample);
    TChildForm *document = documentWith(text, FindBar::Mode::Replace);
    TMemo *memo = document->Memo1;
    for (auto _ : state) {
        state.PauseTiming();
        if (memo->CanUndo())
            memo->Undo();
        // The text before has its line index, as a text opened from its file has.
        benchmark::DoNotOptimize(memo->Model().LineCount());
        document->Find().Open(FindBar::Mode::Replace);
        FindBar *bar = document->Find().Bar();
        bar->FindField()->setText(QStringLiteral("дом"));
        bar->ReplaceField()->setText(QStringLiteral("сад"));
        ProgramWindows::SettleEvents();
        replaceAllButton(bar)->click();
        waitStatus(document, [](const QString &status) { return status.startsWith(QStringLiteral("Заменено")); });
        if (undone)
            memo->Undo();
        document->Find().Close();
        memo->SetSelection(0, 0);
        ProgramWindows::SettleEvents();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        document->Find().Open(FindBar::Mode::Line);
        document->Find().Bar()->LineField()->setText(QStringLiteral("999999999"));
        QTest::keyClick(document->Find().Bar()->LineField(), Qt::Key_Return);
        memo->repaint();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        const MemoModel &model = memo->Model();
        if (memo->CaretPosition() != model.LineStart(model.Size()) || model.Buffer().Equals(text) != undone)
            state.SkipWithError("not at the last line of the text expected");
    }
    memo->Tag = 0;
    ProgramWindows::SettleEvents();
}

void BM_KeyWithLineIndex(benchmark::State &state, bool indexed)
{
    MemoModel model;
    model.ReplaceAll(textOf("lines64").left(qsizetype(64) << 20));
    if (indexed)
        benchmark::DoNotOptimize(model.LineCount());
    model.SetCaret(model.Size() / 2);
    int typed = 0;
    for (auto _ : state) {
        model.Insert("a", MemoModel::EditKind::Typing);
        if (++typed % 64 == 0) {
            for (int i = 0; i < 64; ++i)
                model.DeleteBackward();
        }
    }
    if (model.Lines().Built() != indexed)
        state.SkipWithError("the line index was not as asked");
}

void registerBenchmarks()
{
    using benchmark::RegisterBenchmark;
    const auto ms = benchmark::kMillisecond;
    std::vector<std::string> texts = {"lines64", "line10"};
    if (big())
        texts.push_back("lines1024");
    for (const std::string &sample : texts) {
        const int runs = sample == "lines1024" ? 3 : 10;
        RegisterBenchmark(("FindAsYouType/" + sample).c_str(), BM_FindAsYouType, sample)
            ->Unit(ms)->UseManualTime()->Iterations(runs);
        RegisterBenchmark(("PlainMemmem4MiB/" + sample).c_str(), BM_PlainMemmem4MiB, sample)->Unit(ms)->UseRealTime();
        RegisterBenchmark(("ReplaceAll/" + sample).c_str(), BM_ReplaceAll, sample)
            ->Unit(ms)->UseManualTime()->Iterations(sample == "lines1024" ? 1 : 5);
        RegisterBenchmark(("PlainReplace/" + sample).c_str(), BM_PlainReplace, sample)
            ->Unit(ms)->UseRealTime()->Iterations(sample == "lines1024" ? 1 : 5);
    }
    const std::string countIn = big() ? "lines1024" : "lines64";
    for (const bool present : {false, true}) {
        const std::string what = present ? "present/" : "absent/";
        RegisterBenchmark(("Count/" + what + countIn).c_str(), BM_Count, countIn, present)
            ->Unit(ms)->UseManualTime()->Iterations(3);
        RegisterBenchmark(("CountInCore/" + what + countIn).c_str(), BM_CountInCore, countIn, present)
            ->Unit(ms)->UseRealTime()->Iterations(3);
    }
    RegisterBenchmark(("PlainMemchr/" + countIn).c_str(), BM_PlainMemchr, countIn)->Unit(ms)->UseRealTime();
    const std::string lineIn = big() ? "lines1024" : "lines64";
    RegisterBenchmark(("GoToLastLine/first/" + lineIn).c_str(), BM_GoToLastLine, lineIn, false)
        ->Unit(ms)->UseManualTime()->Iterations(3);
    RegisterBenchmark(("GoToLastLine/after/" + lineIn).c_str(), BM_GoToLastLine, lineIn, true)
        ->Unit(ms)->UseManualTime()->Iterations(10);
    for (const bool undone : {false, true})
        RegisterBenchmark(("GoToLastLine/" + std::string(undone ? "afterItsUndo/" : "afterReplaceAll/") + lineIn).c_str(),
                          BM_GoToLineAfterReplaceAll, lineIn, undone)
            ->Unit(ms)->UseManualTime()->Iterations(3);
    for (int round = 0; round < 2; ++round) {
        // Each twice, in turns, so that a noisy moment weighs on both.
        RegisterBenchmark(("KeyWithLineIndex/without/" + std::to_string(round)).c_str(), BM_KeyWithLineIndex, false)
            ->UseRealTime();
        RegisterBenchmark(("KeyWithLineIndex/with/" + std::to_string(round)).c_str(), BM_KeyWithLineIndex, true)
            ->UseRealTime();
    }
}

void printSummary(const RatioReporter &reporter)
{
    std::printf("\nOurs against the least the work can cost (times, lower is better):\n");
    std::vector<std::string> texts = {"lines64", "line10"};
    if (big())
        texts.push_back("lines1024");
    for (const std::string &sample : texts) {
        reporter.PrintRatio("FindAsYouType/" + sample, "PlainMemmem4MiB/" + sample);
        reporter.PrintRatio("ReplaceAll/" + sample, "PlainReplace/" + sample);
    }
    const std::string countIn = big() ? "lines1024" : "lines64";
    reporter.PrintRatio("Count/absent/" + countIn, "PlainMemchr/" + countIn);
    reporter.PrintRatio("Count/present/" + countIn, "PlainMemchr/" + countIn);
    reporter.PrintRatio("CountInCore/absent/" + countIn, "PlainMemchr/" + countIn);
    reporter.PrintRatio("CountInCore/present/" + countIn, "PlainMemchr/" + countIn);
    for (int round = 0; round < 2; ++round)
        reporter.PrintRatio("KeyWithLineIndex/with/" + std::to_string(round),
                            "KeyWithLineIndex/without/" + std::to_string(round));
    std::printf("\nAims: find as you type <= 50 ms; count >= 1 GB/s, no stall over 16 ms; Replace All <= 0.5 s "
                "(64 MiB), <= 0.1 s (10 MiB line), <= 5 s (1 GiB); go to line <= 20 ms; a key with the line index "
                "within 1.05x.\n");
}

} // namespace

BenchProgram benchProgram()
{
    BenchProgram program;
    program.application = true;
    program.setUp = [] {
        ProgramWindows::Start();
        registerBenchmarks();
    };
    program.summary = printSummary;
    program.tearDown = [] {
        for (TChildForm *window : MainForm->MDIChildren())
            window->Memo1->Tag = 0;
        ProgramWindows::End();
    };
    return program;
}
