#include "platform/objectstore/ManagedObject.h"

ManagedObject::ManagedObject() = default;
ManagedObject::~ManagedObject() = default;
QVariant ManagedObject::value(const QString &) const { return {}; }
void ManagedObject::setValue(const QString &, const QVariant &) {}
ManagedObject *ManagedObject::toOne(const QString &) const { return nullptr; }
void ManagedObject::setToOne(const QString &, ManagedObject *) {}
QList<ManagedObject *> ManagedObject::toMany(const QString &) const { return {}; }
QSet<ManagedObjectID> ManagedObject::toManyIDs(const QString &) const { return {}; }
void ManagedObject::addObject(const QString &, ManagedObject *) {}
void ManagedObject::removeObject(const QString &, ManagedObject *) {}
void ManagedObject::setToMany(const QString &, const QList<ManagedObject *> &) {}
QVariant ManagedObject::primitiveValue(const QString &) const { return {}; }
void ManagedObject::setPrimitiveValue(const QString &, const QVariant &) {}
bool ManagedObject::isUpdated() const { return false; }
bool ManagedObject::hasChanges() const { return false; }
QVariantHash ManagedObject::changedValues() const { return {}; }
QVariantHash ManagedObject::committedValues(const QStringList &) const { return {}; }
std::optional<QVariant> ManagedObject::computedValue(const QString &) const { return std::nullopt; }
bool ManagedObject::setComputedValue(const QString &, const QVariant &) { return false; }
void ManagedObject::notifyValueChanged(const QString &key) { Q_EMIT valueChanged(key); }
