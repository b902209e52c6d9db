#include "app/CountController.h"

#include "app/DefaultsKeys.h"
#include "platform/Clock.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "store/CoreDataController.h"

namespace {
CountController *s_shared = nullptr;
const QString kRefreshTimer = QStringLiteral("refreshTimer");
} // namespace

CountController *CountController::sharedCountController()
{
    if (!s_shared) {
        // Shared from the moment it exists, so that work-times stopped during its start-up
        // report back to this same engine.
        s_shared = new CountController;
        s_shared->startUp();
    }
    return s_shared;
}

void CountController::resetSharedCountController()
{
    delete s_shared;
    s_shared = nullptr;
}

CountController::CountController() = default;

void CountController::startUp()
{
    m_countingStopTime = Clock::now();
    m_context = CoreDataController::sharedCoreDataController()->mainQueueContext();
    activateTimerWithInterval(60);
    UserDefaults::standardUserDefaults()->setBool(false, DefaultsKeys::ValideTermination);
}

void CountController::activateTimerWithInterval(double seconds)
{
    deactivateTimer();
    m_refreshInterval = seconds;
    Scheduler::shared()->startRepeating(this, kRefreshTimer, {}, seconds, [this] { doRefreshTimer(); });
}

void CountController::deactivateTimer()
{
    Scheduler::shared()->cancel(this, kRefreshTimer);
    m_refreshInterval = 0;
}

void CountController::doRefreshTimer()
{
    Q_EMIT refreshed();
}

void CountController::applicationWillTerminate()
{
    deactivateTimer();
}
