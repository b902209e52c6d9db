/*
 * Keeps one property of a target in step with one key of an observed object, and can carry the
 * target's own changes back. bind() drops any earlier binding of the property, checks the source
 * and connects the signals; a change then reaches handleValueChanged(), which reads the value
 * through the getter and passes it to apply(). In the other direction handleTargetChanged()
 * validates and writes back, while m_applying stops a value set by apply() from returning to its
 * source. There is no registry: bindings are found as direct children of the target.
 */
#include "widgets/Binding.h"

#include "widgets/WidgetsLog.h"

#include <QColor>
#include <QMetaProperty>

namespace {
// Besides an empty variant, an invalid colour stands for "no colour".
bool isNullValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return true;
    // An invalid QColor still makes a valid variant. The type is compared first so that a string
    // that converts to no colour is not taken for null.
    return value.metaType() == QMetaType::fromType<QColor>() && !value.value<QColor>().isValid();
}
} // namespace

Binding::Binding(QObject *target, const QByteArray &property, const Source &source, Options options)
    : QObject(target)
    , m_property(property)
    , m_source(source)
    , m_options(std::move(options))
{
}

Binding::~Binding() = default;

Binding *Binding::bindingFor(const QObject *target, const char *property)
{
    if (!target)
        return nullptr;
    const QByteArray name(property);
    for (Binding *binding : target->findChildren<Binding *>(Qt::FindDirectChildrenOnly)) {
        // A binding whose observed object is gone stays a child until its deferred deletion, so it
        // is passed over here.
        if (binding->m_property == name && binding->m_source.object)
            return binding;
    }
    return nullptr;
}

void Binding::unbind(QObject *target, const char *property)
{
    if (!target)
        return;
    const QByteArray name(property);
    for (Binding *binding : target->findChildren<Binding *>(Qt::FindDirectChildrenOnly)) {
        // Bindings awaiting deferred deletion go too. Deleting inside the loop is possible because
        // findChildren() returned a separate list.
        if (binding->m_property == name)
            delete binding;
    }
}

Binding *Binding::bind(QObject *target, const char *property, const Source &source, Options options)
{
    Q_ASSERT(target);
    // This comes before the checks, so a refused source leaves the property unbound.
    unbind(target, property);

    const QMetaMethod &signal = source.changedSignal;
    // The signature lookup catches a valid signal that belongs to some other class than the
    // object's.
    if (!source.object || !source.value || !signal.isValid() || signal.methodType() != QMetaMethod::Signal
        || signal.parameterCount() != 1 || signal.parameterType(0) != QMetaType::QString
        || source.object->metaObject()->indexOfSignal(signal.methodSignature().constData()) < 0) {
        qCWarning(lcWidgets) << "cannot bind" << property << "of" << target->metaObject()->className() << "to key"
                             << source.key;
        return nullptr;
    }

    auto *binding = new Binding(target, property, source, std::move(options));
    const QMetaObject *meta = binding->metaObject();
    // indexOfSlot() needs the normalized signature, hence QString without const and reference.
    connect(source.object, signal, binding, meta->method(meta->indexOfSlot("handleValueChanged(QString)")));
    connect(source.object, &QObject::destroyed, binding, &Binding::handleObservedDestroyed);

    if (binding->m_options.writeBack) {
        const QMetaObject *targetMeta = target->metaObject();
        const QMetaProperty metaProperty = targetMeta->property(targetMeta->indexOfProperty(property));
        if (metaProperty.hasNotifySignal())
            connect(
                target, metaProperty.notifySignal(), binding, meta->method(meta->indexOfSlot("handleTargetChanged()")));
        else
            qCWarning(lcWidgets) << "no change signal to write back" << property << "of" << targetMeta->className();
    }

    // The write-back connection already exists, but m_applying keeps this first value from being
    // written back.
    if (binding->m_options.initialValue == InitialValue::Apply)
        binding->apply(source.value(source.key));
    return binding;
}

Binding *Binding::bind(QObject *target, const char *property, const Source &source, InitialValue initialValue)
{
    Options options;
    options.initialValue = initialValue;
    return bind(target, property, source, std::move(options));
}

void Binding::apply(const QVariant &value)
{
    if (m_options.nullValue == NullValue::Ignore && isNullValue(value))
        return;
    m_applying = true;
    target()->setProperty(m_property.constData(), value);
    m_applying = false;
    // The flag is down again here, so a change the callback makes to the property counts as the
    // target's own.
    if (m_options.applied)
        m_options.applied();
}

void Binding::handleValueChanged(const QString &key)
{
    if (key != m_source.key || !m_source.object)
        return;
    apply(m_source.value(m_source.key));
}

void Binding::handleTargetChanged()
{
    if (m_applying || !m_source.object || !m_options.writeBack)
        return;
    const QVariant value = target()->property(m_property.constData());
    if (m_options.validate && !m_options.validate(value)) {
        apply(m_source.value(m_source.key));
        return;
    }
    m_options.writeBack(m_source.key, value);
}

void Binding::handleObservedDestroyed()
{
    // Cleared first, so that until the deletion the slots do nothing and bindingFor() no longer
    // finds this binding.
    m_source.object = nullptr;
    // Deferred: the observed object may be destroyed from inside one of this binding's calls.
    deleteLater();
}
