#pragma once

#include "platform/core/memo/MemoModel.h"
#include "platform/core/recovery/RecoverySlices.h"
#include "platform/core/recovery/RecoveryWriter.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class NoticeBar;
class RecoveryService;
class TChildForm;

/**
 * Keeps a document window's unsaved changes in the recovery records: every
 * change of its text is handed to the writer as it happens, from the first
 * change after the window was made, loaded or saved. Until then nothing is
 * written; the base the records would start from is known (the empty text,
 * or the file just read or written, with its digest), so the first change
 * costs no copy of the text. Where the records must start from the shown
 * text itself, it is handed over in slices between events, never copied
 * in one go. A Replace All is recorded as what it replaced, far smaller
 * than the text it makes.
 *
 * Nothing that fails here reaches the window: the records stop, the user
 * is told once, and they start again from the shown text a moment later.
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
     * the file is the base. When the window's watch knows the text's digest
     * from the load or the save, the file is a regular one holding exactly
     * the text, so that it is neither looked at nor digested again.
     */
    void Unchanged(const QString &fileName);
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
    void SendSlice();
    /** Hands over every slice still to come at once (before a flush). */
    void SendAllSlices();
    void Stop();
    void Register(RecoveryService &service);
    /** The window's bar for what the recovery service says; made when its records first start. */
    NoticeBar *ServiceNotice();
    /** Runs work as a call from Qt: a failure stops the records (see Lost). */
    void Contained(const std::function<void()> &work) noexcept;
    /** The records stopped on a failure: said once, and started again from the shown text. */
    void Lost(std::exception_ptr failure) noexcept;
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
    /** The shown text being handed over, and the timer that hands it a slice at a time. */
    std::unique_ptr<RecoverySlices> slices_;
    QTimer slicing_;
    /** Lost: a start from the shown text waits for the timer. */
    bool restartDue_ = false;
    QTimer restart_;
    QPointer<NoticeBar> serviceNotice_;
};
