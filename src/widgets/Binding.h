#pragma once

#include <QByteArray>
#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

// Ties a property of a widget (or any QObject) to a key of an observed object, the way the
// views expect key-value bindings to work: a change of that key sets the property; nothing is
// written back unless a setter is given, and then only values the validator accepts.
//
// The observed object is any QObject with a signal carrying the changed key,
// `void xChanged(const QString &key)`, and a getter for a key's current value.
//
// A binding is a child of its target, so it ends with the target. It also ends when the observed
// object is destroyed. Binding a property again replaces the earlier binding of that property.
class Binding : public QObject {
    Q_OBJECT

public:
    using Getter = std::function<QVariant(const QString &key)>;
    using Setter = std::function<void(const QString &key, const QVariant &value)>;
    using Validator = std::function<bool(const QVariant &value)>;

    // The observed side of a binding.
    struct Source {
        QObject *object = nullptr;
        QMetaMethod changedSignal;
        QString key;
        Getter value;

        template <typename Sender>
        static Source of(Sender *object, void (Sender::*changed)(const QString &), const QString &key, Getter value)
        {
            return Source { object, QMetaMethod::fromSignal(changed), key, std::move(value) };
        }
    };

    enum class InitialValue { Apply, Skip };
    enum class NullValue { Ignore, Apply };

    struct Options {
        // Apply: the property takes the key's value at once. Skip: only later changes apply.
        InitialValue initialValue = InitialValue::Apply;
        // Ignore: a null value (an empty variant, or an invalid QColor) leaves the property as it is.
        NullValue nullValue = NullValue::Ignore;
        // Called after each value the binding has set on the target.
        std::function<void()> applied;
        // When set, changes of the target property (through its NOTIFY signal) are written back.
        Setter writeBack;
        // Asked before each write-back; a refused value is not written, and the target shows
        // the observed value again.
        Validator validate;
    };

    ~Binding() override;

    // Answers the new binding, or nullptr when the source cannot be observed (no object, or a
    // signal that is not one of the object's signals with a single QString argument).
    static Binding *bind(QObject *target, const char *property, const Source &source, Options options);
    static Binding *bind(
        QObject *target, const char *property, const Source &source, InitialValue initialValue = InitialValue::Apply);
    static void unbind(QObject *target, const char *property);
    // The live binding of that property, or nullptr.
    static Binding *bindingFor(const QObject *target, const char *property);

    QObject *target() const { return parent(); }
    QByteArray property() const { return m_property; }
    QObject *observedObject() const { return m_source.object; }
    QString observedKey() const { return m_source.key; }

private Q_SLOTS:
    void handleValueChanged(const QString &key);
    void handleTargetChanged();
    void handleObservedDestroyed();

private:
    Binding(QObject *target, const QByteArray &property, const Source &source, Options options);
    void apply(const QVariant &value);

    QByteArray m_property;
    Source m_source;
    Options m_options;
    bool m_applying = false;
};
