#include "platform/widgets/FileDialogs.h"

#include "platform/widgets/FocusRestorer.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

/**
 * Qt's dialog, which closes the completion list of its name box before it
 * closes itself. Left open by a Return typed while it showed, the list
 * closes after the dialog, and Qt then counts no window as active: the
 * main window's shortcuts and its menu bar stop answering until it is
 * clicked.
 */
class FileDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

    void done(int result) override
    {
        for (QCompleter *completer : findChildren<QCompleter *>()) {
            if (completer->popup() && completer->popup()->isVisible())
                completer->popup()->hide();
        }
        QFileDialog::done(result);
    }
};

/** "*.*" is every file, also one without a dot in its name; Qt's wildcard wants the dot. */
QString qtPattern(const QString &pattern)
{
    return pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
}

/** The entry in the form Qt's dialog takes: "Description (pattern pattern)". */
QString qtNameFilter(const FileFilterEntry &entry)
{
    QStringList patterns;
    for (const QString &pattern : entry.Patterns)
        patterns += qtPattern(pattern);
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
    FocusRestorer restorer;
    FileDialog dialog(parent, Title.isEmpty() ? defaultTitle(saving) : Title);
    dialog.setObjectName(saving ? QStringLiteral("SaveDialog") : QStringLiteral("OpenDialog"));
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails
                      | QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Any name is taken, also of a file or folder that does not exist: the
    // load or the save that follows reports what is wrong with it.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setSizeGripEnabled(true);
    // Patterns match without regard to case ("*.TXT" lists "a.txt"), whatever the file system does.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Папка:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Имя файла:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Тип файлов:"));
    dialog.setLabelText(QFileDialog::Accept,
                        saving ? QStringLiteral("Сохранить") : QStringLiteral("Открыть"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));

    QStringList nameFilters;
    QStringList descriptions;
    for (const FileFilterEntry &entry : parseFileFilter(Filter)) {
        nameFilters += qtNameFilter(entry);
        descriptions += entry.Description.trimmed();
    }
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

    FileName = QDir::cleanPath(QFileInfo(chosen.first()).absoluteFilePath());
    // With the details hidden, Qt 6.4 names the selected entry by its description alone.
    const QString selectedFilter = dialog.selectedNameFilter();
    int selected = nameFilters.indexOf(selectedFilter);
    if (selected < 0)
        selected = descriptions.indexOf(selectedFilter.trimmed());
    if (selected >= 0)
        FilterIndex = selected + 1;
    return true;
}
