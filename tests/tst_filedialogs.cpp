/*
 * Drives the open and save dialogs through DialogDriver and checks what they show, what they
 * return and what they keep for the next time. Execute() does not return until the dialog is
 * closed, so a test first arms an answer, then calls Execute(), and then reads the record that the
 * driver filled in meanwhile. Each record's "answered" flag is checked before its other fields in
 * nearly all cases, with the driver's failure text as the message. One temporary folder serves the
 * whole run, and a separate group of rows tests the filter parser without a dialog.
 */
#include "platform/widgets/FileDialogs.h"
#include "support/DialogDriver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using DialogDriver::FileDialogAnswer;
using namespace Qt::Literals::StringLiterals;

namespace {

// Descriptions and patterns alternate, separated by "|". The position of a pair, counted from 1,
// is its FilterIndex: text files 1, all files 2, web pages 3.
const QString programFilter = QStringLiteral("Текстовые файлы|*.TXT|Все файлы|*.*|WEB-страницы|*.HTML");
const QString textFiles = QStringLiteral("Текстовые файлы");
const QString allFiles = QStringLiteral("Все файлы");
const QString webPages = QStringLiteral("WEB-страницы");

/** An open or a save dialog set up as the program's, by name. */
std::unique_ptr<TOpenDialog> programDialog(const QString &kind)
{
    std::unique_ptr<TOpenDialog> dialog;
    if (kind == QLatin1String("save")) {
        dialog = std::make_unique<TSaveDialog>();
        dialog->Title = QStringLiteral("Сохранить файл как...");
    } else {
        dialog = std::make_unique<TOpenDialog>();
        dialog->Title = QStringLiteral("Открыть текстовый файл");
    }
    dialog->Filter = programFilter;
    return dialog;
}

// Leaves an empty file at the path, cutting an existing one to nothing. The folder must exist
// already. A failed check returns from this helper and marks the test as failed, but the caller
// goes on.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

} // namespace

Q_DECLARE_METATYPE(QVector<FileFilterEntry>)

/** The open and save dialogs driven for real: what they show and what they remember. */
class TestFileDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void parseFileFilter_data();
    void parseFileFilter();

    void showsTitleAndFileTypesByDescription_data();
    void showsTitleAndFileTypesByDescription();
    void filterIndexChangesOnlyOnConfirm_data();
    void filterIndexChangesOnlyOnConfirm();
    void fileNameChangesOnlyOnConfirmAndIsOfferedNextTime_data();
    void fileNameChangesOnlyOnConfirmAndIsOfferedNextTime();
    void takesAnyNameAsTypedInFull_data();
    void takesAnyNameAsTypedInFull();
    void listsWithoutRegardToCase_data();
    void listsWithoutRegardToCase();

private:
    // Lives as long as the test object, not for one test, so what a row creates is still there for
    // the rows after it.
    QTemporaryDir dir_;
};

void TestFileDialogs::init()
{
    QVERIFY(dir_.isValid());
}

void TestFileDialogs::cleanup()
{
    // Runs after every row. An answer that was armed but met no dialog would otherwise be waiting
    // for the next row's dialog, so the count of those dropped must be 0.
    QCOMPARE(DialogDriver::dropPending(), 0);
}

void TestFileDialogs::parseFileFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("descriptions");
    QTest::addColumn<QStringList>("patterns");

    QTest::newRow("the program's filter, in order")
        << programFilter << QStringList{textFiles, allFiles, webPages}
        << QStringList{QStringLiteral("*.TXT"), QStringLiteral("*.*"), QStringLiteral("*.HTML")};
    // The semicolon separates patterns. The space after it is trimmed and the empty piece after
    // the last one is dropped, which leaves two patterns, joined by a comma for the comparison.
    QTest::newRow("several patterns in one entry")
        << QStringLiteral("Документы|*.txt; *.doc;") << QStringList{QStringLiteral("Документы")}
        << QStringList{QStringLiteral("*.txt,*.doc")};
    // The text splits into three parts, "Все файлы", "*.*" and "Лишнее"; the third has no partner
    // and makes no entry.
    QTest::newRow("a description left without a pattern is dropped")
        << QStringLiteral("Все файлы|*.*|Лишнее") << QStringList{allFiles} << QStringList{QStringLiteral("*.*")};
    QTest::newRow("an empty description shows the pattern")
        << QStringLiteral("|*.log") << QStringList{QStringLiteral("*.log")} << QStringList{QStringLiteral("*.log")};
    // The two bars enclose an empty pattern, which still uses up its place in the pair. Skipping
    // it would make "Все" the pattern of "Пусто" and shift what follows.
    QTest::newRow("an empty pattern stays an entry")
        << QStringLiteral("Пусто||Все|*.*") << QStringList{QStringLiteral("Пусто"), QStringLiteral("Все")}
        << QStringList{QString(), QStringLiteral("*.*")};
    QTest::newRow("no filter, no entries") << QString() << QStringList() << QStringList();
}

void TestFileDialogs::parseFileFilter()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, descriptions);
    QFETCH(QStringList, patterns);

    QStringList gotDescriptions;
    QStringList gotPatterns;
    // The leading "::" is needed because this test method has the same name as the function it
    // tests and would hide it.
    for (const FileFilterEntry &entry : ::parseFileFilter(filter)) {
        gotDescriptions += entry.Description;
        // Joined so that an entry takes one string in the list. An entry with no patterns and one
        // with a single empty pattern both give an empty string here, so the test does not tell
        // them apart.
        gotPatterns += entry.Patterns.join(u',');
    }
    QCOMPARE(gotDescriptions, descriptions);
    QCOMPARE(gotPatterns, patterns);
}

void TestFileDialogs::showsTitleAndFileTypesByDescription_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("objectName");

    QTest::newRow("open") << QStringLiteral("open") << QStringLiteral("Открыть текстовый файл") << QStringLiteral("OpenDialog");
    QTest::newRow("save") << QStringLiteral("save") << QStringLiteral("Сохранить файл как...") << QStringLiteral("SaveDialog");
}

void TestFileDialogs::showsTitleAndFileTypesByDescription()
{
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QString, objectName);

    auto dialog = programDialog(kind);
    // Armed before Execute(), which would otherwise wait for a user. The record is filled in while
    // the dialog is up.
    auto seen = DialogDriver::cancelFileDialog();
    const bool confirmed = dialog->Execute();
    QVERIFY2(seen->answered, qPrintable(seen->failure));
    QVERIFY(!confirmed);
    QCOMPARE(seen->objectName, objectName);
    QCOMPARE(seen->title, title);
    QCOMPARE(seen->fileTypes, (QStringList{textFiles, allFiles, webPages}));
    QCOMPARE(seen->fileType, textFiles);
    // No name has been set or confirmed yet, so the name field starts empty; after the cancel
    // FileName must still be empty and FilterIndex still 1.
    QCOMPARE(seen->fileName, QString());
    QCOMPARE(dialog->FilterIndex, 1);
    QCOMPARE(dialog->FileName, QString());
}

void TestFileDialogs::filterIndexChangesOnlyOnConfirm_data()
{
    QTest::addColumn<int>("startIndex");
    QTest::addColumn<QString>("shownFirst");
    QTest::addColumn<QString>("choose");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<int>("expectedIndex");

    // Indexes count from 1. An empty "choose" leaves the file type as the dialog shows it, so that
    // row tests the starting entry itself.
    QTest::newRow("confirmed with web pages") << 1 << textFiles << webPages << true << 3;
    QTest::newRow("cancelled after choosing web pages") << 1 << textFiles << webPages << false << 1;
    QTest::newRow("starts with the remembered entry") << 2 << allFiles << QString() << true << 2;
    QTest::newRow("third back to first, confirmed") << 3 << webPages << textFiles << true << 1;
    // There are three entries, so 7 matches none and the dialog shows the first. Confirming then
    // stores what was shown, and 7 becomes 1.
    QTest::newRow("an index out of range starts at the first") << 7 << textFiles << QString() << true << 1;
    // Here too the first entry is shown, but the cancel leaves the stored 0 untouched: the
    // correction is not written back merely by opening the dialog.
    QTest::newRow("index 0 starts at the first") << 0 << textFiles << QString() << false << 0;
}

void TestFileDialogs::filterIndexChangesOnlyOnConfirm()
{
    QFETCH(int, startIndex);
    QFETCH(QString, shownFirst);
    QFETCH(QString, choose);
    QFETCH(bool, confirm);
    QFETCH(int, expectedIndex);

    auto dialog = programDialog(QStringLiteral("save"));
    dialog->FilterIndex = startIndex;
    FileDialogAnswer answer;
    answer.path = dir_.filePath(QStringLiteral("chosen.txt"));
    answer.fileType = choose;
    answer.confirm = confirm;
    auto seen = DialogDriver::answerFileDialog(answer);
    const bool confirmed = dialog->Execute();
    QVERIFY2(seen->answered, qPrintable(seen->failure));
    QCOMPARE(confirmed, confirm);
    // The record holds the type seen on opening, before the driver chose another. In the first row
    // it is text files although web pages was chosen and FilterIndex ends as 3.
    QCOMPARE(seen->fileType, shownFirst);
    QCOMPARE(dialog->FilterIndex, expectedIndex);
}

void TestFileDialogs::fileNameChangesOnlyOnConfirmAndIsOfferedNextTime_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("folderExists");
    QTest::newRow("open") << QStringLiteral("open") << true;
    QTest::newRow("save") << QStringLiteral("save") << true;
    QTest::newRow("open, in a folder that does not exist") << QStringLiteral("open") << false;
    QTest::newRow("save, in a folder that does not exist") << QStringLiteral("save") << false;
}

void TestFileDialogs::fileNameChangesOnlyOnConfirmAndIsOfferedNextTime()
{
    QFETCH(QString, kind);
    QFETCH(bool, folderExists);
    const QString folder = dir_.filePath(QStringLiteral("docs"));
    const QString first = folder + QStringLiteral("/письмо.txt");
    if (folderExists) {
        QVERIFY(QDir().mkpath(folder));
        touch(first);
    }

    auto dialog = programDialog(kind);
    auto seen = DialogDriver::acceptFileDialog(first);
    bool confirmed = dialog->Execute();
    QVERIFY2(seen->answered, qPrintable(seen->failure));
    QVERIFY(confirmed);
    QCOMPARE(dialog->FileName, first);

    // Next time it opens in that folder with that name; a cancel keeps it.
    FileDialogAnswer other;
    // A different path is supplied and then cancelled, so if it leaked into FileName the
    // comparison with the first path would catch it.
    other.path = dir_.filePath(QStringLiteral("other.txt"));
    other.confirm = false;
    seen = DialogDriver::answerFileDialog(other);
    confirmed = dialog->Execute();
    QVERIFY2(seen->answered, qPrintable(seen->failure));
    QVERIFY(!confirmed);
    // FileName is a full path, and the dialog shows it in two parts: the folder it opens in and
    // the bare name in the name field.
    QCOMPARE(seen->folder, folder);
    QCOMPARE(seen->fileName, QStringLiteral("письмо.txt"));
    QCOMPARE(dialog->FileName, first);

    // Confirming the name as offered gives the same full path back.
    seen = DialogDriver::acceptFileDialog(QString());
    confirmed = dialog->Execute();
    QVERIFY2(seen->answered, qPrintable(seen->failure));
    QVERIFY(confirmed);
    QCOMPARE(dialog->FileName, first);

    // The other dialog keeps a name of its own.
    auto sibling = programDialog(kind == QLatin1String("save") ? QStringLiteral("open") : QStringLiteral("save"));
    seen = DialogDriver::cancelFileDialog();
    QVERIFY(!sibling->Execute());
    QCOMPARE(seen->fileName, QString());
}

void TestFileDialogs::takesAnyNameAsTypedInFull_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("typed");   // relative to the dialog's folder, which is the fixture
    QTest::addColumn<QString>("fileType");
    QTest::addColumn<bool>("createFolder");

    // Four names of 70 characters and three slashes make 283 characters. With "/длинное имя.txt"
    // (16) the typed name has 299, and with "/x.txt" (6) it has 289, both over 259. The length is
    // spread over several folders because file systems commonly limit a single name to 255 bytes.
    const QString longFolder = QString(70, u'д') + u'/' + QString(70, u'e') + u'/' + QString(70, u'f')
        + u'/' + QString(70, u'g');
    QTest::newRow("open: a file that does not exist") << u"open"_s << u"нет такого.txt"_s << textFiles << false;
    QTest::newRow("open: in a folder that does not exist") << u"open"_s << u"нет/такой/папки.txt"_s << allFiles << false;
    QTest::newRow("save: in a folder that does not exist") << u"save"_s << u"нет/папки.txt"_s << textFiles << false;
    // The chosen type filters the list and does not touch the name: "заметки" must come back
    // without ".txt", and the next row likewise without ".html".
    QTest::newRow("save: no extension is added under text files") << u"save"_s << u"заметки"_s << textFiles << false;
    QTest::newRow("save: no extension is added under web pages") << u"save"_s << u"страница"_s << webPages << false;
    QTest::newRow("save: an existing file is replaced without a question") << u"save"_s << u"existing.txt"_s << textFiles << false;
    QTest::newRow("save: a path over 259 characters") << u"save"_s << longFolder + u"/длинное имя.txt"_s << textFiles << true;
    QTest::newRow("open: a path over 259 characters, missing folder") << u"open"_s << longFolder + u"/x.txt"_s << allFiles << false;
}

void TestFileDialogs::takesAnyNameAsTypedInFull()
{
    QFETCH(QString, kind);
    QFETCH(QString, typed);
    QFETCH(QString, fileType);
    QFETCH(bool, createFolder);

    const QString root = dir_.path();
    // Made for every row. It gives the dialog a name to start from, and for the replacement row it
    // is the file that already exists.
    touch(dir_.filePath(QStringLiteral("existing.txt")));
    const QString expected = root + u'/' + typed;
    if (createFolder)
        QVERIFY(QDir().mkpath(QFileInfo(expected).path()));

    auto dialog = programDialog(kind);
    // Sets the starting folder: the dialog opens where this file is, so a relative name typed
    // there is resolved against the fixture's folder and not the working folder.
    dialog->FileName = dir_.filePath(QStringLiteral("existing.txt"));
    // Typed relative to the folder the dialog shows, as a user would.
    auto seen = DialogDriver::acceptFileDialog(typed, fileType);
    const bool confirmed = dialog->Execute();
    QVERIFY2(seen->answered, qPrintable(seen->failure));
    QVERIFY(confirmed);
    QCOMPARE(seen->folder, root);
    // An empty question means that the dialog asked nothing on the way out, neither about
    // replacing a file nor about a missing one.
    QCOMPARE(seen->question, QString());
    QCOMPARE(dialog->FileName, expected);
    QVERIFY(QFileInfo(dialog->FileName).isAbsolute());
    // Applies to the two long rows and confirms that the path came back in full and was not cut at
    // 259 characters.
    if (typed.size() > 259)
        QVERIFY(dialog->FileName.size() > 259);
}

void TestFileDialogs::listsWithoutRegardToCase_data()
{
    QTest::addColumn<QString>("fileType");
    QTest::addColumn<QStringList>("listed");

    // The pattern is "*.TXT", yet "A.txt" and "e.TxT" are listed. "notes.txt.bak" is not, because
    // the pattern has to match up to the end of the name.
    QTest::newRow("text files") << textFiles << QStringList{u"A.txt"_s, u"B.TXT"_s, u"e.TxT"_s};
    QTest::newRow("web pages") << webPages << QStringList{u"D.HtMl"_s, u"c.html"_s};
    // "*.*" takes every file, even "readme", which has no dot.
    QTest::newRow("all files") << allFiles
        << QStringList{u"A.txt"_s, u"B.TXT"_s, u"D.HtMl"_s, u"c.html"_s, u"e.TxT"_s, u"notes.txt.bak"_s, u"readme"_s};
}

void TestFileDialogs::listsWithoutRegardToCase()
{
    QFETCH(QString, fileType);
    QFETCH(QStringList, listed);

    const QString folder = dir_.filePath(QStringLiteral("mixed"));
    QVERIFY(QDir().mkpath(folder));
    // The names differ by more than case, so they stay seven separate files even on a file system
    // that ignores case.
    for (const char *name : {"A.txt", "B.TXT", "c.html", "D.HtMl", "e.TxT", "notes.txt.bak", "readme"})
        touch(folder + u'/' + QString::fromLatin1(name));

    auto dialog = programDialog(QStringLiteral("open"));
    FileDialogAnswer answer;
    answer.fileType = fileType;
    answer.listFolder = folder;
    // The driver is told which names to expect as well as which folder to list; the comparison at
    // the end uses what it actually saw.
    answer.expectListed = listed;
    answer.confirm = false;
    auto seen = DialogDriver::answerFileDialog(answer);
    const bool confirmed = dialog->Execute();
    QVERIFY2(seen->answered, qPrintable(seen->failure));
    QVERIFY(!confirmed);
    // QStringList sorts by character code, capitals first, so "D.HtMl" comes before "c.html". The
    // rows are already written in that order.
    listed.sort();
    QCOMPARE(seen->listed, listed);
}

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
