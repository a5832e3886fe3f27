#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class QWidget;

/** One entry of a dialog's list of file types. */
struct FileFilterEntry
{
    QString Description;
    QStringList Patterns;
};

/**
 * Parses a filter text of the form "Description|*.EXT|Description|*.A;*.B"
 * into its entries, in order.
 */
QVector<FileFilterEntry> parseFileFilter(const QString &filter);

/**
 * The open dialog: Qt's own widget dialog (never a native one), with a
 * title, a filter, the 1-based index of the selected file type and the full
 * path of the chosen file. FilterIndex and FileName change only when the
 * user confirms. A typed name need not exist; no extension is ever added;
 * patterns match without regard to case.
 */
class TOpenDialog
{
public:
    QString Title;
    QString Filter;
    int FilterIndex = 1;
    QString FileName;

    virtual ~TOpenDialog() = default;

    /** Shows the dialog modally; true when the user confirmed. */
    bool Execute(QWidget *parent = nullptr);

protected:
    virtual bool forSaving() const { return false; }
};

/** The save dialog: as the open dialog, and an existing file is replaced without a question. */
class TSaveDialog : public TOpenDialog
{
protected:
    bool forSaving() const override { return true; }
};
