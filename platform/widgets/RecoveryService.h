#pragma once

#include "platform/core/recovery/RecoveryWriter.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class NoticeBar;

/**
 * The program's one recovery writer, started with the first change that
 * needs it, and its word to the user: a folder that cannot be written or a
 * disk that does not keep up is said once, plainly, in the bar of each
 * document whose changes it keeps, while editing and saving go on.
 * Documents register to be asked for their text again when their records
 * had to stop, and to give the bar the notice goes in.
 */
class RecoveryService : public QObject
{
    Q_OBJECT

public:
    /** The service, started on first use; null when records are switched off. */
    static RecoveryService *Instance();
    /** The service if it has started, without starting it. */
    static RecoveryService *Running();

    /** The program's normal end: every record goes, the writer stops. */
    static void End();

    /** Stops the writer, leaving the records as they are (a test's stand-in for a program that is gone). */
    static void Abandon();

    RecoveryWriter &Writer() { return *writer_; }

    /**
     * whenNeeded runs when the document's records must start again from its
     * text; noticeBar gives the document's bar for the service's notice,
     * made when it is first needed.
     */
    void Register(const QString &id, std::function<void()> whenNeeded, std::function<NoticeBar *()> noticeBar);
    /** The document's changes are no longer kept: its records, and the notice about them, go. */
    void Unregister(const QString &id);

private:
    struct Document
    {
        std::function<void()> whenNeeded;
        std::function<NoticeBar *()> noticeBar;
        QPointer<NoticeBar> told;
    };

    RecoveryService();
    ~RecoveryService() override;

    /** Says text once, in the bars of the documents whose changes are kept (or of the next one). */
    void Tell(const QString &text);
    void ShowNotice(Document &document);
    /** Answered in one window: the notice goes from them all. */
    void DismissNotice();

    std::unique_ptr<RecoveryWriter> writer_;
    QHash<QString, Document> documents_;
    bool told_ = false;
    /** Said, and still to be shown to a document: no document's changes were kept when it came. */
    QString notice_;
};
