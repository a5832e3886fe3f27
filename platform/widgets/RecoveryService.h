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

    /** whenNeeded runs when the document's records must start again from its text. */
    void Register(const QString &id, std::function<void()> whenNeeded);
    void Unregister(const QString &id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    RecoveryService();
    ~RecoveryService() override;

    /** Says text once, when the user pauses: a box that came up mid-word would take the next keys. */
    void Tell(const QString &text);
    void ShowNotice();

    std::unique_ptr<RecoveryWriter> writer_;
    QHash<QString, std::function<void()>> documents_;
    bool told_ = false;
    QString notice_;
    QTimer pause_;
};
