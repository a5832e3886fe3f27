#pragma once

#include "platform/core/memo/MemoModel.h"
#include "platform/core/recovery/RecoveryWriter.h"

#include <QObject>
#include <QString>

#include <optional>

class TChildForm;

/**
 * Keeps a document window's unsaved changes in the recovery records: every
 * change of its text is handed to the writer as it happens, from the first
 * change after the window was made, loaded or saved. Until then nothing is
 * written; the base the records would start from is known (the empty text,
 * or the file just read or written, with its digest), so the first change
 * costs no copy of the text.
 */
class DocumentRecorder : public QObject
{
    Q_OBJECT

public:
    explicit DocumentRecorder(TChildForm &document);
    /** A window that goes takes its records with it. */
    ~DocumentRecorder() override;

    /**
     * The text is now the file's (after a load or a save): the records go,
     * the file is the base. textDigest, when the loader or the save knows
     * it: the file is a regular one holding exactly the text, with this
     * digest, so that it is neither looked at nor digested again.
     */
    void Unchanged(const QString &fileName, std::optional<quint64> textDigest = std::nullopt);
    /**
     * The file the text was read from no longer holds it (another program
     * changed or removed it, and the user kept the text): the records start
     * now, from the text itself, as nothing else can give it back.
     */
    void BaseGone();
    /** The window's close was agreed to: its records go. */
    void Dropped();
    void FontChanged();
    /** Carries on the records of a document restored from them. */
    void Restored(RecoveryWriter::Adopted adopted);

    const QString &Id() const { return id_; }

private:
    void TextChanged(const MemoModel::Change &change);
    void Start(RecoveryWriter::Base base);
    void StartFromText();
    void TakeDueSnapshot();
    void Stop();
    RecoveryWriter *Writer() const;

    TChildForm &document_;
    QString id_;
    quint64 sequence_ = 0;
    bool recording_ = false;
    /** A whole new text came while recording: its snapshot is taken once the event is handled. */
    bool snapshotDue_ = false;
    /** Until recording starts: where it would start from. */
    enum class StartFrom { EmptyText, File, ShownText } startFrom_ = StartFrom::EmptyText;
    /** StartFrom::File: the file, its text's size and digest, and the change count it stands at. */
    RecoveryWriter::Base fileBase_;
};
