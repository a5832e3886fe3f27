// What the recovery records cost, in one run, against the same work
// without them:
//
// - one key typed with its repaint in a document window of 1 KiB, of
//   64 MiB and of a 10 MiB line (typed at its end) opened from a file,
//   records on against off: the median and the
//   99th percentile of every key's own time, once the records have started
//   and the first compaction (which copies the file) has finished; apart,
//   the first key, which starts the records, the keys typed while that
//   compaction runs, and the first two keys when the records start from
//   the shown text itself;
// - a 20 MiB paste into a 1 KiB document, and Select All + Delete in 64 MiB,
//   on against off;
// - a 64 MiB and a 1 GiB text rebuilt from records of 10,000 changes,
//   against a plain load of the same text (TextFile::load), and from Да to
//   its editable window against Open's work on the same text to its window;
// - the start-up question with 40 documents whose files lie on a file
//   system that never answers: its delay after the offer begins;
// - the bytes written for each typed key and for each 20 MiB paste, and
//   the bytes of records after twelve 20 MiB pastes and after they are
//   all deleted;
// - the digest every open and save takes of 64 MiB, beside a plain read.
//
// "Off" is RecoveryFolder::SetEnabled(false) with the program's writer
// stopped; "on" is the program as it runs, its one writer live. Each on/off
// pair runs as off, on, on, off, so that a machine getting busier or quieter
// during the run weighs on both alike. The program runs in folders of its
// own (HOME and the XDG folders), so no record ever reaches the user's
// state folder. The 1 GiB case needs about 3 GiB of disk and of memory and
// is skipped, saying so, when either is short.

#include "PaintCounter.h"
#include "ProcessFigures.h"
#include "BenchMain.h"
#include "ProgramWindows.h"
#include "RatioReporter.h"
#include "SampleText.h"
#include "support/TestEnvironment.h"

#include "ChildUnit/ChildUnit.h"
#include "ChildUnit/DocumentRecorder.h"
#include "ChildUnit/DocumentWatch.h"
#include "MainUnit/MainUnit.h"
#include "platform/core/text/CodePage.h"
#include "platform/core/errors/Exceptions.h"
#include "platform/core/memo/MemoModel.h"
#include "platform/core/recovery/RecoveryDigest.h"
#include "platform/core/recovery/RecoveryFolder.h"
#include "platform/core/recovery/RecoveryRebuild.h"
#include "platform/core/recovery/RecoveryRecord.h"
#include "platform/core/recovery/RecoveryWriter.h"
#include "platform/core/files/TextFile.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/RecoveryService.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QAbstractButton>
#include <QPointer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Sample files

enum Sample { Small, Lines64, Line10 };

const char *const sampleNames[] = {"small", "lines64", "line10"};
const qsizetype sampleBytes[] = {1024, qsizetype(64) << 20, qsizetype(10) << 20};
const SampleText::Shape sampleShapes[] = {SampleText::Lines, SampleText::Lines, SampleText::OneLine};
const qsizetype pasteBytes = qsizetype(20) << 20;

/** The benchmark's own files, inside its private folders. */
QTemporaryDir &folder()
{
    static QTemporaryDir dir(TestEnvironment::root() + QStringLiteral("/bench-XXXXXX"));
    return dir;
}

QString sampleFile(Sample sample)
{
    static std::map<Sample, QString> made;
    QString &name = made[sample];
    if (name.isEmpty()) {
        name = folder().filePath(QString::fromLatin1(sampleNames[sample]) + QStringLiteral(".txt"));
        if (!SampleText(sampleShapes[sample]).writeFile(name, sampleBytes[sample]))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
    }
    return name;
}

// ---------------------------------------------------------------------------
// Recovery on and off, and what the writer has done

/** Off: the writer stopped (its records go) and none started again; on: started by the next change. */
void setRecovery(bool on)
{
    if (!on)
        RecoveryService::End();
    RecoveryFolder::SetEnabled(on);
}

/** The record files of a document, by name. */
QStringList recordFiles(const QString &id)
{
    const QString prefix = id + QLatin1Char('.');
    QStringList names;
    const QStringList all = QDir(RecoveryFolder::Path()).entryList({QLatin1String("*") + RecoveryRecord::FileSuffix},
                                                                   QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : all) {
        if (name.startsWith(prefix))
            names.append(name);
    }
    return names;
}

qint64 recordBytes(const QString &id)
{
    qint64 bytes = 0;
    for (const QString &name : recordFiles(id))
        bytes += QFileInfo(QDir(RecoveryFolder::Path()).filePath(name)).size();
    return bytes;
}

/**
 * Waits until the writer has written and synced everything handed to it
 * and no compaction is under way: the document is down to one generation
 * file. False when that does not happen within the limit.
 */
bool settled(RecoveryWriter &writer, const QString &id, int limitSeconds = 120)
{
    QDeadlineTimer deadline(qint64(limitSeconds) * 1000);
    for (;;) {
        writer.Flush();
        if (recordFiles(id).size() == 1)
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
}

/** The program's writer settled for a document; true at once when records are off. */
bool settled(const QString &id)
{
    RecoveryService *service = RecoveryService::Running();
    // The service's flush hands over what a document still has to send in slices.
    return !service || (service->Flush() && settled(service->Writer(), id));
}

/** The document's text as its records rebuild it; outcome set. */
QByteArray rebuilt(const QString &id, RecoveryRebuild::Outcome &outcome, size_t *edits = nullptr)
{
    outcome = RecoveryRebuild::Outcome::ReadFailed;
    const QStringList files = recordFiles(id);
    if (files.size() != 1)
        return QByteArray();
    const int fd = ::open(QFile::encodeName(QDir(RecoveryFolder::Path()).filePath(files.first())).constData(),
                          O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    const RecoveryRecord::ParsedFile parsed = RecoveryRecord::Parse(fd);
    if (edits)
        *edits = parsed.edits.size();
    QByteArray text = RecoveryRebuild::Text(fd, parsed, outcome);
    ::close(fd);
    return text;
}

/** Bytes this process has caused to be written to storage (all its threads). */
qint64 processWriteBytes()
{
    return procFigure(QStringLiteral("/proc/self/io"), "write_bytes:");
}

// ---------------------------------------------------------------------------
// A document window of the program, shown, opened from a file

/** A file opened as Open opens it, in a document window of its own, closed again without a question. */
class OpenedDocument
{
public:
    explicit OpenedDocument(Sample sample)
    {
        MainForm->OpenDocument(sampleFile(sample));
        window = ChildForm;
        memo = window->Memo1;
        paints = std::make_unique<PaintCounter>(*memo);
        ProgramWindows::SettleEvents();
        memo->repaint();
    }

    ~OpenedDocument()
    {
        if (!window)
            return;
        memo->Tag = 0; // unchanged: no question
        window->Close();
        ProgramWindows::SettleEvents();
    }

    const QString &Id() const { return window->Recorder->Id(); }

    /** Lets the updates the last input asked for paint; false when none came. */
    bool paintPending()
    {
        const int before = paints->count();
        for (int round = 0; round < 10 && paints->count() == before; ++round)
            QCoreApplication::processEvents();
        return paints->count() != before;
    }

    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(memo, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(memo, &release);
    }

    /** The Cyrillic letter "а" typed. */
    void typeLetter() { key(0x0410, Qt::NoModifier, QStringLiteral("\u0430")); }

    /** The caret in the middle of the text, on the row a quarter down the view (as bench_memo places it). */
    void caretToMiddle()
    {
        memo->SetSelection(int(memo->Model().Size() / 2), 0);
        memo->repaint();
        memo->SetSelection(int(memo->PositionAt(QPoint(memo->width() / 2, memo->height() / 4))), 0);
        memo->repaint();
    }

    QPointer<TChildForm> window;
    TMemo *memo = nullptr;
    std::unique_ptr<PaintCounter> paints;
};

// ---------------------------------------------------------------------------
// Per-key times

/** Each timed step's own seconds, by case ("Key/small-on"), over every run of the case. */
std::map<std::string, std::vector<double>> &samples()
{
    static std::map<std::string, std::vector<double>> all;
    return all;
}

/** Nearest-rank percentile, 0 < p <= 100; negative when there is nothing. */
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    size_t rank = size_t(std::ceil(p / 100 * double(values.size())));
    rank = std::clamp<size_t>(rank, 1, values.size());
    return values[rank - 1];
}

/** Times one step, keeps its seconds for the case and for Google Benchmark. */
class StepTimer
{
public:
    StepTimer(benchmark::State &state, std::string name)
        : state_(state)
        , times_(samples()[name])
    {
        start_ = std::chrono::steady_clock::now();
    }
    ~StepTimer()
    {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        times_.push_back(seconds);
        state_.SetIterationTime(seconds);
    }

private:
    benchmark::State &state_;
    std::vector<double> &times_;
    std::chrono::steady_clock::time_point start_;
};

/** Runs step (keys sent to the document) as one timed step, with its repaint; false when nothing was painted. */
template <typename Step>
bool timedStep(benchmark::State &state, const std::string &name, OpenedDocument &document, Step &&step)
{
    StepTimer timer(state, name);
    step();
    return document.paintPending();
}

std::string caseName(const char *what, Sample sample, bool on)
{
    return std::string(what) + "/" + sampleNames[sample] + (on ? "-on" : "-off");
}

void putPercentiles(benchmark::State &state, const std::string &name)
{
    const std::vector<double> &times = samples()[name];
    state.counters["median_ms"] = percentile(times, 50) * 1000;
    state.counters["p99_ms"] = percentile(times, 99) * 1000;
}

/** The records must give back exactly the shown text: a check that they really kept every change. */
void checkRecords(benchmark::State &state, OpenedDocument &document, bool on)
{
    if (!on) {
        if (RecoveryService::Running() || !recordFiles(document.Id()).isEmpty())
            state.SkipWithError("records were written with recovery off");
        return;
    }
    if (!settled(document.Id())) {
        state.SkipWithError("the records did not settle");
        return;
    }
    RecoveryRebuild::Outcome outcome;
    if (rebuilt(document.Id(), outcome) != document.memo->Lines.Text() || outcome != RecoveryRebuild::Outcome::Done)
        state.SkipWithError("the records do not rebuild the text");
}

// ---------------------------------------------------------------------------
// Keys

/** Keys once the records run steadily: after the first key started them and its compaction ended. */
void BM_Key(benchmark::State &state, Sample sample, bool on)
{
    setRecovery(on);
    OpenedDocument document(sample);
    // The long line is typed at its end, as bench_memo types it.
    if (sample == Line10)
        document.key(Qt::Key_End, Qt::ControlModifier);
    else
        document.caretToMiddle();
    document.typeLetter();
    document.paintPending();
    if (!settled(document.Id())) {
        state.SkipWithError("the records did not settle");
        return;
    }
    document.typeLetter();
    document.paintPending();
    const qsizetype before = document.memo->Model().Size();
    const std::string name = caseName("Key", sample, on);
    for (auto _ : state) {
        const bool painted = timedStep(state, name, document, [&] { document.typeLetter(); });
        if (!painted)
            state.SkipWithError("no paint after a key");
    }
    putPercentiles(state, name);
    if (document.memo->Model().Size() != before + qsizetype(state.iterations()))
        state.SkipWithError("not every key typed");
    checkRecords(state, document, on);
}

/** The first key after the file was opened: it starts the records (and, on, the compaction that copies the file). */
void BM_FirstKey(benchmark::State &state, Sample sample, bool on)
{
    setRecovery(on);
    const std::string name = caseName("FirstKey", sample, on);
    for (auto _ : state) {
        state.PauseTiming();
        OpenedDocument document(sample);
        document.caretToMiddle();
        state.ResumeTiming();
        const bool painted = timedStep(state, name, document, [&] { document.typeLetter(); });
        state.PauseTiming();
        if (!painted)
            state.SkipWithError("no paint after a key");
        // The copy of the file is done before the next document opens.
        if (on && !settled(document.Id()))
            state.SkipWithError("the records did not settle");
        state.ResumeTiming();
    }
    putPercentiles(state, name);
}

/** Keys right after the first one, while the compaction it set off copies the 64 MiB file. */
void BM_KeysDuringCompaction(benchmark::State &state, bool on)
{
    setRecovery(on);
    OpenedDocument document(Lines64);
    document.caretToMiddle();
    document.typeLetter();
    document.paintPending();
    // The compaction starts with the writer's next batch: its new generation file shows it has begun.
    QElapsedTimer waited;
    waited.start();
    while (on && recordFiles(document.Id()).size() < 2 && waited.elapsed() < 2000)
        QThread::msleep(1);
    const std::string name = caseName("CompactionKey", Lines64, on);
    for (auto _ : state) {
        const bool painted = timedStep(state, name, document, [&] { document.typeLetter(); });
        if (!painted)
            state.SkipWithError("no paint after a key");
    }
    // Whether the copy outlasted the keys: then every key met it.
    state.counters["still_compacting"] = on && recordFiles(document.Id()).size() > 1 ? 1 : 0;
    putPercentiles(state, name);
    checkRecords(state, document, on);
}

/** The digest of the text that every open and save takes, beside a plain read of the file. */
void BM_Digest(benchmark::State &state)
{
    const QByteArray text = plainRead(sampleFile(Lines64));
    for (auto _ : state)
        benchmark::DoNotOptimize(RecoveryDigest::ofText(text));
}

void BM_PlainRead(benchmark::State &state)
{
    const QString file = sampleFile(Lines64);
    QByteArray bytes;
    for (auto _ : state) {
        state.PauseTiming();
        bytes = QByteArray();
        state.ResumeTiming();
        bytes = plainRead(file);
        benchmark::DoNotOptimize(bytes.constData());
    }
}

/**
 * The first two keys when the records start from the shown text itself (a
 * document read from a pipe, or whose whole text was replaced): the first
 * key hands the text to the writer as its snapshot, shared, not copied.
 */
void BM_KeysFromShownText(benchmark::State &state, bool on)
{
    setRecovery(on);
    const QByteArray text = plainRead(sampleFile(Lines64)) + 'x';
    std::vector<double> &first = samples()[caseName("ShownTextKey1", Lines64, on)];
    std::vector<double> &second = samples()[caseName("ShownTextKey2", Lines64, on)];
    for (auto _ : state) {
        state.PauseTiming();
        OpenedDocument document(Lines64);
        document.memo->Lines.SetText(text);
        document.caretToMiddle();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        document.typeLetter();
        bool painted = document.paintPending();
        const auto between = std::chrono::steady_clock::now();
        document.typeLetter();
        painted = document.paintPending() && painted;
        const auto end = std::chrono::steady_clock::now();
        first.push_back(std::chrono::duration<double>(between - start).count());
        second.push_back(std::chrono::duration<double>(end - between).count());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.PauseTiming();
        if (!painted)
            state.SkipWithError("no paint after a key");
        if (on && !settled(document.Id()))
            state.SkipWithError("the records did not settle");
        else
            checkRecords(state, document, on);
        state.ResumeTiming();
    }
}

// ---------------------------------------------------------------------------
// A large paste, a large delete

void putPasteOnClipboard()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QByteArray bytes = SampleText(SampleText::Lines).take(pasteBytes);
    QGuiApplication::clipboard()->setText(CodePage::decode(bytes));
}

/** Ctrl+V of 20 MiB at the end of a 1 KiB document, with its repaint; undone outside the time. */
void BM_Paste(benchmark::State &state, bool on)
{
    putPasteOnClipboard();
    setRecovery(on);
    OpenedDocument document(Small);
    document.key(Qt::Key_End, Qt::ControlModifier);
    document.typeLetter();
    document.paintPending();
    const qsizetype before = document.memo->Model().Size();
    const std::string name = caseName("Paste20", Small, on);
    for (auto _ : state) {
        state.PauseTiming();
        if (!settled(document.Id()))
            state.SkipWithError("the records did not settle");
        state.ResumeTiming();
        const bool painted = timedStep(state, name, document, [&] { document.key(Qt::Key_V, Qt::ControlModifier); });
        state.PauseTiming();
        if (!painted || document.memo->Model().Size() != before + pasteBytes)
            state.SkipWithError("the paste did not arrive");
        document.key(Qt::Key_Z, Qt::ControlModifier);
        document.paintPending();
        state.ResumeTiming();
    }
    putPercentiles(state, name);
    checkRecords(state, document, on);
}

/** Ctrl+A, Delete and the repaint in 64 MiB; the text brought back by Ctrl+Z outside the time. */
void BM_DeleteAll(benchmark::State &state, bool on)
{
    setRecovery(on);
    OpenedDocument document(Lines64);
    document.caretToMiddle();
    document.typeLetter();
    document.paintPending();
    const std::string name = caseName("DeleteAll", Lines64, on);
    for (auto _ : state) {
        state.PauseTiming();
        if (!settled(document.Id()))
            state.SkipWithError("the records did not settle");
        state.ResumeTiming();
        const bool painted = timedStep(state, name, document, [&] {
            document.key(Qt::Key_A, Qt::ControlModifier);
            document.key(Qt::Key_Delete);
        });
        state.PauseTiming();
        if (!painted || document.memo->Model().Size() != 0)
            state.SkipWithError("the text was not deleted");
        document.key(Qt::Key_Z, Qt::ControlModifier);
        document.paintPending();
        state.ResumeTiming();
    }
    putPercentiles(state, name);
    checkRecords(state, document, on);
}

// ---------------------------------------------------------------------------
// Bytes written

struct WrittenBytes
{
    double recordPerKey = -1;
    double diskPerKeyFast = -1;
    double diskPerKeyPaced = -1;
    double recordPerPaste = -1;
    double diskPerPaste = -1;
    qint64 pastedText = -1;
    qint64 pastedRecords = -1;
    qint64 deletedText = -1;
    qint64 deletedRecords = -1;
} written;

/**
 * Keys in a 1 KiB document: what each adds to the record file, and what
 * the process writes to storage for it (/proc/self/io), typed back to back
 * and typed one every 250 ms, so that each is synced on its own.
 */
void BM_BytesPerKey(benchmark::State &state)
{
    setRecovery(true);
    const int fastKeys = 500;
    const int pacedKeys = 20;
    for (auto _ : state) {
        OpenedDocument document(Small);
        document.caretToMiddle();
        document.typeLetter();
        document.paintPending();
        if (!settled(document.Id())) {
            state.SkipWithError("the records did not settle");
            break;
        }
        qint64 records = recordBytes(document.Id());
        qint64 disk = processWriteBytes();
        for (int i = 0; i < fastKeys; ++i) {
            document.typeLetter();
            document.paintPending();
        }
        settled(document.Id());
        written.recordPerKey = double(recordBytes(document.Id()) - records) / fastKeys;
        written.diskPerKeyFast = double(processWriteBytes() - disk) / fastKeys;

        disk = processWriteBytes();
        for (int i = 0; i < pacedKeys; ++i) {
            document.typeLetter();
            document.paintPending();
            QTest::qWait(RecoveryWriter::SyncDelayMs + 50);
        }
        settled(document.Id());
        written.diskPerKeyPaced = double(processWriteBytes() - disk) / pacedKeys;
        checkRecords(state, document, true);
    }
    state.counters["record_B_per_key"] = written.recordPerKey;
    state.counters["disk_B_per_key_fast"] = written.diskPerKeyFast;
    state.counters["disk_B_per_key_paced"] = written.diskPerKeyPaced;
}

/**
 * 20 MiB pastes into a 1 KiB document, each undone: the record of one
 * paste, and what the process writes to storage per paste, compactions
 * the pastes set off included.
 */
void BM_BytesPerPaste(benchmark::State &state)
{
    putPasteOnClipboard();
    setRecovery(true);
    const int pastes = 4;
    for (auto _ : state) {
        OpenedDocument document(Small);
        document.key(Qt::Key_End, Qt::ControlModifier);
        document.typeLetter();
        document.paintPending();
        if (!settled(document.Id())) {
            state.SkipWithError("the records did not settle");
            break;
        }
        // The record of the first paste, before its compaction: the journal's growth.
        const QStringList files = recordFiles(document.Id());
        const QString path = QDir(RecoveryFolder::Path()).filePath(files.first());
        const qint64 before = QFileInfo(path).size();
        qint64 disk = 0;
        for (int i = 0; i < pastes; ++i) {
            const qint64 start = processWriteBytes();
            document.key(Qt::Key_V, Qt::ControlModifier);
            document.paintPending();
            RecoveryService::Running()->Flush();
            if (i == 0 && QFileInfo::exists(path))
                written.recordPerPaste = double(QFileInfo(path).size() - before);
            settled(document.Id());
            disk += processWriteBytes() - start;
            document.key(Qt::Key_Z, Qt::ControlModifier);
            document.paintPending();
            settled(document.Id());
        }
        written.diskPerPaste = double(disk) / pastes;
        checkRecords(state, document, true);
    }
    state.counters["record_B_per_paste"] = written.recordPerPaste;
    state.counters["disk_B_per_paste"] = written.diskPerPaste;
}

/**
 * Twelve 20 MiB pastes into a 1 KiB document, then Select All and Delete:
 * the bytes of its records against its text, once the writer has settled
 * after the pastes and after the deletion.
 */
void BM_TwelvePastes(benchmark::State &state)
{
    putPasteOnClipboard();
    setRecovery(true);
    for (auto _ : state) {
        OpenedDocument document(Small);
        document.key(Qt::Key_End, Qt::ControlModifier);
        for (int i = 0; i < 12; ++i) {
            document.key(Qt::Key_V, Qt::ControlModifier);
            document.paintPending();
        }
        if (!settled(document.Id())) {
            state.SkipWithError("the records did not settle");
            break;
        }
        written.pastedText = document.memo->Model().Size();
        written.pastedRecords = recordBytes(document.Id());
        document.key(Qt::Key_A, Qt::ControlModifier);
        document.key(Qt::Key_Delete);
        document.paintPending();
        if (!settled(document.Id())) {
            state.SkipWithError("the records did not settle");
            break;
        }
        written.deletedText = document.memo->Model().Size();
        written.deletedRecords = recordBytes(document.Id());
        checkRecords(state, document, true);
    }
}

// ---------------------------------------------------------------------------
// Rebuilding a text from its records

constexpr int rebuildEdits = 10000;

/** Records of a text with 10,000 changes over it, written by a writer of its own, and the same text as a plain file. */
class RebuildCase
{
public:
    explicit RebuildCase(qsizetype bytes)
        : bytes_(bytes)
        , id_(QStringLiteral("rebuild-%1").arg(bytes >> 20))
    {
    }

    ~RebuildCase()
    {
        if (writer_) {
            writer_->Discard(id_);
            writer_->Flush();
        }
        for (const QString &name : recordFiles(id_))
            QFile::remove(QDir(RecoveryFolder::Path()).filePath(name));
        if (!plainFile_.isEmpty())
            QFile::remove(plainFile_);
    }

    /** The records left as a program that is gone leaves them: its writer stops, they stay for a start to find. */
    void LeaveRecords() { writer_.reset(); }

    /** Empty when ready, else why not. */
    QString Prepare();

    qsizetype Bytes() const { return bytes_; }
    const QString &PlainFile() const { return plainFile_; }
    QString RecordFile() const
    {
        const QStringList files = recordFiles(id_);
        return files.size() == 1 ? QDir(RecoveryFolder::Path()).filePath(files.first()) : QString();
    }
    quint64 Digest() const { return digest_; }

private:
    qsizetype bytes_;
    QString id_;
    std::unique_ptr<RecoveryWriter> writer_;
    std::atomic<bool> failed_{false};
    QString plainFile_;
    quint64 digest_ = 0;
    bool prepared_ = false;
    QString why_;
};

qint64 freeDisk(const QString &path)
{
    struct statvfs status;
    if (::statvfs(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return qint64(status.f_bavail) * qint64(status.f_frsize);
}

QString RebuildCase::Prepare()
{
    if (prepared_)
        return why_;
    prepared_ = true;
    // The records hold the text once, the plain file once more; in memory
    // the text, its changed copy, then the rebuilt text and the loaded one.
    const qint64 need = 3 * qint64(bytes_);
    const qint64 disk = std::min(freeDisk(folder().path()), freeDisk(TestEnvironment::root()));
    const qint64 memory = procFigure(QStringLiteral("/proc/meminfo"), "MemAvailable:") * 1024;
    if (disk < need || memory < need) {
        why_ = QStringLiteral("skipped: needs %1 MiB of disk and of memory, has %2 MiB of disk and %3 MiB of memory")
                   .arg(need >> 20)
                   .arg(disk >> 20)
                   .arg(memory >> 20);
        std::printf("%s: %s\n", qPrintable(id_), qPrintable(why_));
        return why_;
    }

    // The text: whole lines of the 64 MiB sample, repeated as often as it
    // takes, without a lone CR at the end: a text as the text area holds it.
    QByteArray lines = plainRead(sampleFile(Lines64));
    lines.truncate(lines.lastIndexOf("\r\n") + 2);
    QByteArray base(bytes_, Qt::Uninitialized);
    for (qsizetype at = 0; at < bytes_; at += lines.size())
        std::memcpy(base.data() + at, lines.constData(), size_t(std::min(lines.size(), bytes_ - at)));
    if (base.endsWith('\r'))
        base[bytes_ - 1] = '.';

    RecoveryWriter::Listener listener;
    listener.failed = [this](const QString &, const QString &) { failed_ = true; };
    listener.overflowed = [this](const QString &) { failed_ = true; };
    writer_ = std::make_unique<RecoveryWriter>(std::move(listener));
    RecoveryWriter::Base snapshot;
    snapshot.text = base;
    writer_->Begin(id_, QStringLiteral("rebuild"), QByteArray(), std::move(snapshot));

    // Typing in 500 places, seeded: each place takes 10 letters, each
    // followed by a Delete of the byte after it, as when a word is typed
    // over. The text keeps its size, and the text after all the changes is
    // the base with those bytes overwritten in turn.
    QByteArray expected = base;
    expected.detach();
    base = QByteArray();
    QRandomGenerator random(17);
    quint64 sequence = 0;
    for (int place = 0; place < rebuildEdits / 20; ++place) {
        // Over ten letters of a line: a Delete at a line break would take the CR LF whole.
        qint64 at;
        do {
            at = qint64(random.bounded(quint64(bytes_ - 64)));
        } while (std::any_of(expected.constData() + at, expected.constData() + at + 10,
                             [](char c) { return c == '\r' || c == '\n'; }));
        for (int i = 0; i < 10; ++i) {
            const char letter = char(0xE0 + random.bounded(32));
            writer_->Edit(id_, ++sequence, at + i, 0, QByteArray(1, letter));
            writer_->Edit(id_, ++sequence, at + i + 1, 1, QByteArray());
            expected[at + i] = letter;
        }
    }
    if (!settled(*writer_, id_) || failed_) {
        why_ = QStringLiteral("the records could not be written");
        return why_;
    }
    plainFile_ = folder().filePath(id_ + QStringLiteral(".txt"));
    if (!plainWrite(plainFile_, expected, false)) {
        why_ = QStringLiteral("the plain file could not be written");
        return why_;
    }
    digest_ = RecoveryDigest::ofText(expected);
    return why_;
}

std::map<qsizetype, std::unique_ptr<RebuildCase>> &rebuildCases()
{
    static std::map<qsizetype, std::unique_ptr<RebuildCase>> cases;
    return cases;
}

RebuildCase &rebuildCase(qsizetype bytes)
{
    std::unique_ptr<RebuildCase> &slot = rebuildCases()[bytes];
    if (!slot)
        slot = std::make_unique<RebuildCase>(bytes);
    return *slot;
}

/** Parse + Text from the generation file, freed outside the time. */
void BM_Rebuild(benchmark::State &state, qsizetype bytes)
{
    RebuildCase &rebuild = rebuildCase(bytes);
    const QString why = rebuild.Prepare();
    if (!why.isEmpty()) {
        state.SkipWithError(why.toUtf8().constData());
        return;
    }
    const QByteArray file = QFile::encodeName(rebuild.RecordFile());
    QByteArray text;
    size_t edits = 0;
    RecoveryRebuild::Outcome outcome = RecoveryRebuild::Outcome::Done;
    for (auto _ : state) {
        state.PauseTiming();
        text = QByteArray();
        state.ResumeTiming();
        const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
        const RecoveryRecord::ParsedFile parsed = RecoveryRecord::Parse(fd);
        text = RecoveryRebuild::Text(fd, parsed, outcome);
        ::close(fd);
        edits = parsed.edits.size();
    }
    if (outcome != RecoveryRebuild::Outcome::Done || edits != size_t(rebuildEdits) || text.size() != rebuild.Bytes()
        || RecoveryDigest::ofText(text) != rebuild.Digest())
        state.SkipWithError("the records do not rebuild the text");
}

/** Answers the next message box with button once it shows; clock starts then. */
class BoxAnswer
{
public:
    BoxAnswer(QMessageBox::StandardButton button, QElapsedTimer &clock)
    {
        clock.invalidate();
        QObject::connect(&poll_, &QTimer::timeout, [this, button, &clock] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box == answered_)
                return;
            answered_ = box;
            clock.start();
            if (QAbstractButton *answer = box->button(button))
                answer->click();
        });
        poll_.start(1);
    }

private:
    QTimer poll_;
    QPointer<QMessageBox> answered_;
};

/**
 * From Да to the restored window, shown and editable: the text rebuilt
 * from its records off the window thread, its window made and painted.
 * The records are left as they were after each round.
 */
void BM_RestoreToWindow(benchmark::State &state, qsizetype bytes)
{
    RebuildCase &rebuild = rebuildCase(bytes);
    const QString why = rebuild.Prepare();
    if (!why.isEmpty()) {
        state.SkipWithError(why.toUtf8().constData());
        return;
    }
    rebuild.LeaveRecords();
    setRecovery(true);
    bool whole = true;
    for (auto _ : state) {
        QElapsedTimer clock;
        TChildForm *restored = nullptr;
        {
            BoxAnswer yes(QMessageBox::Yes, clock);
            MainForm->OfferRecovery();
            restored = MainForm->ActiveMDIChild();
            ProgramWindows::SettleEvents();
        }
        state.SetIterationTime(clock.isValid() ? double(clock.nsecsElapsed()) / 1e9 : 0);
        whole = whole && clock.isValid() && restored && restored->Caption() == QLatin1String("rebuild")
            && restored->Memo1->Lines.Text().size() == rebuild.Bytes();
        // The writer stops with the records as they are; the window goes without a question.
        RecoveryService::Abandon();
        if (restored) {
            restored->Memo1->Tag = 0;
            restored->Close();
        }
        ProgramWindows::SettleEvents();
    }
    if (!whole)
        state.SkipWithError("the records were not given back whole");
}

/** The same text opened from its file by the program: Open's work once the file is chosen, to its window painted. */
void BM_OpenToWindow(benchmark::State &state, qsizetype bytes)
{
    RebuildCase &rebuild = rebuildCase(bytes);
    const QString why = rebuild.Prepare();
    if (!why.isEmpty()) {
        state.SkipWithError(why.toUtf8().constData());
        return;
    }
    bool whole = true;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        MainForm->OpenDocument(rebuild.PlainFile());
        TChildForm *opened = MainForm->ActiveMDIChild();
        ProgramWindows::SettleEvents();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        whole = whole && opened->Memo1->Lines.Text().size() == rebuild.Bytes();
        // The watch's own reading of the file is over before the next round.
        QDeadlineTimer deadline(120000);
        while (!opened->Watch->Idle() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        opened->Close();
        ProgramWindows::SettleEvents();
    }
    if (!whole)
        state.SkipWithError("the file did not open whole");
    // Its cases have run (each once, with fixed iterations): the room goes back before the next size.
    rebuildCases().erase(bytes);
}

/**
 * From the start-up's offer to its question on screen, with 40 documents
 * whose files lie on a file system that never answers (the tests' seam:
 * any open of such a file blocks).
 */
void BM_QuestionDelay(benchmark::State &state)
{
    const QString dead = folder().filePath(QStringLiteral("dead-mount"));
    {
        RecoveryWriter writer({});
        for (int i = 0; i < 40; ++i) {
            const QString id = QStringLiteral("dead-%1").arg(i);
            RecoveryWriter::Base base;
            base.kind = RecoveryWriter::Base::Kind::File;
            base.path = QStringLiteral("%1/letter-%2.txt").arg(dead).arg(i);
            base.size = 12;
            base.digest = RecoveryDigest::ofText(QByteArray(12, 'a'));
            writer.Begin(id, base.path, QByteArray(), base);
            writer.Edit(id, 1, 0, 0, QByteArray("x"));
        }
        writer.Flush();
    }
    std::mutex mutex;
    std::condition_variable never;
    bool released = false;
    RecoveryRebuild::SetStall([&](const QString &path) {
        if (!path.startsWith(dead))
            return;
        std::unique_lock<std::mutex> lock(mutex);
        never.wait(lock, [&] { return released; });
    });
    setRecovery(true);
    for (auto _ : state) {
        QElapsedTimer offered;
        offered.start();
        QElapsedTimer shown;
        double seconds = 0;
        {
            BoxAnswer cancel(QMessageBox::Cancel, shown);
            MainForm->OfferRecovery();
            seconds = shown.isValid() ? double(offered.nsecsElapsed() - shown.nsecsElapsed()) / 1e9 : 0;
        }
        state.SetIterationTime(seconds);
    }
    for (int i = 0; i < 40; ++i) {
        for (const QString &name : recordFiles(QStringLiteral("dead-%1").arg(i)))
            QFile::remove(QDir(RecoveryFolder::Path()).filePath(name));
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
    }
    never.notify_all();
    RecoveryRebuild::SetStall({});
}

/** TextFile::load of the same text, the old one freed outside the time. */
void BM_PlainOpen(benchmark::State &state, qsizetype bytes)
{
    RebuildCase &rebuild = rebuildCase(bytes);
    const QString why = rebuild.Prepare();
    if (!why.isEmpty()) {
        state.SkipWithError(why.toUtf8().constData());
        return;
    }
    QByteArray text;
    for (auto _ : state) {
        state.PauseTiming();
        text = QByteArray();
        state.ResumeTiming();
        try {
            text = TextFile::load(rebuild.PlainFile(), MemoModel::Capacity);
        } catch (const Exception &error) {
            state.SkipWithError(error.Message().toUtf8().constData());
            break;
        }
    }
    if (text.size() != rebuild.Bytes() || RecoveryDigest::ofText(text) != rebuild.Digest())
        state.SkipWithError("the plain open did not give the text");
}

// ---------------------------------------------------------------------------
// The summary

std::string ms(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f ms", seconds * 1000);
    return text;
}

std::string verdict(bool met)
{
    return met ? "met" : "MISSED";
}

void printOnOff(const char *what, const std::string &on, const std::string &off, bool keyTargets)
{
    const std::vector<double> &a = samples()[on];
    const std::vector<double> &b = samples()[off];
    if (a.empty() || b.empty())
        return;
    const double medianOn = percentile(a, 50), medianOff = percentile(b, 50);
    const double p99On = percentile(a, 99), p99Off = percentile(b, 99);
    const double ratio = medianOn / medianOff;
    const double extra = p99On - p99Off;
    std::printf("  %-30s median on %11s off %11s  on/off %5.2f", what, ms(medianOn).c_str(), ms(medianOff).c_str(),
                ratio);
    if (keyTargets)
        std::printf(" (<= 1.1: %s)", verdict(ratio <= 1.1).c_str());
    std::printf("\n  %-30s p99    on %11s off %11s  on-off %+.3f ms", "", ms(p99On).c_str(), ms(p99Off).c_str(),
                extra * 1000);
    if (keyTargets)
        std::printf(" (<= +1 ms: %s)", verdict(extra <= 0.001).c_str());
    std::printf("   [%zu / %zu steps]\n", a.size(), b.size());
}

void printSummary(const RatioReporter &reporter)
{
    std::printf("\nRecovery on beside off, this run (every step's own time):\n");
    printOnOff("key in 1 KiB", "Key/small-on", "Key/small-off", true);
    printOnOff("key in 64 MiB", "Key/lines64-on", "Key/lines64-off", true);
    printOnOff("key at the end of a 10 MiB line", "Key/line10-on", "Key/line10-off", true);
    printOnOff("first key in 1 KiB", "FirstKey/small-on", "FirstKey/small-off", false);
    printOnOff("first key in 64 MiB", "FirstKey/lines64-on", "FirstKey/lines64-off", false);
    printOnOff("key during the 1st compaction", "CompactionKey/lines64-on", "CompactionKey/lines64-off", true);
    printOnOff("shown-text base, 1st key 64 MiB", "ShownTextKey1/lines64-on", "ShownTextKey1/lines64-off", false);
    printOnOff("shown-text base, 2nd key 64 MiB", "ShownTextKey2/lines64-on", "ShownTextKey2/lines64-off", false);
    printOnOff("paste 20 MiB", "Paste20/small-on", "Paste20/small-off", false);
    printOnOff("Select All + Delete, 64 MiB", "DeleteAll/lines64-on", "DeleteAll/lines64-off", false);

    std::printf("\nRebuilt from records of %d changes beside a plain open of the same text:\n", rebuildEdits);
    for (const char *size : {"64", "1024"}) {
        const double rebuild = reporter.Seconds(std::string("Rebuild/") + size);
        const double open = reporter.Seconds(std::string("PlainOpen/") + size);
        if (rebuild <= 0 || open <= 0) {
            std::printf("  %5s MiB: not measured\n", size);
            continue;
        }
        std::printf("  %5s MiB  rebuild %12s  plain open %12s  rebuild/open %5.2f (<= 2: %s)\n", size,
                    ms(rebuild).c_str(), ms(open).c_str(), rebuild / open, verdict(rebuild / open <= 2).c_str());
    }

    std::printf("\nFrom Да to the editable window beside Open's work to its window, the same text:\n");
    for (const char *size : {"64", "1024"}) {
        const double restore = reporter.Seconds(std::string("RestoreToWindow/") + size);
        const double open = reporter.Seconds(std::string("OpenToWindow/") + size);
        if (restore <= 0 || open <= 0) {
            std::printf("  %5s MiB: not measured\n", size);
            continue;
        }
        std::printf("  %5s MiB  restore %12s  open %12s  restore/open %5.2f (<= 1.5: %s)\n", size,
                    ms(restore).c_str(), ms(open).c_str(), restore / open, verdict(restore / open <= 1.5).c_str());
    }
    const double question = reporter.Seconds("QuestionDelay/dead40");
    if (question > 0)
        std::printf("\nThe question with 40 documents whose files never answer: %s after the offer (< 1 s: %s)\n",
                    ms(question).c_str(), verdict(question < 1).c_str());

    const double digest = reporter.Seconds("Digest/lines64");
    const double read = reporter.Seconds("PlainRead/lines64");
    if (digest > 0 && read > 0)
        std::printf("\nThe digest of 64 MiB taken at every open and save: %s, beside a plain read %s: %.2f\n",
                    ms(digest).c_str(), ms(read).c_str(), digest / read);

    std::printf("\nBytes written:\n");
    if (written.recordPerKey >= 0)
        std::printf("  per typed key: %.0f B of records; to storage %.0f B typed back to back, %.0f B one key every %d ms\n",
                written.recordPerKey, written.diskPerKeyFast, written.diskPerKeyPaced, RecoveryWriter::SyncDelayMs + 50);
    if (written.recordPerPaste >= 0)
        std::printf("  per 20 MiB paste (%lld B of text): %.0f B of records (%.4fx), to storage %.0f B (%.2fx, compactions "
                "included)\n",
                static_cast<long long>(pasteBytes), written.recordPerPaste, written.recordPerPaste / double(pasteBytes),
                written.diskPerPaste, written.diskPerPaste / double(pasteBytes));
    if (written.pastedRecords >= 0)
        std::printf("  twelve 20 MiB pastes: %lld B of records for %lld B of text (%.3fx); after Select All + "
                    "Delete: %lld B of records for %lld B of text\n",
                    static_cast<long long>(written.pastedRecords), static_cast<long long>(written.pastedText),
                    double(written.pastedRecords) / double(std::max<qint64>(1, written.pastedText)),
                    static_cast<long long>(written.deletedRecords), static_cast<long long>(written.deletedText));
}

// ---------------------------------------------------------------------------

/** off, on, on, off: drift in the machine's load weighs on both alike. */
template <typename Register>
void abba(const std::string &name, Register &&add)
{
    const struct
    {
        bool on;
        const char *round;
    } order[] = {{false, "a"}, {true, "a"}, {true, "b"}, {false, "b"}};
    for (const auto &step : order)
        add(name + (step.on ? "-on/" : "-off/") + step.round, step.on);
}

void registerBenchmarks()
{
    using benchmark::RegisterBenchmark;
    const auto unit = benchmark::kMillisecond;
    for (const Sample sample : {Small, Lines64, Line10}) {
        abba(std::string("Key/") + sampleNames[sample], [&](const std::string &name, bool on) {
            RegisterBenchmark(name.c_str(), BM_Key, sample, on)->Unit(unit)->UseManualTime()->Iterations(1000);
        });
    }
    for (const Sample sample : {Small, Lines64}) {
        abba(std::string("FirstKey/") + sampleNames[sample], [&](const std::string &name, bool on) {
            RegisterBenchmark(name.c_str(), BM_FirstKey, sample, on)->Unit(unit)->UseManualTime()->Iterations(5);
        });
    }
    abba("KeysDuringCompaction/lines64", [&](const std::string &name, bool on) {
        RegisterBenchmark(name.c_str(), BM_KeysDuringCompaction, on)->Unit(unit)->UseManualTime()->Iterations(200);
    });
    abba("KeysFromShownText/lines64", [&](const std::string &name, bool on) {
        RegisterBenchmark(name.c_str(), BM_KeysFromShownText, on)->Unit(unit)->UseManualTime()->Iterations(20);
    });
    abba("Paste20/small", [&](const std::string &name, bool on) {
        RegisterBenchmark(name.c_str(), BM_Paste, on)->Unit(unit)->UseManualTime()->Iterations(5);
    });
    abba("DeleteAll/lines64", [&](const std::string &name, bool on) {
        RegisterBenchmark(name.c_str(), BM_DeleteAll, on)->Unit(unit)->UseManualTime()->Iterations(5);
    });
    RegisterBenchmark("Digest/lines64", BM_Digest)->Unit(unit)->UseRealTime();
    RegisterBenchmark("PlainRead/lines64", BM_PlainRead)->Unit(unit)->UseRealTime();
    RegisterBenchmark("BytesPerKey/small", BM_BytesPerKey)->Unit(unit)->Iterations(1);
    RegisterBenchmark("BytesPerPaste/small", BM_BytesPerPaste)->Unit(unit)->Iterations(1);
    RegisterBenchmark("TwelvePastes/small", BM_TwelvePastes)->Unit(unit)->Iterations(1);
    for (const int mib : {64, 1024}) {
        const qsizetype bytes = qsizetype(mib) << 20;
        const std::string size = std::to_string(mib);
        const int runs = mib < 1024 ? 10 : 3;
        RegisterBenchmark(("Rebuild/" + size).c_str(), BM_Rebuild, bytes)->Unit(unit)->UseRealTime()->Iterations(runs);
        RegisterBenchmark(("PlainOpen/" + size).c_str(), BM_PlainOpen, bytes)
            ->Unit(unit)
            ->UseRealTime()
            ->Iterations(runs);
        RegisterBenchmark(("RestoreToWindow/" + size).c_str(), BM_RestoreToWindow, bytes)
            ->Unit(unit)
            ->UseManualTime()
            ->Iterations(runs);
        RegisterBenchmark(("OpenToWindow/" + size).c_str(), BM_OpenToWindow, bytes)
            ->Unit(unit)
            ->UseManualTime()
            ->Iterations(runs);
    }
    RegisterBenchmark("QuestionDelay/dead40", BM_QuestionDelay)->Unit(unit)->UseManualTime()->Iterations(5);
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
        rebuildCases().clear();
        ProgramWindows::End();
    };
    return program;
}
