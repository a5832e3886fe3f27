#include "SessionManager.h"

#include <QSocketNotifier>

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <cstdlib>
#include <cstring>

namespace {

SessionManager *running = nullptr;

// libICE's own handlers end the process on a fatal error or a broken
// connection; a test must go on and report instead.
void ignoreIceError(IceConn, Bool, int, unsigned long, int, int, IcePointer) {}
void ignoreIceIoError(IceConn) {}
void ignoreSmsError(SmsConn, Bool, int, unsigned long, int, int, SmPointer) {}

bool isLocal(const char *networkId)
{
    return std::strncmp(networkId, "local/", 6) == 0 || std::strncmp(networkId, "unix/", 5) == 0;
}

} // namespace

/** libSM's entry points into the manager. */
struct SessionManagerCallbacks {
    static Status newClient(SmsConn connection, SmPointer data, unsigned long *mask,
                            SmsCallbacks *callbacks, char **failureReason);
    static Bool hostAllowed(char *hostname)
    {
        return hostname && isLocal(hostname) ? True : False;
    }
};

SessionManager::SessionManager() = default;

SessionManager::~SessionManager()
{
    dropClient();
    qDeleteAll(notifiers_);
    if (listeners_)
        IceFreeListenObjs(listenerCount_, listeners_);
    if (running == this)
        running = nullptr;
}

bool SessionManager::start()
{
    if (running) {
        error_ = QStringLiteral("a session manager already runs in this process");
        return false;
    }
    IceSetErrorHandler(ignoreIceError);
    IceSetIOErrorHandler(ignoreIceIoError);
    SmsSetErrorHandler(ignoreSmsError);

    char message[256] = {};
    if (!SmsInitialize("QUILLORA tests", "1.0", &SessionManagerCallbacks::newClient, this,
                       &SessionManagerCallbacks::hostAllowed, sizeof message, message)) {
        error_ = QStringLiteral("SmsInitialize: ") + QString::fromLocal8Bit(message);
        return false;
    }
    if (!IceListenForConnections(&listenerCount_, &listeners_, sizeof message, message)) {
        error_ = QStringLiteral("IceListenForConnections: ") + QString::fromLocal8Bit(message);
        return false;
    }
    running = this;

    // Only the local sockets are offered and watched; whatever else libICE
    // opened is never answered.
    for (int i = 0; i < listenerCount_; ++i) {
        IceListenObj listener = listeners_[i];
        char *id = IceGetListenConnectionString(listener);
        const bool local = id && isLocal(id);
        if (local && address_.isEmpty())
            address_ = QString::fromLocal8Bit(id);
        std::free(id);
        if (!local)
            continue;
        IceSetHostBasedAuthProc(listener, &SessionManagerCallbacks::hostAllowed);
        auto *notifier = new QSocketNotifier(IceGetListenConnectionNumber(listener), QSocketNotifier::Read);
        connect(notifier, &QSocketNotifier::activated, this, [this, listener] { acceptConnection(listener); });
        notifiers_.append(notifier);
    }
    if (address_.isEmpty()) {
        error_ = QStringLiteral("libICE opened no local socket");
        return false;
    }
    return true;
}

void SessionManager::acceptConnection(IceListenObj listener)
{
    IceAcceptStatus status = IceAcceptFailure;
    IceConn connection = IceAcceptConnection(listener, &status);
    if (!connection || status != IceAcceptSuccess)
        return;
    auto *notifier = new QSocketNotifier(IceConnectionNumber(connection), QSocketNotifier::Read);
    connect(notifier, &QSocketNotifier::activated, this,
            [this, connection, notifier] { processMessages(connection, notifier); });
    notifiers_.append(notifier);
}

void SessionManager::processMessages(IceConn connection, QSocketNotifier *notifier)
{
    const IceProcessMessagesStatus status = IceProcessMessages(connection, nullptr, nullptr);
    if (status == IceProcessMessagesSuccess)
        return;
    notifier->setEnabled(false);
    // A connection closed while its messages were handled is gone already.
    if (status != IceProcessMessagesIOError)
        return;
    if (client_ && SmsGetIceConnection(client_) == connection) {
        SmsCleanUp(client_);
        client_ = nullptr;
        clientClosed_ = true;
    }
    IceSetShutdownNegotiation(connection, False);
    IceCloseConnection(connection);
}

Status SessionManagerCallbacks::newClient(SmsConn connection, SmPointer data, unsigned long *mask,
                                 SmsCallbacks *callbacks, char **failureReason)
{
    auto *self = static_cast<SessionManager *>(data);
    if (self->client_) {
        *failureReason = strdup("one client at a time");
        return 0;
    }
    self->client_ = connection;
    self->registered_ = false;
    self->clientClosed_ = false;

    std::memset(callbacks, 0, sizeof *callbacks);
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
        | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask
        | SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask
        | SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;

    callbacks->register_client.manager_data = data;
    callbacks->register_client.callback = [](SmsConn c, SmPointer d, char *previousId) -> Status {
        auto *me = static_cast<SessionManager *>(d);
        std::free(previousId);
        char *id = SmsGenerateClientID(c);
        if (!id)
            id = strdup("1quillora-test-client");
        SmsRegisterClientReply(c, id);
        std::free(id);
        me->registered_ = true;
        return 1;
    };
    callbacks->interact_request.manager_data = data;
    callbacks->interact_request.callback = [](SmsConn c, SmPointer d, int) {
        ++static_cast<SessionManager *>(d)->interactRequests_;
        SmsInteract(c);
    };
    callbacks->interact_done.manager_data = data;
    callbacks->interact_done.callback = [](SmsConn, SmPointer d, Bool cancelShutdown) {
        static_cast<SessionManager *>(d)->interactDone_.append(cancelShutdown != False);
    };
    callbacks->save_yourself_request.manager_data = data;
    callbacks->save_yourself_request.callback = [](SmsConn, SmPointer, int, Bool, int, Bool, Bool) {};
    callbacks->save_yourself_phase2_request.manager_data = data;
    callbacks->save_yourself_phase2_request.callback = [](SmsConn c, SmPointer) { SmsSaveYourselfPhase2(c); };
    callbacks->save_yourself_done.manager_data = data;
    callbacks->save_yourself_done.callback = [](SmsConn, SmPointer d, Bool success) {
        static_cast<SessionManager *>(d)->saveYourselfDone_.append(success != False);
    };
    callbacks->close_connection.manager_data = data;
    callbacks->close_connection.callback = [](SmsConn c, SmPointer d, int count, char **reasons) {
        auto *me = static_cast<SessionManager *>(d);
        SmFreeReasons(count, reasons);
        if (me->client_ == c) {
            IceConn ice = SmsGetIceConnection(c);
            SmsCleanUp(c);
            me->client_ = nullptr;
            me->clientClosed_ = true;
            IceSetShutdownNegotiation(ice, False);
            IceCloseConnection(ice);
        }
    };
    callbacks->set_properties.manager_data = data;
    callbacks->set_properties.callback = [](SmsConn, SmPointer, int count, SmProp **properties) {
        for (int i = 0; i < count; ++i)
            SmFreeProperty(properties[i]);
        std::free(properties);
    };
    callbacks->delete_properties.manager_data = data;
    callbacks->delete_properties.callback = [](SmsConn, SmPointer, int count, char **names) {
        for (int i = 0; i < count; ++i)
            std::free(names[i]);
        std::free(names);
    };
    callbacks->get_properties.manager_data = data;
    callbacks->get_properties.callback = [](SmsConn c, SmPointer) { SmsReturnProperties(c, 0, nullptr); };
    return 1;
}

void SessionManager::queryLogOff(Interaction interaction)
{
    const int interactStyle = interaction == Interaction::Any      ? SmInteractStyleAny
                            : interaction == Interaction::Errors ? SmInteractStyleErrors
                                                                 : SmInteractStyleNone;
    interactRequests_ = 0;
    interactDone_.clear();
    saveYourselfDone_.clear();
    if (client_)
        SmsSaveYourself(client_, SmSaveBoth, True, interactStyle, False);
}

void SessionManager::endSession()
{
    if (client_)
        SmsDie(client_);
}

void SessionManager::cancelLogOff()
{
    if (client_)
        SmsShutdownCancelled(client_);
}

void SessionManager::dropClient()
{
    if (!client_)
        return;
    IceConn ice = SmsGetIceConnection(client_);
    SmsCleanUp(client_);
    client_ = nullptr;
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
}
