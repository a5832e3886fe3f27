#include "RecordedTexts.h"

#include "platform/core/recovery/RecoveryRebuild.h"
#include "platform/core/recovery/RecoveryRecord.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace RecordedTexts {

QMap<QString, Text> in(const QString &recoveryFolder)
{
    const QDir folder(recoveryFolder);
    QMap<QString, quint64> newest;
    QMap<QString, Text> texts;
    for (const QString &name : folder.entryList({QStringLiteral("*.qrec")}, QDir::Files)) {
        const int fd = ::open(QFile::encodeName(folder.filePath(name)).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const RecoveryRecord::ParsedFile parsed = RecoveryRecord::Parse(fd);
        const QString &id = parsed.documentId;
        if (parsed.Usable() && (!newest.contains(id) || parsed.LastSequence() >= newest.value(id))) {
            RecoveryRebuild::Outcome outcome;
            const QByteArray rebuilt = RecoveryRebuild::Text(fd, parsed, outcome);
            if (outcome == RecoveryRebuild::Outcome::Done) {
                newest.insert(id, parsed.LastSequence());
                texts.insert(id, {rebuilt, parsed.caption,
                                  parsed.base == RecoveryRecord::ParsedFile::Base::Snapshot});
            }
        }
        ::close(fd);
    }
    return texts;
}

} // namespace RecordedTexts
