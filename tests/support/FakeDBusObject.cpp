/*
 * Answers D-Bus calls from tables the test fills and keeps a list of the calls. handleMessage()
 * sends back what answer() builds: Get and GetAll are served from m_properties, other calls by a
 * handler from m_methods. One mutex guards both tables and the list, so a test can change or read
 * them while another thread serves.
 */
#include "support/FakeDBusObject.h"

#include <QDBusConnection>
#include <QDBusVariant>

namespace {
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
}

void FakeDBusObject::setDBusProperty(const QString &interface, const QString &name, const QVariant &value)
{
    QMutexLocker lock(&m_mutex);
    m_properties[interface].insert(name, value);
}

QVariant FakeDBusObject::dBusProperty(const QString &interface, const QString &name) const
{
    QMutexLocker lock(&m_mutex);
    return m_properties.value(interface).value(name);
}

void FakeDBusObject::setMethod(const QString &interface, const QString &method, Handler handler)
{
    QMutexLocker lock(&m_mutex);
    // Interface "org.example.A" and method "Run" give the key "org.example.A.Run"; setting the
    // same pair again replaces the handler.
    m_methods.insert(interface + u'.' + method, std::move(handler));
}

QList<QDBusMessage> FakeDBusObject::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

QList<QDBusMessage> FakeDBusObject::callsOf(const QString &method) const
{
    QList<QDBusMessage> result;
    // Works on the copy that calls() returns, so the lock is not held here. Only the member name
    // is compared, so methods of the same name on different interfaces are all included.
    for (const QDBusMessage &call : calls()) {
        if (call.member() == method)
            result.append(call);
    }
    return result;
}

QString FakeDBusObject::introspect(const QString &) const
{
    return {};
}

bool FakeDBusObject::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    connection.send(answer(message));
    return true;
}

QDBusMessage FakeDBusObject::answer(const QDBusMessage &message)
{
    Handler handler;
    {
        QMutexLocker lock(&m_mutex);
        m_calls.append(message);
        if (message.interface() == kPropertiesInterface) {
            const QVariantList args = message.arguments();
            const QString interface = args.value(0).toString();
            // An interface without properties gives an empty map, whereas Get answers an unknown
            // name with an error.
            if (message.member() == u"GetAll")
                return message.createReply(QVariant::fromValue(m_properties.value(interface)));
            if (message.member() == u"Get") {
                const QVariantMap properties = m_properties.value(interface);
                const QString name = args.value(1).toString();
                if (!properties.contains(name))
                    return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"), name);
                // The standard Get returns a variant, so the value is wrapped; a bare int would go
                // out with the wrong signature.
                return message.createReply(QVariant::fromValue(QDBusVariant(properties.value(name))));
            }
        }
        // The handler is copied under the lock but run after its release, so it may call
        // setDBusProperty() or calls() on this object without deadlocking on the non-recursive
        // mutex.
        handler = m_methods.value(message.interface() + u'.' + message.member());
    }
    if (!handler)
        return message.createErrorReply(QDBusError::UnknownMethod, message.member());
    return handler(message);
}
