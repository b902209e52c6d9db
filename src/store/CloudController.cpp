#include "store/CloudController.h"

#include "platform/objectstore/ManagedObject.h"
#include "store/CoreDataController.h"

#include <utility>

namespace {
CloudController *s_sharedCloud = nullptr;
} // namespace

CloudController *CloudController::sharedCloudController()
{
    if (!s_sharedCloud)
        s_sharedCloud = new CloudController;
    return s_sharedCloud;
}

void CloudController::releaseSharedCloudController()
{
    delete std::exchange(s_sharedCloud, nullptr);
}

void CloudController::matchUpdatePagageForEntity(ManagedObject *object)
{
    if (object && object->managedObjectContext())
        CoreDataController::sharedCoreDataController()->saveChangesInContext(object->managedObjectContext());
}
