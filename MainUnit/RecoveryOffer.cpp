// The start-up offer of the main window: the unsaved changes that a program
// which is gone left in the recovery records, given back with one question.

#include "MainUnit.h"

#include "ChildUnit/DocumentRecorder.h"
#include "platform/core/recovery/RecoveryFolder.h"
#include "platform/core/recovery/RecoveryOrphans.h"
#include "platform/core/recovery/RecoveryRebuild.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/BusyCursor.h"
#include "platform/widgets/FontRecord.h"
#include "platform/widgets/Memo.h"

#include <QDateTime>

namespace {

QString listOf(std::vector<RecoveryOrphans::Document> &documents)
{
    QStringList lines;
    for (const RecoveryOrphans::Document &document : documents) {
        const QString time = QDateTime::fromMSecsSinceEpoch(document.parsed.LastChangeMs())
                                 .toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        lines.append(QStringLiteral("%1 (изменён %2)").arg(document.parsed.caption, time));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

void TMainForm::OfferRecovery()
{
    if (!RecoveryFolder::Enabled())
        return;
    RecoveryOrphans orphans;
    if (orphans.Documents().empty())
        return;
    const QString question = QStringLiteral("Программа была завершена, не сохранив изменения в документах:\n\n%1\n\n"
                                            "Вы желаете восстановить их? \"Нет\" удалит эти изменения, "
                                            "\"Отмена\" оставит их до следующего запуска.")
                                 .arg(listOf(orphans.Documents()));
    switch (Application.MessageBox(question, QStringLiteral("Вопрос"), MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        RestoreDocuments(orphans);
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

void TMainForm::RestoreDocuments(RecoveryOrphans &orphans)
{
    QStringList lost;
    for (RecoveryOrphans::Document &orphan : orphans.Documents()) {
        RecoveryRebuild::Outcome outcome;
        QByteArray text;
        {
            BusyCursor busy(orphan.parsed.baseSize > (qint64(8) << 20));
            text = RecoveryRebuild::Text(orphan.fd, orphan.parsed, outcome);
        }
        if (outcome != RecoveryRebuild::Outcome::Done || text.size() > MemoModel::Capacity) {
            // Never a mix of an old text and changes made to another.
            lost.append(orphan.parsed.caption);
            orphans.Remove(orphan);
            continue;
        }
        auto *document = new TChildForm(this);
        document->Memo1->Lines.SetText(text);
        // The text area holds the only copy from here on.
        text = QByteArray();
        document->SetCaption(orphan.parsed.caption);
        TFont font = document->Memo1->Font();
        if (decodeFont(orphan.parsed.font, font))
            document->Memo1->SetFont(font);
        document->Memo1->Tag = 1;
        document->Recorder->Restored(orphans.Take(orphan));
    }
    if (!lost.isEmpty())
        Application.MessageBox(QStringLiteral("Не удалось восстановить изменения в документах:\n\n%1\n\n"
                                              "Файл, из которого документ был открыт, с тех пор изменён или удалён "
                                              "(быть может, изменения были сохранены в нём перед сбоем), "
                                              "или копия изменений повреждена.")
                                   .arg(lost.join(QLatin1Char('\n'))),
                               Application.Title, MB_OK | MB_ICONWARNING);
}
