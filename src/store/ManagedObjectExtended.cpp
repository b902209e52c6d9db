/*
 * Finds a record by its buid and hands records to the cloud controller, skipping null ones.
 */
#include "store/ManagedObjectExtended.h"

#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "store/CloudController.h"
#include "store/CoreDataController.h"
#include "store/StoreLog.h"

ManagedObject *ManagedObjectExtended::getItemWithName(const QString &entityName, const QString &buid,
                                                      ManagedObjectContext *context)
{
    if (!context)
        context = CoreDataController::sharedCoreDataController()->mainQueueContext();
    // The main-queue context is itself nullptr when the store could not be opened, so the fallback
    // is tested too; an empty buid never reaches the store.
    if (!context || buid.isEmpty())
        return nullptr;
    FetchRequest request = FetchRequest::forEntity(entityName, Predicate::equal(QStringLiteral("buid"), buid));
    request.fetchLimit = 1;
    auto found = context->executeFetchRequest(request);
    if (!found) {
        qCWarning(lcStore) << "look-up by buid failed for" << entityName << found.error().nativeCode;
        return nullptr;
    }
    // With no match the list is empty and the default, nullptr, is answered, as after a failed
    // fetch.
    return found.value().value(0, nullptr);
}

void ManagedObjectExtended::sync(ManagedObject *object)
{
    if (object)
        CloudController::sharedCloudController()->matchUpdatePagageForEntity(object);
}
