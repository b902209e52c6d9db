/*
 * Sets up and tears down the state behind a test of the counting engine. The constructor prepares
 * only the settings and the application folder; the engine itself comes from engine() and goes
 * with restart() or the destructor. Records made by timeline() and finished() live in the store's
 * current context, so pointers to them must not be used past restart(); recordWithBuid() finds a
 * work-time again.
 */
#include "support/EngineTestFixture.h"

#include "app/AppDelegate.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "store/AppPaths.h"
#include "store/ManagedObjectExtended.h"

#include <QDir>

EngineTestFixture::EngineTestFixture()
{
    UserDefaults::standardUserDefaults()->registerDefaults(AppDelegate::registeredDefaults());
    // The folder the queue file lives in, as the store's own folder would make it.
    QDir folder(applicationFolder());
    folder.mkpath(QStringLiteral("."));
    // Each test starts without a queue left by the one before.
    const QStringList leftOver = folder.entryList({ QStringLiteral("ProcessingExtensions.log*") }, QDir::Files);
    // The names are relative to the folder, so folder.remove() can take them as they are; the star
    // in the pattern also catches files whose names go on after ".log".
    for (const QString &name : leftOver)
        folder.remove(name);
}

EngineTestFixture::~EngineTestFixture()
{
    CountController::resetSharedCountController();
}

QString EngineTestFixture::applicationFolder() const
{
    return AppPaths::applicationFilesDirectory();
}

CountController *EngineTestFixture::engine()
{
    // The engine is given the addresses of this fixture's own fakes, so the destructor resets it
    // while they still exist.
    return CountController::createSharedCountController({ &idle, &session, &notifications });
}

void EngineTestFixture::restart()
{
    CountController::resetSharedCountController();
    m_store.restart();
}

TimelineMO *EngineTestFixture::timeline(const QString &title, int displayPosition)
{
    auto timeline = context()->insertNewObject<TimelineMO>(TimelineMO::EntityName);
    timeline->setTitle(title);
    timeline->setDisplayPosition(displayPosition);
    timeline->setCounterNotifications(true);
    timeline->setRevenuePerHour(60);
    timeline->setCurrency(QStringLiteral("EUR"));
    if (!UserDefaults::standardUserDefaults()->hasStoredValue(QStringLiteral("DefaultTimeline")))
        TimelineMO::setCurrentTimeline(timeline);
    return timeline;
}

TimeRecordMO *EngineTestFixture::finished(TimelineMO *timeline, const QDateTime &start, double seconds)
{
    auto record = context()->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
    record->setBuid(ModelObject::newBuid());
    record->setTimeline(timeline);
    // A null timeline is accepted and gives a base of 0; one made by timeline() gives 60.
    record->setRevenueBase(timeline ? timeline->revenuePerHour() : 0);
    record->setCurrency(QStringLiteral("EUR"));
    record->setCStartDate(start);
    record->setCState(TimeRecordMO::WorkTimeState::Stopped);
    // A float holds whole seconds exactly up to 16777216, about 194 days; longer durations may be
    // rounded.
    record->setCDuration(float(seconds));
    return record;
}

TimeRecordMO *EngineTestFixture::recordWithBuid(const QString &buid) const
{
    return qobject_cast<TimeRecordMO *>(
        ManagedObjectExtended::getItemWithName(TimeRecordMO::EntityName, buid, context()));
}
