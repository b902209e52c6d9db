/*
 * Installs the error presenter before it opens the store, so errors reported on the way are
 * recorded too. The shared slots own both objects, and the fixture keeps plain pointers.
 */
#include "support/ModelStoreFixture.h"

#include "model/VorloModel.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "store/CoreDataController.h"

ModelStoreFixture::ModelStoreFixture()
{
    auto presenter = std::make_unique<RecordingErrorPresenter>();
    m_presenter = presenter.get();
    ErrorPresenter::setShared(std::move(presenter));
    restart();
}

ModelStoreFixture::~ModelStoreFixture()
{
    // Dropped while the temporary folder still exists, since members are destroyed after this
    // body.
    CoreDataController::setSharedCoreDataController(nullptr);
    ErrorPresenter::setShared(nullptr);
}

QString ModelStoreFixture::storePath() const
{
    return folder() + u'/' + CoreDataController::StoreFileName;
}

ManagedObjectContext *ModelStoreFixture::context() const
{
    return m_controller->mainQueueContext();
}

bool ModelStoreFixture::save()
{
    ManagedObjectContext *main = context();
    return main && main->save().hasValue();
}

void ModelStoreFixture::restart()
{
    // The old controller goes before the new one is made on the same folder. Pointers taken from
    // controller() or context() earlier are dangling afterwards.
    CoreDataController::setSharedCoreDataController(nullptr);
    auto controller = std::make_unique<CoreDataController>(folder(), &VorloModel::create);
    m_controller = controller.get();
    CoreDataController::setSharedCoreDataController(std::move(controller));
}
