// Killed programs and torn record files: what a next start gives back must
// be the text as it stood at some change no older than the last one forced
// to disk, never a mix, never older.

#include "MainUnit/MainUnit.h"
#include "platform/core/recovery/RecoveryFolder.h"
#include "platform/core/recovery/RecoveryRebuild.h"
#include "platform/core/recovery/RecoveryRecord.h"
#include "platform/core/recovery/RecoveryWriter.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/RecoveryService.h"
#include "support/FileFixtures.h"
#include "support/Keyboard.h"
#include "support/ProgramFixture.h"
#include "support/RecoveryChild.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <unistd.h>

namespace {

enum class Document { Untitled, Small, Large };

/** What a start after the kill gives back: the records, or else the file that holds the text. */
QByteArray textAfterKill(RecoveryChild &child, const QString &opened, QString &how)
{
    const RecoveredText recovered = recoverFrom(child.stateFolder());
    if (recovered.documents > 1) {
        how = QStringLiteral("%1 documents offered").arg(recovered.documents);
        return "?";
    }
    const auto rebuilt = RecoveryRebuild::Outcome(recovered.outcome);
    if (recovered.documents == 1 && rebuilt == RecoveryRebuild::Outcome::Done) {
        how = QStringLiteral("records");
        return recovered.text;
    }
    // A save replaces the file the records were based on before it removes them: the file then holds the text.
    if (recovered.documents == 1 && !(rebuilt == RecoveryRebuild::Outcome::BaseChanged && !child.saves().isEmpty())) {
        how = QStringLiteral("records that cannot be rebuilt (outcome %1)").arg(recovered.outcome);
        return "?";
    }
    for (qsizetype i = child.saves().size() - 1; i >= 0; --i) {
        if (QFile::exists(child.saves().at(i))) {
            how = QStringLiteral("nothing offered; the saved file %1").arg(child.saves().at(i));
            return FileFixtures::contentOf(child.saves().at(i));
        }
    }
    how = QStringLiteral("nothing offered; the document's file");
    if (opened == QLatin1String("-"))
        return {};
    QFile file(opened);
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    // As the text area holds it: CR LF breaks (the sample files have them already).
    return file.readAll();
}

/** The steps from..to whose text this is, as a list for a failure message; empty when none. */
QList<int> stepsWith(const RecoveryChild &child, const QByteArray &text, int from, int to)
{
    const QByteArray name = RecoveryChild::nameOf(text);
    QList<int> found;
    for (const RecoveryChild::Step &step : child.steps()) {
        if (step.number >= from && step.number <= to && step.text == name)
            found.append(step.number);
    }
    // A step killed before its report, whose text was announced.
    const int next = child.lastStep() + 1;
    if (found.isEmpty() && child.expected().value(next) == name && next >= from)
        found.append(next);
    return found;
}

/** The machine's lock for cases of more than a GiB (flock on /tmp/quillora-big.lock), held while it lives. */
class BigCaseLock
{
public:
    explicit BigCaseLock(bool wanted)
    {
        if (!wanted)
            return;
        fd_ = ::open("/tmp/quillora-big.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~BigCaseLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    BigCaseLock(const BigCaseLock &) = delete;
    BigCaseLock &operator=(const BigCaseLock &) = delete;

private:
    int fd_ = -1;
};

/** The step that was the last older than a second when the child was killed at killedAt. */
int olderThanASecond(const RecoveryChild &child, qint64 killedAt)
{
    int floor = 0;
    for (const RecoveryChild::Step &done : child.steps()) {
        if (killedAt - done.reportedMs > 1000)
            floor = done.number;
    }
    return floor;
}

QString history(const RecoveryChild &child)
{
    QStringList lines;
    for (const RecoveryChild::Step &step : child.steps())
        lines.append(QStringLiteral("%1 %2 %3 durable %4")
                         .arg(step.number)
                         .arg(QString::fromLatin1(step.op), QString::fromLatin1(step.text))
                         .arg(step.durable));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestRecoveryKill : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void killedProgram_data();
    void killedProgram();
    void seededKills();
    void syncs_data();
    void syncs();
    void tornTail_data();
    void tornTail();

private:
    QString opened(Document document) const;

    QTemporaryDir files_;
    QString small_;
    QString large_;
    // The typed document of the torn-tail cases: its record file, and its text after each change.
    QString recordName_;
    QByteArray record_;
    QList<QByteArray> texts_;
};

void TestRecoveryKill::initTestCase()
{
    QVERIFY(files_.isValid());
    // Lines of words with CR LF, as the text area holds them, so the file is its own text.
    std::mt19937 random(17);
    const auto lines = [&](qsizetype size) {
        QByteArray text;
        text.reserve(size + 128);
        while (text.size() < size) {
            for (unsigned i = 0, n = 3 + random() % 12; i < n; ++i)
                text += QByteArray(int(1 + random() % 8), char('a' + random() % 26)) + ' ';
            text += "\xe0\xe1\xe2\r\n";
        }
        return text;
    };
    small_ = files_.filePath(QStringLiteral("small.txt"));
    large_ = files_.filePath(QStringLiteral("large.txt"));
    QVERIFY(FileFixtures::writeFile(small_, lines(3000)));
    QVERIFY(FileFixtures::writeFile(large_, lines(qsizetype(64) << 20)));

    // The torn-tail cases: a document typed and pasted into through the
    // real program, its records forced to disk and left as a killed
    // program leaves them.
    QVERIFY(ProgramFixture::start());
    TMemo *memo = MainForm->ActiveMDIChild()->Memo1;
    texts_.append(memo->Lines.Text());
    const QList<QString> changes = {QStringLiteral("П"), QStringLiteral("р"), QStringLiteral("и"),
                                    QString(10000, QLatin1Char('w')), QStringLiteral("в"), QStringLiteral("е"),
                                    QStringLiteral("т")};
    for (const QString &change : changes) {
        if (change.size() > 100) {
            QGuiApplication::clipboard()->setText(change);
            memo->PasteFromClipboard();
        } else {
            Keyboard::typeText(memo, change);
        }
        texts_.append(memo->Lines.Text());
    }
    RecoveryService::Instance()->Flush();
    RecoveryService::Abandon();
    const QStringList names = QDir(RecoveryFolder::Path()).entryList({QStringLiteral("*.qrec")}, QDir::Files);
    QCOMPARE(names.size(), 1);
    recordName_ = names.first();
    record_ = FileFixtures::contentOf(QDir(RecoveryFolder::Path()).filePath(names.first()));
    QVERIFY(QFile::remove(QDir(RecoveryFolder::Path()).filePath(names.first())));
    ProgramFixture::stop();
}

QString TestRecoveryKill::opened(Document document) const
{
    switch (document) {
    case Document::Untitled:
        return QStringLiteral("-");
    case Document::Small:
        return small_;
    case Document::Large:
        return large_;
    }
    return {};
}

Q_DECLARE_METATYPE(Document)

void TestRecoveryKill::killedProgram_data()
{
    // The child takes seeded steps; some are forced ("STEP:OP"). It is
    // killed after the report of step killAfter (once it was told to take
    // the next and has begun writing the file, when that is a save; as soon
    // as step killAfter has changed
    // the text, when that is a huge paste or a Replace All), killDelay ms later. exact: the
    // kill comes more than a second after the last change, which must be back.
    QTest::addColumn<Document>("document");
    QTest::addColumn<int>("seed");
    QTest::addColumn<QStringList>("forced");
    QTest::addColumn<int>("killAfter");
    QTest::addColumn<bool>("intoNext");
    QTest::addColumn<int>("killDelay");
    QTest::addColumn<bool>("exact");

    const QStringList none;
    QTest::newRow("untitled, between changes") << Document::Untitled << 1 << none << 24 << false << 1100 << true;
    QTest::newRow("small file, between changes") << Document::Small << 2 << none << 18 << false << 1100 << true;
    QTest::newRow("untitled, mid-record of a huge paste")
        << Document::Untitled << 3 << QStringList{QStringLiteral("6:hugepaste")} << 6 << false << 3 << false;
    QTest::newRow("small file, mid-record of a huge paste")
        << Document::Small << 12 << QStringList{QStringLiteral("4:hugepaste")} << 4 << false << 6 << false;
    QTest::newRow("untitled, mid-compaction after a large paste")
        << Document::Untitled << 4 << QStringList{QStringLiteral("5:bigpaste")} << 5 << false << 5 << false;
    QTest::newRow("untitled, right after a whole-text replacement")
        << Document::Untitled << 5 << QStringList{QStringLiteral("8:replace")} << 8 << false << 0 << false;
    QTest::newRow("untitled, mid-save")
        << Document::Untitled << 6 << QStringList{QStringLiteral("7:save")} << 6 << true << 0 << false;
    QTest::newRow("small file, right after its first change (its file copied at once)")
        << Document::Small << 7 << none << 1 << false << 0 << false;
    QTest::newRow("small file, mid-save")
        << Document::Small << 8 << QStringList{QStringLiteral("5:save")} << 4 << true << 1 << false;
    QTest::newRow("64 MiB, mid-compaction of its first change")
        << Document::Large << 9 << none << 1 << false << 30 << false;
    QTest::newRow("64 MiB, mid-snapshot of a whole-text replacement")
        << Document::Large << 10 << QStringList{QStringLiteral("3:replace")} << 3 << false << 0 << false;
    QTest::newRow("64 MiB, mid-save")
        << Document::Large << 11 << QStringList{QStringLiteral("4:save")} << 3 << true << 20 << false;
    QTest::newRow("untitled, a second after a 300 MiB paste")
        << Document::Untitled << 13 << QStringList{QStringLiteral("2:paste300")} << 2 << false << 1100 << true;
    // Replace All is kept as its replacements: the text it made comes back from them, and so does its undo.
    QTest::newRow("untitled, right after a Replace All")
        << Document::Untitled << 17 << QStringList{QStringLiteral("6:replaceall")} << 6 << false << 0 << false;
    QTest::newRow("untitled, a second after the undo of a Replace All")
        << Document::Untitled << 14 << QStringList{QStringLiteral("5:replaceall"), QStringLiteral("6:undo")} << 6
        << false << 1100 << true;
    QTest::newRow("64 MiB, as its Replace All is handed to the records")
        << Document::Large << 15 << QStringList{QStringLiteral("3:replaceall")} << 3 << false << 0 << false;
    QTest::newRow("64 MiB, a second after a Replace All")
        << Document::Large << 16 << QStringList{QStringLiteral("2:replaceall")} << 2 << false << 1100 << true;
}

void TestRecoveryKill::killedProgram()
{
    QFETCH(Document, document);
    QFETCH(int, seed);
    QFETCH(QStringList, forced);
    QFETCH(int, killAfter);
    QFETCH(bool, intoNext);
    QFETCH(int, killDelay);
    QFETCH(bool, exact);

    // A case of more than a GiB of memory and disk waits for any other on the machine.
    const bool big = std::any_of(forced.begin(), forced.end(), [](const QString &op) { return op.endsWith(QLatin1String(":paste300")); });
    const BigCaseLock lock(big);
    RecoveryChild child;
    QVERIFY(child.start(QStringLiteral("edit"), QStringList{child.documentsFolder(), opened(document),
                                                            QString::number(seed), QString::number(killAfter + 10)}
                                                    + forced));
    const bool atChange = forced.contains(QStringLiteral("%1:hugepaste").arg(killAfter))
        || forced.contains(QStringLiteral("%1:replaceall").arg(killAfter));
    bool reached = false;
    while (!reached) {
        const QByteArray said = child.line();
        if (said.isEmpty())
            break;
        if (atChange) {
            reached = said == "changed " + QByteArray::number(killAfter);
        } else if (said.startsWith("step ")) {
            reached = child.lastStep() == killAfter;
            if (reached && intoNext)
                child.go();
        }
        if (!reached && said.startsWith("step "))
            child.go();
    }
    QVERIFY2(reached, child.errors().constData());
    // Mid-save: once the new file is being written (a file of its own,
    // unnamed until it is whole); a small one may be done before it is seen.
    if (intoNext && !child.waitForFileOpenIn(child.documentsFolder()))
        qInfo("The save was done before it could be caught");
    QThread::msleep(ulong(killDelay));
    child.kill();

    QString how;
    const QByteArray text = textAfterKill(child, opened(document), how);
    const int from = exact ? child.lastStep() : child.durable();
    const QList<int> matches = stepsWith(child, text, from, child.lastStep());
    QVERIFY2(!matches.isEmpty(),
             qPrintable(QStringLiteral("from %1: %2, not the text of any step from %3 to %4:\n%5")
                            .arg(how, QString::fromLatin1(RecoveryChild::nameOf(text)))
                            .arg(from)
                            .arg(child.lastStep())
                            .arg(history(child))));
}

// Kills at seeded moments of a seeded session at a user's pace; every
// change older than a second at the kill must come back. Many kills
// (QUILLORA_RECOVERY_KILLS) make the long run apart from the everyday one.
void TestRecoveryKill::seededKills()
{
    const int kills = qEnvironmentVariableIsSet("QUILLORA_RECOVERY_KILLS")
        ? qEnvironmentVariableIntValue("QUILLORA_RECOVERY_KILLS")
        : 3;
    const Document documents[] = {Document::Untitled, Document::Small, Document::Large};
    const char *names[] = {"untitled", "small", "64 MiB"};
    int back[3] = {0, 0, 0};
    int tried[3] = {0, 0, 0};
    int latest = 0;
    QStringList failures;
    for (int kill = 0; kill < kills; ++kill) {
        const int kind = kill % 3;
        std::mt19937 random(quint32(7000 + kill));
        // At most a few seconds of work before the kill, the large document's a little less.
        const qint64 killAtMs = 200 + qint64(random() % (kind == 2 ? 2500 : 4000));
        RecoveryChild child;
        if (!child.start(QStringLiteral("edit"), {child.documentsFolder(), opened(documents[kind]),
                                                  QString::number(9000 + kill), QStringLiteral("100000")})) {
            failures.append(QStringLiteral("kill %1: child did not start").arg(kill));
            continue;
        }
        RecoveryChild::Step step;
        qint64 started = -1;
        bool killed = false;
        while (child.nextStep(step)) {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            if (started < 0)
                started = now;
            if (now - started >= killAtMs) {
                // Between two input events, with the writer at whatever it was doing.
                QThread::msleep(ulong(random() % 40));
                child.kill();
                killed = true;
                break;
            }
            // A user's pace: keys in bursts, pauses now and then.
            const unsigned pause = random() % 10 == 0 ? 200 + random() % 900 : random() % 60;
            QThread::msleep(pause);
            child.go();
        }
        if (!killed) {
            failures.append(QStringLiteral("kill %1: the child stopped early: %2")
                                .arg(kill)
                                .arg(QString::fromLocal8Bit(child.errors())));
            continue;
        }
        const qint64 killedAt = QDateTime::currentMSecsSinceEpoch();
        ++tried[kind];
        const int floor = olderThanASecond(child, killedAt);
        QString how;
        const QByteArray text = textAfterKill(child, opened(documents[kind]), how);
        const QList<int> matches = stepsWith(child, text, floor, child.lastStep());
        if (matches.isEmpty()) {
            const bool replaced = child.steps().value(child.lastStep()).op == "replace";
            failures.append(QStringLiteral("kill %1 (%2, seed %3%7): from %4, not the text of a step from %5 to %6")
                                .arg(kill)
                                .arg(QLatin1String(names[kind]))
                                .arg(9000 + kill)
                                .arg(how)
                                .arg(floor)
                                .arg(child.lastStep())
                                .arg(replaced ? QStringLiteral(", killed right after a whole-text replacement")
                                              : QString()));
            continue;
        }
        ++back[kind];
        if (matches.contains(child.lastStep()))
            ++latest;
    }
    qInfo("%d seeded kills: every change older than 1 s back in %d of %d untitled, %d of %d small, %d of %d 64 MiB; "
          "the very last change back in %d",
          kills, back[0], tried[0], back[1], tried[1], back[2], tried[2], latest);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

namespace {

/** How many fdatasync calls on record files a strace log shows so far. */
int recordSyncs(const QString &log)
{
    int syncs = 0;
    for (const QByteArray &line : FileFixtures::contentOf(log).split('\n')) {
        if (line.contains("fdatasync(") && line.contains(".qrec>"))
            ++syncs;
    }
    return syncs;
}

} // namespace

void TestRecoveryKill::syncs_data()
{
    // The child under strace, which shows its fdatasync calls (with the
    // files they are on) and can make each take 2 s, as on a slow disk.
    // killed: typed at a user's pace, then killed; else each change waited on.
    QTest::addColumn<QStringList>("slowing");
    QTest::addColumn<bool>("killed");

    QTest::newRow("each change is forced to disk within the delay") << QStringList() << false;
    QTest::newRow("each sync takes 2 s: a kill keeps every change older than a second")
        << QStringList{QStringLiteral("-e"), QStringLiteral("inject=fdatasync:delay_enter=2000000")} << true;
}

void TestRecoveryKill::syncs()
{
    QFETCH(QStringList, slowing);
    QFETCH(bool, killed);
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        QSKIP("strace is not installed (scripts/setup.sh installs it)");

    QTemporaryDir logs;
    const QString log = logs.filePath(QStringLiteral("strace.log"));
    RecoveryChild child;
    child.runUnder(QStringList{QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("--seccomp-bpf"), QStringLiteral("-y"),
                               QStringLiteral("-qq"), QStringLiteral("-o"), log, QStringLiteral("-e"),
                               QStringLiteral("trace=fdatasync")}
                   + slowing);
    // The child never flushes by itself: every sync seen is the writer's own;
    // nor does it save (a save forces its own file to disk).
    QVERIFY(child.start(QStringLiteral("edit"), {child.documentsFolder(), QStringLiteral("-"), QStringLiteral("21"),
                                                 QStringLiteral("100000"), QStringLiteral("noflush"),
                                                 QStringLiteral("nosave")}));
    RecoveryChild::Step step;
    QVERIFY2(child.nextStep(step), child.errors().constData());
    if (!killed) {
        for (int i = 1; i <= 6; ++i) {
            const int before = recordSyncs(log);
            child.go();
            QVERIFY2(child.nextStep(step), child.errors().constData());
            // The delay is RecoveryWriter::SyncDelayMs; the rest is a loaded machine's slack.
            QTRY_VERIFY2_WITH_TIMEOUT(recordSyncs(log) > before,
                                      qPrintable(QStringLiteral("no sync of the records after step %1 (%2)")
                                                     .arg(step.number)
                                                     .arg(QString::fromLatin1(step.op))),
                                      RecoveryWriter::SyncDelayMs + 2000);
        }
        child.kill();
        return;
    }
    // Keys at a steady pace; the kill comes 1.7 s after a sync was seen to
    // end, so well into the next one: a writer that waited on it would
    // still hold the keys of more than a second in its memory.
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    qint64 syncEnded = -1;
    int syncs = 0;
    for (;;) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (syncEnded >= 0 && now - syncEnded >= 1700)
            break;
        QVERIFY2(now - started < 30000, "no sync of the records ended while typing");
        QThread::msleep(40);
        child.go();
        QVERIFY2(child.nextStep(step), child.errors().constData());
        const int seen = recordSyncs(log);
        if (syncEnded < 0 && seen > syncs && now - started > 2500)
            syncEnded = QDateTime::currentMSecsSinceEpoch();
        syncs = seen;
    }
    child.kill();
    const int floor = olderThanASecond(child, QDateTime::currentMSecsSinceEpoch());
    QVERIFY2(recordSyncs(log) > 0, "the syncs were not slowed: strace saw none");
    QString how;
    const QByteArray text = textAfterKill(child, QStringLiteral("-"), how);
    QVERIFY2(!stepsWith(child, text, floor, child.lastStep()).isEmpty(),
             qPrintable(QStringLiteral("from %1: %2, not the text of a step from %3 to %4:\n%5")
                            .arg(how, QString::fromLatin1(RecoveryChild::nameOf(text)))
                            .arg(floor)
                            .arg(child.lastStep())
                            .arg(history(child))));
}

namespace {

/** Where each record of a file begins, and where the last ends. */
QList<qint64> recordStarts(const QByteArray &bytes)
{
    QList<qint64> starts;
    qint64 at = 0;
    while (bytes.size() - at >= RecoveryRecord::FrameSize) {
        starts.append(at);
        at += RecoveryRecord::FrameSize + qFromLittleEndian<quint32>(bytes.constData() + at);
    }
    starts.append(at);
    return starts;
}

} // namespace

void TestRecoveryKill::tornTail_data()
{
    // A cut, given by the record it falls in (counted back from the end:
    // 1 the last) and the bytes it keeps of that record; the changes that
    // must come back (-1: none, the snapshot being cut).
    QTest::addColumn<int>("fromEnd");
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("changes");

    QTest::newRow("whole file") << 0 << 0 << 7;
    QTest::newRow("at the boundary before the last record") << 1 << 0 << 6;
    QTest::newRow("inside the last frame") << 1 << 7 << 6;
    QTest::newRow("inside the last record's fields") << 1 << 16 + 20 << 6;
    QTest::newRow("the last record's last byte missing") << 1 << -1 << 6;
    QTest::newRow("inside the frame of the large paste") << 4 << 3 << 3;
    QTest::newRow("inside the payload of the large paste") << 4 << 16 + 32 + 5000 << 3;
    QTest::newRow("at the boundary after the large paste") << 3 << 0 << 4;
    QTest::newRow("at the boundary after the first change") << 6 << 0 << 1;
    QTest::newRow("at the boundary before the first change") << 7 << 0 << 0;
    QTest::newRow("inside the end of the snapshot") << 8 << 10 << -1;
}

void TestRecoveryKill::tornTail()
{
    QFETCH(int, fromEnd);
    QFETCH(int, kept);
    QFETCH(int, changes);

    // Header, font, the empty snapshot's end, then one record per change.
    const QList<qint64> starts = recordStarts(record_);
    QCOMPARE(starts.size() - 1, 3 + texts_.size() - 1);
    QCOMPARE(starts.last(), record_.size());
    qint64 cut = record_.size();
    if (fromEnd > 0) {
        const qint64 start = starts.at(starts.size() - 1 - fromEnd);
        const qint64 end = starts.at(starts.size() - fromEnd);
        cut = kept >= 0 ? start + kept : end + kept;
        QVERIFY(cut >= start && cut < end);
    }

    // Left in the state folder as by a program killed there; read as the next start reads it.
    QVERIFY(QDir().mkpath(RecoveryFolder::Path()));
    const QString name = QDir(RecoveryFolder::Path()).filePath(recordName_);
    QVERIFY(FileFixtures::writeFile(name, record_.left(cut)));
    const RecoveredText recovered = recoverFrom(QDir(TestEnvironment::root()).filePath(QStringLiteral("state")));
    QFile::remove(name);
    if (changes < 0) {
        QCOMPARE(recovered.documents, 0);
        return;
    }
    QCOMPARE(recovered.documents, 1);
    QCOMPARE(recovered.outcome, int(RecoveryRebuild::Outcome::Done));
    QCOMPARE(recovered.text, texts_.at(changes));
}

QTEST_MAIN(TestRecoveryKill)
#include "tst_recoverykill.moc"
