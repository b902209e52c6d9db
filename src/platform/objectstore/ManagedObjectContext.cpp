#include "platform/objectstore/ManagedObjectContext.h"

#include "platform/objectstore/ManagedObject.h"

ManagedObjectContext::ManagedObjectContext(PersistentStoreCoordinator *coordinator, ConcurrencyType type, QObject *parent)
    : QObject(parent), m_coordinator(coordinator), m_type(type)
{
}
ManagedObjectContext::~ManagedObjectContext() = default;
void ManagedObjectContext::perform(std::function<void()> work) { work(); }
void ManagedObjectContext::performAndWait(const std::function<void()> &work) { work(); }
ManagedObject *ManagedObjectContext::insertNewObject(const QString &) { return nullptr; }
void ManagedObjectContext::deleteObject(ManagedObject *) {}
ManagedObject *ManagedObjectContext::objectWithID(const ManagedObjectID &) { return nullptr; }
Result<ManagedObject *> ManagedObjectContext::existingObjectWithID(const ManagedObjectID &) { return nullptr; }
ManagedObject *ManagedObjectContext::objectWithURIRepresentation(const QString &) { return nullptr; }
ManagedObject *ManagedObjectContext::registeredObject(const ManagedObjectID &) const { return nullptr; }
Result<QList<ManagedObject *>> ManagedObjectContext::executeFetchRequest(const FetchRequest &) { return QList<ManagedObject *>(); }
Result<int> ManagedObjectContext::countForFetchRequest(const FetchRequest &) { return 0; }
Result<QList<GroupedSum>> ManagedObjectContext::sums(const QString &, const QString &, const QStringList &, const Predicate &) { return QList<GroupedSum>(); }
bool ManagedObjectContext::hasChanges() const { return false; }
QList<ManagedObject *> ManagedObjectContext::insertedObjects() const { return {}; }
QList<ManagedObject *> ManagedObjectContext::updatedObjects() const { return {}; }
QList<ManagedObject *> ManagedObjectContext::deletedObjects() const { return {}; }
QList<ManagedObject *> ManagedObjectContext::registeredObjects() const { return {}; }
Result<void> ManagedObjectContext::save() { return {}; }
void ManagedObjectContext::mergeChangesFromSave(const ObjectChanges &) {}
void ManagedObjectContext::refreshObject(ManagedObject *, RefreshMode) {}
void ManagedObjectContext::reset() {}
void ManagedObjectContext::setAutosave(Autosave mode) { m_autosave = mode; }
