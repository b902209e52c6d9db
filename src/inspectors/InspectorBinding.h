#pragma once

#include <QString>

class Binding;
class ManagedObject;
class QObject;

// The inspectors' tie of a widget property to a key of a stored record, on the shared Binding:
// the record's changes show in the widget, and with WriteBack::Yes the user's changes go to the
// record (a value set from code never writes back). A work-time validates what is written
// (its neighbour limits, "not after now") before it takes it. Binding the same property again
// replaces the earlier binding; the binding ends with the widget or the record.
namespace InspectorBinding {
enum class WriteBack { No, Yes };

Binding *bind(QObject *target, const char *property, ManagedObject *object, const QString &key,
    WriteBack writeBack = WriteBack::Yes);
// Writes `value` to the record as the user's change: validated where the record validates,
// and only when it differs from the stored value.
void writeValue(ManagedObject *object, const QString &key, const QVariant &value);
} // namespace InspectorBinding
