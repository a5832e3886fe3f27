#include "AccessibilityBus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QThread>

namespace {

const QString AccessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString TextInterface = QStringLiteral("org.a11y.atspi.Text");
const QString EventInterface = QStringLiteral("org.a11y.atspi.Event.Object");
const QString Registry = QStringLiteral("org.a11y.atspi.Registry");

int connectionNumber = 0;

QString plainText(const QVariant &value)
{
    return value.value<QDBusVariant>().variant().toString();
}

} // namespace

AccessibilityBus::~AccessibilityBus()
{
    if (!connectionName_.isEmpty()) {
        QDBusConnection::disconnectFromBus(connectionName_);
        QDBusConnection::disconnectFromBus(connectionName_ + QStringLiteral("-session"));
    }
    for (QProcess *process : {&launcher_, &sessionBus_}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
}

bool AccessibilityBus::fail(const QString &why)
{
    error_ = why;
    return false;
}

bool AccessibilityBus::start()
{
    sessionBus_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!sessionBus_.waitForStarted(5000))
        return fail(QStringLiteral("dbus-daemon did not start"));
    while (!sessionBus_.canReadLine() && sessionBus_.waitForReadyRead(5000)) {
    }
    sessionAddress_ = QString::fromLocal8Bit(sessionBus_.readLine()).trimmed();
    if (sessionAddress_.isEmpty())
        return fail(QStringLiteral("dbus-daemon gave no address"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionAddress_);
    environment.remove(QStringLiteral("DISPLAY"));
    launcher_.setProcessEnvironment(environment);
    launcher_.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
    if (!launcher_.waitForStarted(5000))
        return fail(QStringLiteral("at-spi-bus-launcher did not start"));

    connectionName_ = QStringLiteral("quillora-e2e-a11y-%1").arg(++connectionNumber);
    QDBusConnection session = QDBusConnection::connectToBus(sessionAddress_, connectionName_ + QStringLiteral("-session"));
    if (!session.isConnected())
        return fail(QStringLiteral("no connection to the session bus: ") + session.lastError().message());
    const QString busService = QStringLiteral("org.a11y.Bus");
    QDeadlineTimer deadline(10000);
    while (!session.interface()->isServiceRegistered(busService) && !deadline.hasExpired())
        QThread::msleep(50);
    const QDBusMessage reply = session.call(QDBusMessage::createMethodCall(
        busService, QStringLiteral("/org/a11y/bus"), busService, QStringLiteral("GetAddress")));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return fail(QStringLiteral("the AT-SPI bus gave no address: ") + reply.errorMessage());
    const QString accessibilityAddress = reply.arguments().at(0).toString();

    QDBusConnection bus = QDBusConnection::connectToBus(accessibilityAddress, connectionName_);
    if (!bus.isConnected())
        return fail(QStringLiteral("no connection to the AT-SPI bus: ") + bus.lastError().message());
    // As a screen reader does: the program sends only the events someone listens to.
    for (const QString &event : {QStringLiteral("object:text-changed"), QStringLiteral("object:text-caret-moved")}) {
        QDBusMessage registration = QDBusMessage::createMethodCall(
            Registry, QStringLiteral("/org/a11y/atspi/registry"), Registry, QStringLiteral("RegisterEvent"));
        registration << event << QStringList() << QString();
        const QDBusMessage registered = bus.call(registration, QDBus::Block, 10000);
        if (registered.type() != QDBusMessage::ReplyMessage)
            return fail(QStringLiteral("the registry refused %1: %2").arg(event, registered.errorMessage()));
    }
    if (!bus.connect(QString(), QString(), EventInterface, QStringLiteral("TextChanged"), this,
                     SLOT(textChanged(QDBusMessage)))
        || !bus.connect(QString(), QString(), EventInterface, QStringLiteral("TextCaretMoved"), this,
                        SLOT(caretMoved(QDBusMessage))))
        return fail(QStringLiteral("cannot listen to the text events"));
    return true;
}

QProcessEnvironment AccessibilityBus::programEnvironment() const
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionAddress_);
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    return environment;
}

QDBusMessage AccessibilityBus::call(const Object &object, const QString &interface, const QString &method,
                                    const QVariantList &arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(object.service, object.path, interface, method);
    message.setArguments(arguments);
    return QDBusConnection(connectionName_).call(message, QDBus::Block, 5000);
}

QList<AccessibilityBus::Object> AccessibilityBus::find(const QString &roleName) const
{
    QList<Object> found;
    findUnder({Registry, QStringLiteral("/org/a11y/atspi/accessible/root")}, roleName, 0, found);
    return found;
}

void AccessibilityBus::findUnder(const Object &object, const QString &roleName, int depth, QList<Object> &found) const
{
    // Objects inside one of the role are looked at too: a document's frame inside the main window's.
    if (depth > 0 && this->roleName(object) == roleName)
        found.append(object);
    if (depth > 16)
        return;
    const QDBusMessage reply = call(object, AccessibleInterface, QStringLiteral("GetChildren"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return;
    QList<Object> children;
    const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        Object child;
        QDBusObjectPath path;
        list.beginStructure();
        list >> child.service >> path;
        list.endStructure();
        child.path = path.path();
        children.append(child);
    }
    list.endArray();
    for (const Object &child : children)
        findUnder(child, roleName, depth + 1, found);
}

QString AccessibilityBus::roleName(const Object &object) const
{
    const QDBusMessage reply = call(object, AccessibleInterface, QStringLiteral("GetRoleName"));
    return reply.arguments().isEmpty() ? QString() : reply.arguments().at(0).toString();
}

QString AccessibilityBus::name(const Object &object) const
{
    const QDBusMessage reply = call(object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                    {AccessibleInterface, QStringLiteral("Name")});
    return reply.arguments().isEmpty() ? QString() : reply.arguments().at(0).value<QDBusVariant>().variant().toString();
}

QList<int> AccessibilityBus::states(const Object &object) const
{
    QList<int> set;
    const QDBusMessage reply = call(object, AccessibleInterface, QStringLiteral("GetState"));
    if (reply.arguments().isEmpty())
        return set;
    const QList<uint> words = qdbus_cast<QList<uint>>(reply.arguments().at(0));
    for (int word = 0; word < words.size(); ++word)
        for (int bit = 0; bit < 32; ++bit)
            if (words.at(word) & (1u << bit))
                set.append(word * 32 + bit);
    return set;
}

QString AccessibilityBus::text(const Object &object, int start, int end) const
{
    const QDBusMessage reply = call(object, TextInterface, QStringLiteral("GetText"), {start, end});
    return reply.arguments().isEmpty() ? QString() : reply.arguments().at(0).toString();
}

int AccessibilityBus::characterCount(const Object &object) const
{
    const QDBusMessage reply = call(object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                    {TextInterface, QStringLiteral("CharacterCount")});
    return reply.arguments().isEmpty() ? -1 : reply.arguments().at(0).value<QDBusVariant>().variant().toInt();
}

void AccessibilityBus::textChanged(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 4)
        return;
    events_.append({message.path(), QStringLiteral("TextChanged"), arguments.at(0).toString(), arguments.at(1).toInt(),
                    arguments.at(2).toInt(), plainText(arguments.at(3))});
}

void AccessibilityBus::caretMoved(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 2)
        return;
    events_.append({message.path(), QStringLiteral("TextCaretMoved"), QString(), arguments.at(1).toInt(), 0, QString()});
}
