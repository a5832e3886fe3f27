#pragma once

#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

/**
 * A desktop's accessibility stack of the test's own, as a screen reader
 * sees the program: a private session bus, the AT-SPI bus on it, and a
 * listener registered for the text events, whose signals it records.
 */
class AccessibilityBus : public QObject
{
    Q_OBJECT

public:
    /** One accessible object on the AT-SPI bus. */
    struct Object
    {
        QString service;
        QString path;
        bool isNull() const { return service.isEmpty(); }
    };

    /** One text event as the program sent it. */
    struct TextEvent
    {
        QString path;   ///< the object's
        QString signal; ///< TextChanged, TextCaretMoved
        QString kind;   ///< "insert", "delete"; empty for the caret
        int offset = 0;
        int length = 0;
        QString text;
    };

    AccessibilityBus() = default;
    ~AccessibilityBus() override;

    /** False, with the reason in error(), when the stack could not be started. */
    bool start();
    QString error() const { return error_; }

    /** What the program needs to join the stack, its accessibility switched on. */
    QProcessEnvironment programEnvironment() const;

    /** The objects of that AT-SPI role name ("text") under every application, in the tree's order. */
    QList<Object> find(const QString &roleName) const;

    QString roleName(const Object &object) const;
    /** Its accessible name, as a screen reader reads it first. */
    QString name(const Object &object) const;
    /** The AT-SPI state numbers that are set. */
    QList<int> states(const Object &object) const;
    QString text(const Object &object, int start, int end) const;
    int characterCount(const Object &object) const;

    const QList<TextEvent> &events() const { return events_; }
    void clearEvents() { events_.clear(); }

private Q_SLOTS:
    void textChanged(const QDBusMessage &message);
    void caretMoved(const QDBusMessage &message);

private:
    void findUnder(const Object &object, const QString &roleName, int depth, QList<Object> &found) const;
    QDBusMessage call(const Object &object, const QString &interface, const QString &method,
                      const QVariantList &arguments = {}) const;
    bool fail(const QString &why);

    QProcess sessionBus_;
    QProcess launcher_;
    QString sessionAddress_;
    QString connectionName_;
    QString error_;
    QList<TextEvent> events_;
};
