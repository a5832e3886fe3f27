#include "FileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

/** Adds the other case of every letter in a bracket set's content ("a-c" gives "a-cA-C"). */
QString withOtherCase(const QString &set)
{
    QString other;
    for (const QChar c : set) {
        if (c.isLower())
            other += c.toUpper();
        else if (c.isUpper())
            other += c.toLower();
        else
            other += c;
    }
    return other == set ? set : set + other;
}

/**
 * The pattern rewritten so that it matches without regard to case: Qt's name
 * filters follow the file system's case on Linux, "*.TXT" would miss "a.txt".
 */
QString caseInsensitivePattern(const QString &pattern)
{
    QString result;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'[') {
            const int close = pattern.indexOf(u']', i + 2);
            if (close > 0) {
                int start = i + 1;
                if (pattern.at(start) == u'!' || pattern.at(start) == u'^')
                    ++start;
                result += pattern.mid(i, start - i);
                result += withOtherCase(pattern.mid(start, close - start));
                result += u']';
                i = close;
                continue;
            }
        }
        if (c.toLower() != c.toUpper())
            result += u'[' + c.toLower() + c.toUpper() + u']';
        else
            result += c;
    }
    return result;
}

/** The entry in the form Qt's dialog takes: "Description (pattern pattern)". */
QString qtNameFilter(const FileFilterEntry &entry)
{
    QStringList patterns;
    for (const QString &pattern : entry.Patterns)
        patterns += caseInsensitivePattern(pattern);
    if (patterns.isEmpty())
        patterns += QStringLiteral("*");
    return entry.Description + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

QString defaultTitle(bool forSaving)
{
    return forSaving ? QStringLiteral("Сохранить как") : QStringLiteral("Открыть");
}

} // namespace

QVector<FileFilterEntry> parseFileFilter(const QString &filter)
{
    QVector<FileFilterEntry> entries;
    const QStringList parts = filter.split(u'|');
    // A description left without a pattern at the end is no entry.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        FileFilterEntry entry;
        entry.Description = parts.at(i);
        for (const QString &pattern : parts.at(i + 1).split(u';')) {
            const QString trimmed = pattern.trimmed();
            if (!trimmed.isEmpty())
                entry.Patterns += trimmed;
        }
        if (entry.Description.isEmpty() && entry.Patterns.isEmpty())
            continue;
        if (entry.Description.isEmpty())
            entry.Description = entry.Patterns.join(u';');
        entries += entry;
    }
    return entries;
}

bool TOpenDialog::Execute(QWidget *parent)
{
    const bool saving = forSaving();
    QFileDialog dialog(parent, Title.isEmpty() ? defaultTitle(saving) : Title);
    dialog.setObjectName(saving ? QStringLiteral("SaveDialog") : QStringLiteral("OpenDialog"));
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails
                      | QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Any name is taken, also of a file or folder that does not exist: the
    // load or the save that follows reports what is wrong with it.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setSizeGripEnabled(true);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Папка:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Имя файла:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Тип файлов:"));
    dialog.setLabelText(QFileDialog::Accept,
                        saving ? QStringLiteral("Сохранить") : QStringLiteral("Открыть"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));

    QStringList nameFilters;
    for (const FileFilterEntry &entry : parseFileFilter(Filter))
        nameFilters += qtNameFilter(entry);
    if (!nameFilters.isEmpty()) {
        dialog.setNameFilters(nameFilters);
        const int index = FilterIndex >= 1 && FilterIndex <= nameFilters.size() ? FilterIndex : 1;
        dialog.selectNameFilter(nameFilters.at(index - 1));
    }
    if (!FileName.isEmpty())
        dialog.selectFile(QFileInfo(FileName).absoluteFilePath());

    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;

    FileName = QFileInfo(chosen.first()).absoluteFilePath();
    const int selected = nameFilters.indexOf(dialog.selectedNameFilter());
    if (selected >= 0)
        FilterIndex = selected + 1;
    return true;
}
