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

    /** What a document that keeps records answers to. */
    struct Recorded
    {
        /** Its records must start again from its text. */
        std::function<void()> restart;
        /** Hand over at once whatever of its text is still to come (before a flush). */
        std::function<void()> settle;
        /** The bar its window shows the service's notice in, made when its records start. */
        QPointer<NoticeBar> noticeBar;
    };
    void Register(const QString &id, Recorded recorded);
    /** The document's changes are no longer kept: its records, and the notice about them, go. */
    void Unregister(const QString &id);

    /**
     * Returns once everything handed over so far, the texts still being
     * handed over in slices included, is on disk; false when timeoutMs
     * (unless negative) ran out first.
     */
    bool Flush(int timeoutMs = -1);

    /** The records could not be kept, for reason: said once, as the writer's own failures are. */
    void TellFailed(const QString &reason);

private:
    struct Document
    {
        Recorded recorded;
        /** Where the notice was shown. */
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
