#include "platform/core/find/FindMatcher.h"
#include "platform/core/find/ReplaceAllPass.h"
#include "platform/core/memo/MemoModel.h"
#include "platform/core/recovery/RecoveryDigest.h"
#include "platform/core/recovery/RecoveryFolder.h"
#include "platform/core/recovery/RecoveryOrphans.h"
#include "platform/core/recovery/RecoveryPieces.h"
#include "platform/core/recovery/RecoveryRebuild.h"
#include "platform/core/recovery/RecoveryRecord.h"
#include "platform/core/recovery/RecoverySlices.h"
#include "platform/core/recovery/RecoveryWriter.h"
#include "platform/core/files/TextFile.h"
#include "platform/core/text/CodePage.h"
#include "support/FileFixtures.h"

#include <QDateTime>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

/**
 * The recovery records without a window: the digests, the piece list, the
 * file base read as the loader reads it, and the writer's records rebuilt
 * into the very text a model holds after a seeded run of edits.
 */
class TestRecoveryRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void textDigestIsTheSameStreamedOrWhole_data();
    void textDigestIsTheSameStreamedOrWhole();
    void piecesReplayEditsLikeAPlainArray();
    void fileBaseIsReadAsTheLoaderReadsIt_data();
    void fileBaseIsReadAsTheLoaderReadsIt();
    void recordsRebuildTheModelsText_data();
    void recordsRebuildTheModelsText();
    void slicesTakeTheTextAsItStood_data();
    void slicesTakeTheTextAsItStood();
    void aChangedFileBaseIsNeverMixed();
    void aDamagedSnapshotIsRefused();
    void recordsOfALaterVersion_data();
    void recordsOfALaterVersion();
    void aTextBeyondTheCapacityIsRefusedUnmade();
    void folderAndFilesAreTheUsersAlone();
    void discardedRecordsAreGone();
};

namespace {

/** A model whose every change is handed to a writer, as a document window does. */
class RecordedModel
{
public:
    RecordedModel(RecoveryWriter &writer, const QString &id)
        : writer_(writer)
        , id_(id)
    {
        RecoveryWriter::Base empty;
        writer_.Begin(id_, QStringLiteral("Безимянный"), QByteArray("font"), empty);
        model.changed = [this](const MemoModel::Change &change) {
            ++sequence_;
            if (change.replacements) {
                writer_.Replacements(id_, sequence_, change.replacements->Encode(), change.reverted,
                                     change.inserted - change.removed);
                return;
            }
            if (change.whole) {
                RecoveryWriter::Base base;
                base.text = model.Text();
                base.sequence = sequence_;
                writer_.Begin(id_, QStringLiteral("Безимянный"), QByteArray("font"), base);
                return;
            }
            writer_.Edit(id_, sequence_, change.position, change.removed, change.insertedBytes);
        };
    }

    MemoModel model;

private:
    RecoveryWriter &writer_;
    QString id_;
    quint64 sequence_ = 0;
};

QByteArray randomText(QRandomGenerator &random, qsizetype size)
{
    static const char alphabet[] = "abc def\r\n\xe0\xff";
    QByteArray text;
    while (text.size() < size) {
        const char c = alphabet[random.bounded(int(sizeof alphabet - 1))];
        if (c == '\r' || c == '\n')
            text += "\r\n";
        else
            text += c;
    }
    return text;
}

/** Replace All of one of the text's letters by a string that grows, shrinks or breaks the line. */
void replaceAllAtRandom(MemoModel &model, QRandomGenerator &random)
{
    static const char *const patterns[] = {"a", "b", "c d", "\xff"};
    static const char *const replacements[] = {"", "x", "yy\r\n", "\xe0\xe0\xe0"};
    FindOptions options;
    options.caseSensitive = true;
    FindMatcher matcher{FindPattern(CodePage::decode(patterns[random.bounded(4)]), options)};
    ReplaceAllPass pass = ReplaceAllPass::Run(model.Buffer(), matcher, replacements[random.bounded(4)], model.Caret(),
                                              MemoModel::Capacity);
    if (pass.replacements && pass.replacements->Count() > 0)
        model.ApplyReplacements(std::move(pass.text), pass.replacements, pass.caret);
}

/**
 * A seeded run of what users do: typing, deleting, pasting, cutting, undo,
 * redo, a whole replacement, and with replaceAll, Replace All.
 */
void editAtRandom(MemoModel &model, QRandomGenerator &random, int steps, qsizetype pasteSize, bool replaceAll = false)
{
    for (int step = 0; step < steps; ++step) {
        const qsizetype size = model.Size();
        const qsizetype at = size ? random.bounded(qint64(size + 1)) : 0;
        switch (random.bounded(replaceAll ? 11 : 10)) {
        case 0:
        case 1:
        case 2:
            model.SetCaret(at);
            for (int k = random.bounded(1, 20); k > 0; --k)
                model.Insert(QByteArray(1, char('a' + random.bounded(26))), MemoModel::EditKind::Typing);
            break;
        case 3:
            model.SetCaret(at);
            model.DeleteBackward();
            break;
        case 4:
            model.SetSelection(at, std::min(size, at + random.bounded(1, 200)));
            model.RemoveSelection();
            break;
        case 5:
            model.SetCaret(at);
            model.Insert(randomText(random, random.bounded(qint64(1), qint64(pasteSize) + 1)),
                         MemoModel::EditKind::Block);
            break;
        case 6:
            model.Undo();
            break;
        case 7:
            model.Redo();
            break;
        case 8:
            model.SetCaret(at);
            model.InsertLineBreak();
            break;
        case 9:
            if (random.bounded(20) == 0)
                model.ReplaceAll(randomText(random, random.bounded(1, 5000)));
            break;
        case 10:
            replaceAllAtRandom(model, random);
            break;
        }
    }
}

/** The one document the folder holds, rebuilt as the next start rebuilds it. */
QByteArray rebuiltText(RecoveryRebuild::Outcome &outcome, QString *caption = nullptr)
{
    RecoveryOrphans orphans;
    if (orphans.Documents().size() != 1) {
        outcome = RecoveryRebuild::Outcome::Broken;
        return QByteArray("<" + QByteArray::number(qsizetype(orphans.Documents().size())) + " documents>");
    }
    RecoveryOrphans::Document &document = orphans.Documents().front();
    if (caption)
        *caption = document.parsed.caption;
    return RecoveryRebuild::Text(document.fd, document.parsed, outcome);
}

QString recordFile()
{
    const QStringList files = QDir(RecoveryFolder::Path()).entryList({QStringLiteral("*.qrec")}, QDir::Files);
    return files.size() == 1 ? RecoveryFolder::Path() + QLatin1Char('/') + files.first() : QString();
}

} // namespace

void TestRecoveryRecords::init()
{
    QDir(RecoveryFolder::Path()).removeRecursively();
}

void TestRecoveryRecords::textDigestIsTheSameStreamedOrWhole_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<qsizetype>("piece");
    const qsizetype slice = RecoveryDigest::SliceSize;
    QTest::newRow("empty") << qsizetype(0) << qsizetype(1);
    QTest::newRow("a few bytes, one at a time") << qsizetype(37) << qsizetype(1);
    QTest::newRow("one slice less a byte") << slice - 1 << qsizetype(4096);
    QTest::newRow("one slice exactly, pieces across it") << slice << qsizetype(1000003);
    QTest::newRow("several slices and a bit, in one piece") << 3 * slice + 5 << 4 * slice;
}

void TestRecoveryRecords::textDigestIsTheSameStreamedOrWhole()
{
    QFETCH(qsizetype, size);
    QFETCH(qsizetype, piece);
    QRandomGenerator random(size);
    QByteArray text(size, Qt::Uninitialized);
    for (char &c : text)
        c = char(random.bounded(256));
    RecoveryDigest::TextStream stream;
    for (qsizetype at = 0; at < size; at += piece)
        stream.Add(text.constData() + at, std::min(piece, size - at));
    const quint64 whole = RecoveryDigest::ofText(text);
    QCOMPARE(stream.Finish(), whole);
    // One byte changed anywhere changes it.
    if (size > 0) {
        text[size / 2] = char(text[size / 2] ^ 1);
        QVERIFY(RecoveryDigest::ofText(text) != whole);
    }
}

void TestRecoveryRecords::piecesReplayEditsLikeAPlainArray()
{
    QRandomGenerator random(17);
    const QByteArray base = randomText(random, 5000);
    std::vector<QByteArray> inserted;
    QByteArray expected = base;
    RecoveryPieces pieces(base.size());
    for (int i = 0; i < 3000; ++i) {
        const qint64 at = random.bounded(qint64(expected.size() + 1));
        const qint64 removed = random.bounded(qint64(std::min<qsizetype>(40, expected.size() - at) + 1));
        const QByteArray bytes = random.bounded(3) ? randomText(random, random.bounded(1, 9)) : QByteArray();
        inserted.push_back(bytes);
        expected.replace(qsizetype(at), qsizetype(removed), bytes);
        QVERIFY(pieces.Replace(at, removed, qint64(inserted.size() - 1), bytes.size()));
    }
    QVERIFY(!pieces.Replace(expected.size() + 1, 0, 0, 0));
    QVERIFY(!pieces.Replace(0, expected.size() + 1, 0, 0));
    QByteArray made;
    pieces.ForEach([&](const RecoveryPieces::Piece &piece) {
        const QByteArray &from = piece.source == RecoveryPieces::BaseSource ? base : inserted[size_t(piece.source)];
        made += from.mid(qsizetype(piece.offset), qsizetype(piece.length));
    });
    QCOMPARE(pieces.Size(), expected.size());
    QCOMPARE(made, expected);
}

void TestRecoveryRecords::fileBaseIsReadAsTheLoaderReadsIt_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const qsizetype block = qsizetype(1) << 20;
    QTest::newRow("CR LF, lone CR, lone LF") << QByteArray("one\r\ntwo\rthree\nfour\n\r");
    QTest::newRow("a NUL ends the text") << QByteArray("before\r\0after\n", 14);
    QTest::newRow("CR LF split across reads") << QByteArray(block - 1, 'x') + "\r\n" + QByteArray(10, 'y');
    QTest::newRow("lone CR at a read's end") << QByteArray(block - 1, 'x') + "\rz";
    QTest::newRow("empty") << QByteArray();
}

void TestRecoveryRecords::fileBaseIsReadAsTheLoaderReadsIt()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("doc.txt"));
    QVERIFY(FileFixtures::writeFile(file, bytes));
    const QByteArray loaded = TextFile::cutAtNul(TextFile::load(file, MemoModel::Capacity));

    // A file base with one edit at its end, written as the writer writes it.
    RecoveryWriter::Base base;
    base.kind = RecoveryWriter::Base::Kind::File;
    base.path = file;
    base.size = loaded.size();
    base.digest = RecoveryDigest::ofText(loaded);
    {
        RecoveryWriter writer({});
        writer.Begin(QStringLiteral("doc"), file, {}, base);
        writer.Edit(QStringLiteral("doc"), 1, loaded.size(), 0, QByteArray("!"));
        writer.Flush();
    }
    RecoveryRebuild::Outcome outcome;
    const QByteArray text = rebuiltText(outcome);
    QCOMPARE(int(outcome), int(RecoveryRebuild::Outcome::Done));
    QCOMPARE(text, loaded + "!");
}

void TestRecoveryRecords::recordsRebuildTheModelsText_data()
{
    QTest::addColumn<int>("seed");
    QTest::addColumn<int>("steps");
    QTest::addColumn<qsizetype>("pasteSize");
    QTest::addColumn<bool>("replaceAll");
    QTest::newRow("small edits") << 1 << 400 << qsizetype(300) << false;
    QTest::newRow("many small edits, another seed") << 2 << 2000 << qsizetype(100) << false;
    // Pastes this large outgrow the journal's floor: generations are compacted while it runs.
    QTest::newRow("large pastes, compacted") << 3 << 150 << (qsizetype(1) << 20) << false;
    // Replace All, its undo and redo among the edits, kept as their replacements; compacted too.
    QTest::newRow("Replace All among edits") << 4 << 600 << qsizetype(300) << true;
    QTest::newRow("Replace All among large pastes, compacted") << 5 << 150 << (qsizetype(1) << 20) << true;
}

void TestRecoveryRecords::recordsRebuildTheModelsText()
{
    QFETCH(int, seed);
    QFETCH(int, steps);
    QFETCH(qsizetype, pasteSize);
    QFETCH(bool, replaceAll);
    QRandomGenerator random{quint32(seed)};
    QByteArray expected;
    {
        RecoveryWriter writer({});
        RecordedModel recorded(writer, QStringLiteral("doc"));
        editAtRandom(recorded.model, random, steps, pasteSize, replaceAll);
        expected = recorded.model.Text();
        writer.Flush();
    } // the writer stops with its records left, as a killed program leaves them
    RecoveryRebuild::Outcome outcome;
    QString caption;
    const QByteArray text = rebuiltText(outcome, &caption);
    QCOMPARE(int(outcome), int(RecoveryRebuild::Outcome::Done));
    if (pasteSize > RecoveryRecord::ChunkSize / 8) {
        // Compacted at least once: the generation it was rebuilt from is a later one.
        RecoveryOrphans orphans;
        QVERIFY(orphans.Documents().front().parsed.generation > 1);
        QCOMPARE(QDir(RecoveryFolder::Path()).entryList({QStringLiteral("*.qrec")}, QDir::Files).size(), 1);
    }
    QCOMPARE(text.size(), expected.size());
    QVERIFY(text == expected);
    QCOMPARE(caption, QStringLiteral("Безимянный"));
}

void TestRecoveryRecords::slicesTakeTheTextAsItStood_data()
{
    // A text taken in slices while it goes on changing, every change handed
    // to the writer too, as a document window does for a shown-text base.
    QTest::addColumn<int>("seed");
    QTest::addColumn<qsizetype>("textSize");
    QTest::addColumn<qsizetype>("pasteSize");
    QTest::addColumn<qsizetype>("sliceSize");

    QTest::newRow("small edits, small slices") << 1 << qsizetype(200000) << qsizetype(50) << qsizetype(4096);
    QTest::newRow("large cuts and pastes across the slices") << 2 << qsizetype(300000) << qsizetype(40000)
                                                             << qsizetype(65536);
    QTest::newRow("one byte a slice") << 3 << qsizetype(3000) << qsizetype(300) << qsizetype(1);
}

void TestRecoveryRecords::slicesTakeTheTextAsItStood()
{
    QFETCH(int, seed);
    QFETCH(qsizetype, textSize);
    QFETCH(qsizetype, pasteSize);
    QFETCH(qsizetype, sliceSize);

    QRandomGenerator random{quint32(seed)};
    const QString id = QStringLiteral("sliced");
    QByteArray taken;
    QByteArray asItStood;
    QByteArray shown;
    {
        RecoveryWriter writer({});
        MemoModel model;
        model.ReplaceAll(randomText(random, textSize));
        std::unique_ptr<RecoverySlices> slices;
        quint64 sequence = 0;
        const auto startSlices = [&] {
            slices = std::make_unique<RecoverySlices>(model.Buffer());
            asItStood = model.Buffer().Mid(0, model.Size());
            taken.clear();
            RecoveryWriter::Base base;
            base.kind = RecoveryWriter::Base::Kind::Slices;
            base.slicesSize = slices->Size();
            base.sequence = sequence;
            writer.Begin(id, QStringLiteral("Безимянный"), QByteArray(), base);
        };
        model.changed = [&](const MemoModel::Change &change) {
            ++sequence;
            if (change.whole) {
                startSlices();
                return;
            }
            slices->Changed(change.position, change.removedBytes, change.inserted);
            writer.Edit(id, sequence, change.position, change.removed, change.insertedBytes);
        };
        startSlices();
        while (slices->Left() > 0) {
            const QByteArray slice = slices->Next(sliceSize);
            taken += slice;
            writer.Slice(id, slice);
            editAtRandom(model, random, 1, pasteSize);
        }
        // A change after the last slice follows the snapshot too.
        editAtRandom(model, random, 1, pasteSize);
        shown = model.Text();
        QVERIFY(writer.Flush(60000));
    } // the writer stops with its records left, as a killed program leaves them
    // The slices gave the text as it stood when they began, whatever came after.
    QCOMPARE(taken.size(), asItStood.size());
    QVERIFY(taken == asItStood);
    RecoveryRebuild::Outcome outcome;
    const QByteArray rebuilt = rebuiltText(outcome);
    QCOMPARE(int(outcome), int(RecoveryRebuild::Outcome::Done));
    QCOMPARE(rebuilt.size(), shown.size());
    QVERIFY(rebuilt == shown);
}

void TestRecoveryRecords::aChangedFileBaseIsNeverMixed()
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("doc.txt"));
    QVERIFY(FileFixtures::writeFile(file, "the file's own text\r\n"));
    const QByteArray loaded = TextFile::load(file, MemoModel::Capacity);

    // Written by hand, as a program killed before it copied the file leaves it.
    const QString path = QDir(RecoveryFolder::Path()).filePath(QStringLiteral("doc.1.qrec"));
    QDir().mkpath(RecoveryFolder::Path());
    QByteArray records;
    const auto add = [&](RecoveryRecord::Type type, const QByteArray &fields, const QByteArray &bulk = {}) {
        records += RecoveryRecord::Frame(type, fields, bulk.constData(), bulk.size()) + fields + bulk;
    };
    add(RecoveryRecord::Type::Header, RecoveryRecord::HeaderPayload(1, QStringLiteral("doc"), file, 1));
    add(RecoveryRecord::Type::BaseFile,
        RecoveryRecord::BaseFilePayload(file, loaded.size(), RecoveryDigest::ofText(loaded), 0));
    add(RecoveryRecord::Type::Edit, RecoveryRecord::EditFields(1, 2, 0, 3), QByteArray("A"));
    QVERIFY(FileFixtures::writeFile(path, records));

    RecoveryRebuild::Outcome outcome;
    QCOMPARE(rebuiltText(outcome), QByteArray("A file's own text\r\n"));
    QCOMPARE(int(outcome), int(RecoveryRebuild::Outcome::Done));

    // Another program changes one byte, keeping the size; then deletes it.
    QVERIFY(FileFixtures::writeFile(file, "the file's own teXt\r\n"));
    QVERIFY(rebuiltText(outcome).isEmpty());
    QCOMPARE(int(outcome), int(RecoveryRebuild::Outcome::BaseChanged));
    // Gone: perhaps for a moment only (a share not mounted yet), so not changed.
    QVERIFY(QFile::remove(file));
    QVERIFY(rebuiltText(outcome).isEmpty());
    QCOMPARE(int(outcome), int(RecoveryRebuild::Outcome::BaseUnreadable));
}

void TestRecoveryRecords::aDamagedSnapshotIsRefused()
{
    {
        RecoveryWriter writer({});
        RecoveryWriter::Base base;
        base.text = QByteArray(100000, 'a');
        writer.Begin(QStringLiteral("doc"), QStringLiteral("x"), {}, base);
        writer.Edit(QStringLiteral("doc"), 1, 0, 0, QByteArray("b"));
        writer.Flush();
    }
    const QString path = recordFile();
    QVERIFY(!path.isEmpty());
    // A byte of the snapshot flipped on the disk.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(file.size() / 2));
    QVERIFY(file.write("Z", 1) == 1);
    file.close();
    RecoveryRebuild::Outcome outcome;
    QVERIFY(rebuiltText(outcome).isEmpty());
    QCOMPARE(int(outcome), int(RecoveryRebuild::Outcome::Broken));
}

void TestRecoveryRecords::recordsOfALaterVersion_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("offered");
    QTest::newRow("a type it may skip") << 0x90 << true;
    QTest::newRow("a type it must know") << 0x50 << false;
}

// A record this version does not know, after an untitled document's text:
// skipped when its type says it may be, else the whole document is left
// alone, never removed, however old.
void TestRecoveryRecords::recordsOfALaterVersion()
{
    QFETCH(int, type);
    QFETCH(bool, offered);
    QByteArray records;
    const auto add = [&](RecoveryRecord::Type kind, const QByteArray &fields, const QByteArray &bulk = {}) {
        records += RecoveryRecord::Frame(kind, fields, bulk.constData(), bulk.size()) + fields + bulk;
    };
    add(RecoveryRecord::Type::Header, RecoveryRecord::HeaderPayload(1, QStringLiteral("doc"), QStringLiteral("x"), 1));
    add(RecoveryRecord::Type::SnapshotEnd, RecoveryRecord::SnapshotEndPayload(0, RecoveryDigest::ofText({}), 0));
    add(RecoveryRecord::Type(type), QByteArray("what a later version keeps"));
    add(RecoveryRecord::Type::Edit, RecoveryRecord::EditFields(1, 2, 0, 0), QByteArray("text"));
    QDir().mkpath(RecoveryFolder::Path());
    const QString path = QDir(RecoveryFolder::Path()).filePath(QStringLiteral("doc.1.qrec"));
    QVERIFY(FileFixtures::writeFile(path, records));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
    file.close();
    {
        RecoveryOrphans orphans;
        QCOMPARE(orphans.Documents().size(), size_t(offered ? 1 : 0));
        QCOMPARE(orphans.NewerFormatDocuments(), offered ? 0 : 1);
        if (offered) {
            RecoveryRebuild::Outcome outcome;
            RecoveryOrphans::Document &document = orphans.Documents().front();
            QCOMPARE(RecoveryRebuild::Text(document.fd, document.parsed, outcome), QByteArray("text"));
        }
    }
    QCOMPARE(FileFixtures::contentOf(path), records);
}

void TestRecoveryRecords::aTextBeyondTheCapacityIsRefusedUnmade()
{
    // A well-formed record claiming a base of 2^40 bytes: refused before any memory is asked for it.
    RecoveryRecord::ParsedFile parsed;
    parsed.headerOk = true;
    parsed.base = RecoveryRecord::ParsedFile::Base::File;
    parsed.basePath = QStringLiteral("/nonexistent/huge.txt");
    parsed.baseSize = qint64(1) << 40;
    RecoveryRebuild::Outcome outcome;
    QVERIFY(RecoveryRebuild::Text(-1, parsed, outcome).isEmpty());
    QCOMPARE(int(outcome), int(RecoveryRebuild::Outcome::TooLarge));
}

void TestRecoveryRecords::folderAndFilesAreTheUsersAlone()
{
    // A folder found open to others is closed before anything is written in it.
    QVERIFY(QDir().mkpath(RecoveryFolder::Path()));
    QVERIFY(::chmod(QFile::encodeName(RecoveryFolder::Path()).constData(), 0755) == 0);
    {
        RecoveryWriter writer({});
        writer.Begin(QStringLiteral("doc"), QStringLiteral("x"), {}, {});
        writer.Flush();
        struct stat folder, record;
        QCOMPARE(::stat(QFile::encodeName(RecoveryFolder::Path()).constData(), &folder), 0);
        QCOMPARE(int(folder.st_mode & 0777), 0700);
        QCOMPARE(::stat(QFile::encodeName(recordFile()).constData(), &record), 0);
        QCOMPARE(int(record.st_mode & 0777), 0600);
        // Held by a live writer: nobody else offers it.
        RecoveryOrphans whileLive;
        QVERIFY(whileLive.Documents().empty());
    }
    RecoveryOrphans afterwards;
    QCOMPARE(afterwards.Documents().size(), size_t(1));

    // A folder that is a symbolic link is refused, the records go nowhere.
    QDir(RecoveryFolder::Path()).removeRecursively();
    QTemporaryDir elsewhere;
    QVERIFY(QFile::link(elsewhere.path(), RecoveryFolder::Path()));
    QString failure;
    {
        RecoveryWriter::Listener listener;
        listener.failed = [&](const QString &, const QString &reason) { failure = reason; };
        RecoveryWriter writer(listener);
        writer.Begin(QStringLiteral("doc"), QStringLiteral("x"), {}, {});
        writer.Flush();
    }
    QVERIFY(!failure.isEmpty());
    QVERIFY(QDir(elsewhere.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    QVERIFY(QFile::remove(RecoveryFolder::Path()));
}

void TestRecoveryRecords::discardedRecordsAreGone()
{
    {
        RecoveryWriter writer({});
        writer.Begin(QStringLiteral("kept"), QStringLiteral("k"), {}, {});
        writer.Edit(QStringLiteral("kept"), 1, 0, 0, QByteArray("k"));
        writer.Begin(QStringLiteral("gone"), QStringLiteral("g"), {}, {});
        writer.Edit(QStringLiteral("gone"), 1, 0, 0, QByteArray("g"));
        writer.Discard(QStringLiteral("gone"));
        writer.Flush();
    }
    {
        RecoveryOrphans orphans;
        QCOMPARE(orphans.Documents().size(), size_t(1));
        QCOMPARE(orphans.Documents().front().parsed.caption, QStringLiteral("k"));
    }
    {
        RecoveryWriter writer({});
        RecoveryOrphans orphans;
        writer.Adopt(QStringLiteral("kept"), orphans.Take(orphans.Documents().front()));
        writer.Edit(QStringLiteral("kept"), 2, 1, 0, QByteArray("!"));
        writer.Flush();
        RecoveryOrphans whileLive;
        QVERIFY(whileLive.Documents().empty());
    }
    {
        RecoveryOrphans orphans;
        QCOMPARE(orphans.Documents().size(), size_t(1));
        RecoveryRebuild::Outcome outcome;
        RecoveryOrphans::Document &document = orphans.Documents().front();
        QCOMPARE(RecoveryRebuild::Text(document.fd, document.parsed, outcome), QByteArray("k!"));
    }
    {
        RecoveryWriter writer({});
        RecoveryOrphans orphans;
        writer.Adopt(QStringLiteral("kept"), orphans.Take(orphans.Documents().front()));
        writer.DiscardAll();
        writer.Flush();
    }
    QVERIFY(QDir(RecoveryFolder::Path()).entryList({QStringLiteral("*.qrec")}, QDir::Files).isEmpty());
}

QTEST_GUILESS_MAIN(TestRecoveryRecords)
#include "tst_recoveryrecords.moc"
