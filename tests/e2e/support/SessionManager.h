#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QSocketNotifier;

// libSM's types, kept out of this header: Xlib's headers define "Bool" and
// the like as macros, which break Qt's headers included after them.
struct _IceConn;
struct _IceListenObj;
struct _SmsConn;

/**
 * A session manager for tests: the server side of the X Session Management
 * Protocol (libSM), listening on local sockets only, with one client at a
 * time. It asks the client what a log-off asks (SaveYourself), grants every
 * interaction request at once, and records the client's answers, which the
 * test reads once the event loop has delivered them.
 */
class SessionManager : public QObject
{
    Q_OBJECT

public:
    SessionManager();
    ~SessionManager() override;

    /** Starts listening; false (with error()) when it cannot. Once per process. */
    bool start();
    QString error() const { return error_; }
    /** The value of SESSION_MANAGER for a client. */
    QString address() const { return address_; }

    /** True once a client has connected and registered. */
    bool hasClient() const { return client_ != nullptr && registered_; }

    /** Whom the client may ask during the log-off query. */
    enum class Interaction { None, Errors, Any };

    /** The log-off query: SaveYourself(save both, shutdown, the interaction given). */
    void queryLogOff(Interaction interaction);
    /** Tells the client the log-off goes ahead: Die. */
    void endSession();
    /** Tells the client the log-off is off: ShutdownCancelled. */
    void cancelLogOff();

    // What the client answered to the last query.
    int interactRequests() const { return interactRequests_; }
    /** The cancel-shutdown flags of the client's InteractDone messages. */
    QList<bool> interactDone() const { return interactDone_; }
    /** The success flags of the client's SaveYourselfDone messages. */
    QList<bool> saveYourselfDone() const { return saveYourselfDone_; }
    /** True once the client has closed its connection. */
    bool clientClosed() const { return clientClosed_; }

private:
    friend struct SessionManagerCallbacks;

    void acceptConnection(_IceListenObj *listener);
    void processMessages(_IceConn *connection, QSocketNotifier *notifier);
    void dropClient();

    int listenerCount_ = 0;
    _IceListenObj **listeners_ = nullptr;
    QList<QSocketNotifier *> notifiers_;
    QString address_;
    QString error_;

    _SmsConn *client_ = nullptr;
    bool registered_ = false;
    int interactRequests_ = 0;
    QList<bool> interactDone_;
    QList<bool> saveYourselfDone_;
    bool clientClosed_ = false;
};
