// The start-up offer of the main window: the unsaved changes that a program
// which is gone left in the recovery records, given back with one question.
// Their texts are rebuilt off this thread; nothing here opens a document's
// file, so a file system that does not answer never holds the start up.

#include "MainUnit.h"

#include "ChildUnit/DocumentRecorder.h"
#include "ChildUnit/DocumentWatch.h"
#include "platform/core/errors/Exceptions.h"
#include "platform/core/errors/SystemError.h"
#include "platform/core/recovery/RecoveryFolder.h"
#include "platform/core/recovery/RecoveryOrphans.h"
#include "platform/core/recovery/RecoveryRebuild.h"
#include "platform/core/recovery/RecoveryRestore.h"
#include "platform/core/text/CodePage.h"
#include "platform/core/text/RussianPlural.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/FontRecord.h"
#include "platform/widgets/Memo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTimer>

#include <memory>

namespace {

/** Documents named one a line; the rest are counted, so that the box fits any screen. */
constexpr int listedMost = 10;
/** Longer captions lose their middle: a long path must not widen the box past the screen. */
constexpr qsizetype captionMost = 60;
/** How much of an untitled document's text tells it apart from the others. */
constexpr qsizetype firstWordsMost = 30;
/** Past this many changes the first words are not looked for: replaying them would hold the question up. */
constexpr size_t firstWordsEditsMost = 20000;
/** A restore that takes longer shows how far it has got. */
constexpr int progressAfterMs = 300;

QString shortened(const QString &caption)
{
    if (caption.size() <= captionMost)
        return caption;
    // The file's own name is at the end: most of what is kept comes from there.
    const qsizetype tail = captionMost * 2 / 3;
    return caption.left(captionMost - tail - 1) + QStringLiteral("…") + caption.right(tail);
}

/** The first words of an untitled document's text, from its records alone. */
QString firstWords(const RecoveryOrphans::Document &document)
{
    const QByteArray start = RecoveryRebuild::Beginning(document.fd, document.parsed, 4 * firstWordsMost);
    QString words = CodePage::decode(start).simplified();
    if (words.size() > firstWordsMost) {
        const qsizetype space = words.lastIndexOf(QLatin1Char(' '), firstWordsMost);
        words = words.left(space > firstWordsMost / 2 ? space : firstWordsMost) + QStringLiteral("…");
    }
    return words;
}

/** A document as the user knows it: its caption, and for an untitled one its first words. */
QString nameOf(const RecoveryOrphans::Document &document)
{
    QString name = shortened(document.parsed.caption);
    if (document.parsed.caption == UntitledCaption && document.parsed.edits.size() <= firstWordsEditsMost) {
        const QString words = firstWords(document);
        if (!words.isEmpty())
            name += QStringLiteral(" «%1»").arg(words);
    }
    return name;
}

/** One a line, the lines past what a box can show counted in one. */
QString listOf(const QStringList &lines)
{
    if (lines.size() <= listedMost)
        return lines.join(QLatin1Char('\n'));
    const qsizetype shown = listedMost - 1;
    return lines.mid(0, shown).join(QLatin1Char('\n')) + QStringLiteral("\nи ещё ")
        + countOf(lines.size() - shown, QStringLiteral("документ"), QStringLiteral("документа"),
                  QStringLiteral("документов"));
}

QString inDocuments(qint64 count)
{
    return count == 1 ? QStringLiteral("в документе") : QStringLiteral("в документах");
}

QString newerFormatNote(int count)
{
    return QStringLiteral("Изменения ещё %1 записаны более новой версией программы: эта версия не может их "
                          "прочитать и оставляет их как есть, их восстановит более новая версия.")
        .arg(QStringLiteral("в ")
             + countOf(count, QStringLiteral("документе"), QStringLiteral("документах"),
                       QStringLiteral("документах")));
}

/** The documents' names, once: an untitled one's first words are read from its records. */
QStringList namesOf(RecoveryOrphans &orphans)
{
    QStringList names;
    for (const RecoveryOrphans::Document &document : orphans.Documents())
        names.append(nameOf(document));
    return names;
}

QString questionOf(RecoveryOrphans &orphans, const QStringList &names)
{
    QStringList lines;
    for (size_t i = 0; i < orphans.Documents().size(); ++i) {
        const QString time = QDateTime::fromMSecsSinceEpoch(orphans.Documents()[i].parsed.LastChangeMs())
                                 .toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        lines.append(QStringLiteral("%1 (изменён %2)").arg(names.at(qsizetype(i)), time));
    }
    QString question = QStringLiteral("Программа завершилась, не сохранив изменения %1:\n\n%2\n\n"
                                      "Вы желаете восстановить их? «Нет» удалит эти изменения, "
                                      "«Отмена» оставит их до следующего запуска.")
                           .arg(inDocuments(qint64(lines.size())), listOf(lines));
    if (orphans.NewerFormatDocuments() > 0)
        question += QStringLiteral("\n\n") + newerFormatNote(orphans.NewerFormatDocuments());
    return question;
}

/** Why a document could not be given back, and what became of its records; empty when they can go. */
/** What is said of records left for the next start, after the reason. */
QString keptTillNextStart()
{
    return QStringLiteral("; изменения оставлены до следующего запуска.");
}

QString failureOf(const RecoveryRestore::Result &result, bool &keep)
{
    using Outcome = RecoveryRebuild::Outcome;
    keep = true;
    if (result.cancelled)
        return QStringLiteral("восстановление прервано") + keptTillNextStart();
    if (!result.answered)
        return QStringLiteral("файл, из которого документ был открыт, не отвечает (быть может, это сетевой диск, "
                              "который сейчас недоступен)")
            + keptTillNextStart();
    const QString reason = result.error ? QStringLiteral(" (%1)").arg(systemErrorText(result.error)) : QString();
    switch (result.outcome) {
    case Outcome::Done:
        return {};
    case Outcome::BaseChanged:
        keep = false;
        return QStringLiteral("файл, из которого документ был открыт, с тех пор изменён другой программой (быть "
                              "может, изменения были сохранены в нём перед сбоем); эти изменения удалены.");
    case Outcome::BaseUnreadable:
        return QStringLiteral("файл, из которого документ был открыт, сейчас не удаётся прочитать") + reason
            + keptTillNextStart();
    case Outcome::TooLarge:
        return QStringLiteral("текст больше, чем вмещает окно документа") + keptTillNextStart();
    case Outcome::NoMemory:
        return QStringLiteral("не хватило памяти") + reason + keptTillNextStart();
    case Outcome::ReadFailed:
        return QStringLiteral("копию изменений не удалось прочитать") + reason + keptTillNextStart();
    case Outcome::Broken:
    case Outcome::WriteFailed:
        break;
    }
    return QStringLiteral("копия изменений повреждена; она оставлена, «Нет» при следующем запуске удалит её.");
}

/** A document window with a text given back: marked as changed, its records carried on. */
void openRestored(TMainForm *frame, RecoveryOrphans &orphans, RecoveryOrphans::Document &orphan, QByteArray text,
                  const LineBreakCounts &breaks)
{
    auto *document = new TChildForm(frame);
    document->Memo1->Lines.SetText(text, breaks);
    // The text area holds the only copy from here on: a first edit copies nothing.
    text = QByteArray();
    const RecoveryRecord::ParsedFile &parsed = orphan.parsed;
    document->SetCaption(parsed.caption);
    TFont font = document->Memo1->Font();
    if (decodeFont(parsed.font, font))
        document->Memo1->SetFont(font);
    document->Memo1->Tag = 1;
    if (parsed.caption != UntitledCaption)
        document->Watch->WatchFrom(parsed.caption, parsed.fileVersion);
    document->Recorder->Restored(orphans.Take(orphan));
}

QProgressDialog *progressBox(QWidget *owner)
{
    auto *box = new QProgressDialog(owner);
    box->setObjectName(QStringLiteral("RecoveryProgress"));
    box->setWindowTitle(Application.Title);
    box->setWindowModality(Qt::ApplicationModal);
    box->setCancelButtonText(QStringLiteral("Отмена"));
    box->setAutoClose(false);
    box->setAutoReset(false);
    box->setMinimumDuration(0);
    box->setRange(0, 1000);
    box->show();
    return box;
}

} // namespace

void TMainForm::OfferRecovery()
{
    if (!RecoveryFolder::Enabled())
        return;
    RecoveryOrphans orphans;
    if (orphans.Documents().empty()) {
        if (orphans.NewerFormatDocuments() > 0)
            Application.MessageBox(newerFormatNote(orphans.NewerFormatDocuments()), Application.Title,
                                   MB_OK | MB_ICONWARNING);
        return;
    }
    const QStringList names = namesOf(orphans);
    switch (Application.MessageBox(questionOf(orphans, names), QStringLiteral("Вопрос"),
                                   MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        RestoreDocuments(orphans, names);
        break;
    case IDNO:
        for (RecoveryOrphans::Document &document : orphans.Documents())
            orphans.Remove(document);
        break;
    default:
        // Kept as they are: the locks go with the descriptors.
        break;
    }
}

void TMainForm::RestoreDocuments(RecoveryOrphans &orphans, const QStringList &names)
{
    std::vector<RecoveryOrphans::Document> &documents = orphans.Documents();
    RecoveryRestore restore(documents);
    QStringList failures;
    QElapsedTimer elapsed;
    elapsed.start();
    std::unique_ptr<QProgressDialog> progress;
    // Wakes the waits below, which have nothing else to wait for.
    QTimer tick;
    tick.start(20);
    size_t handled = 0;
    for (;;) {
        RecoveryRestore::Result result;
        while (restore.Next(result)) {
            ++handled;
            RecoveryOrphans::Document &orphan = documents[result.index];
            bool keep = true;
            QString failure = failureOf(result, keep);
            if (failure.isEmpty()) {
                try {
                    openRestored(this, orphans, orphan, std::move(result.text), result.breaks);
                } catch (const Exception &error) {
                    failure = error.Message() + keptTillNextStart();
                } catch (const std::bad_alloc &) {
                    failure = QStringLiteral("не хватило памяти") + keptTillNextStart();
                }
            }
            if (failure.isEmpty())
                continue;
            // Never a mix of an old text and changes made to another; but
            // records that may still give their text back stay.
            if (!keep)
                orphans.Remove(orphan);
            failures.append(QStringLiteral("%1: %2").arg(names.at(qsizetype(result.index)), failure));
        }
        if (restore.Finished())
            break;
        if (!progress && elapsed.hasExpired(progressAfterMs))
            progress.reset(progressBox(this));
        if (progress) {
            progress->setLabelText(QStringLiteral("Восстанавливаются несохранённые изменения: готово %1 из %2.")
                                       .arg(handled)
                                       .arg(documents.size()));
            progress->setValue(int(restore.Fraction() * 1000));
            if (progress->wasCanceled())
                restore.Cancel();
        }
        // Until the progress box holds the other windows off, keys and clicks wait.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents
                                        | (progress ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents));
    }
    progress.reset();
    if (!failures.isEmpty())
        Application.MessageBox(QStringLiteral("Не удалось восстановить изменения %1:\n\n%2")
                                   .arg(inDocuments(failures.size()), listOf(failures)),
                               Application.Title, MB_OK | MB_ICONWARNING);
}
