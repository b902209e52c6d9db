/*
 * Connects widget properties to record keys and writes the user's changes back. bind sets up the
 * reading side and, if asked, a write-back that goes through writeValue, where values are
 * validated, normalized and compared before they are stored.
 */
#include "inspectors/InspectorBinding.h"

#include "model/TimeRecordMO.h"
#include "platform/objectstore/ManagedObject.h"
#include "widgets/Binding.h"

#include <QPointer>

namespace InspectorBinding {

void writeValue(ManagedObject *object, const QString &key, const QVariant &value)
{
    if (!object)
        return;
    // Validation works on this copy, and what it leaves there is what gets compared and stored.
    QVariant checked = value;
    if (auto *record = qobject_cast<TimeRecordMO *>(object))
        record->validateValueForKey(checked, key);
    if (object->value(key) == checked)
        return;
    // An empty text is stored as none, the form the record's own setters use.
    if (checked.typeId() == QMetaType::QString && checked.toString().isEmpty())
        checked = QVariant();
    // Compared again because the value may just have become empty: clearing a text on a record
    // that has none writes nothing.
    if (object->value(key) == checked)
        return;
    object->setValue(key, checked);
}

Binding *bind(QObject *target, const char *property, ManagedObject *object, const QString &key, WriteBack writeBack)
{
    if (!target || !object)
        return nullptr;
    // Both callbacks hold this guarded pointer. Once the record is deleted, reading gives an empty
    // value and writeValue returns at once.
    QPointer<ManagedObject> observed(object);
    Binding::Options options;
    if (writeBack == WriteBack::Yes)
        options.writeBack
            = [observed](const QString &changedKey, const QVariant &value) { writeValue(observed, changedKey, value); };
    return Binding::bind(target, property,
        Binding::Source::of(object, &ManagedObject::valueChanged, key,
            [observed](const QString &readKey) { return observed ? observed->value(readKey) : QVariant(); }),
        std::move(options));
}
} // namespace InspectorBinding
