#pragma once

#include <QObject>
#include <QVariantMap>

// A stand-in for an observed model object: values by key and a change signal naming the key.
class KeyValueModel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    QVariant value(const QString &key) const { return m_values.value(key); }
    void setValue(const QString &key, const QVariant &value)
    {
        m_values.insert(key, value);
        Q_EMIT valueChanged(key);
    }

Q_SIGNALS:
    void valueChanged(const QString &key);

private:
    QVariantMap m_values;
};
