#pragma once

#include "platform/core/recovery/RecoveryWriter.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

/**
 * The program's one recovery writer, started with the first change that
 * needs it, and its word to the user: a folder that cannot be written or a
 * disk that does not keep up is said once, plainly, while editing and
 * saving go on. Documents register to be asked for their text again when
 * their records had to stop.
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
    };
    void Register(const QString &id, Recorded recorded);
    void Unregister(const QString &id);

    /**
     * Returns once everything handed over so far, the texts still being
     * handed over in slices included, is on disk; false when timeoutMs
     * (unless negative) ran out first.
     */
    bool Flush(int timeoutMs = -1);

    /** The records could not be kept, for reason: said once, as the writer's own failures are. */
    void TellFailed(const QString &reason);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    RecoveryService();
    ~RecoveryService() override;

    /** Says text once, when the user pauses: a box that came up mid-word would take the next keys. */
    void Tell(const QString &text);
    void ShowNotice();

    std::unique_ptr<RecoveryWriter> writer_;
    QHash<QString, Recorded> documents_;
    bool told_ = false;
    QString notice_;
    QTimer pause_;
};
