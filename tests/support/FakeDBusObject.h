#pragma once

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QVariant>

#include <functional>

// A D-Bus object for tests that plays any service: properties per interface (answered through
// org.freedesktop.DBus.Properties) and methods answered by handlers. Safe to serve from a thread
// of its own, for code under test that blocks on its calls.
class FakeDBusObject : public QDBusVirtualObject {
    Q_OBJECT

public:
    // Answers a call: return call.createReply(...) or call.createErrorReply(...).
    using Handler = std::function<QDBusMessage(const QDBusMessage &call)>;

    using QDBusVirtualObject::QDBusVirtualObject;

    void setDBusProperty(const QString &interface, const QString &name, const QVariant &value);
    QVariant dBusProperty(const QString &interface, const QString &name) const;
    void setMethod(const QString &interface, const QString &method, Handler handler);
    // The calls received so far, in order.
    QList<QDBusMessage> calls() const;
    QList<QDBusMessage> callsOf(const QString &method) const;

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    QDBusMessage answer(const QDBusMessage &message);

    mutable QMutex m_mutex;
    QHash<QString, QVariantMap> m_properties;
    QHash<QString, Handler> m_methods; // "interface.method"
    QList<QDBusMessage> m_calls;
};
