#include "store/CloudController.h"

#include "platform/objectstore/ManagedObject.h"
#include "store/CoreDataController.h"

CloudController *CloudController::sharedCloudController()
{
    static CloudController *controller = new CloudController;
    return controller;
}

void CloudController::matchUpdatePagageForEntity(ManagedObject *object)
{
    if (object && object->managedObjectContext())
        CoreDataController::sharedCoreDataController()->saveChangesInContext(object->managedObjectContext());
}
