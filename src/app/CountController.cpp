/*
 * Holds the figures the counter shows and turns a named repeating timer into the refreshed()
 * signal. Each setter stores and announces a value only when it differs from the present one, so
 * listeners may set a value again without causing a loop. The shared engine is made on first
 * request and started right after its pointer is stored.
 */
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
    // The next request for the shared engine builds and starts a new one; pointers kept from
    // before are dangling after this.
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
    // Has to come before the assignment below, because it sets m_refreshInterval to 0.
    deactivateTimer();
    m_refreshInterval = seconds;
    Scheduler::shared()->startRepeating(this, kRefreshTimer, {}, seconds, [this] { doRefreshTimer(); });
}

void CountController::deactivateTimer()
{
    Scheduler::shared()->cancel(this, kRefreshTimer);
    // An interval of 0 stands for no running timer.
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

void CountController::setCounterTime(double seconds)
{
    // An exact comparison: it holds back repeats of the same value, while the smallest real change
    // is still announced.
    if (seconds == m_counterTime)
        return;
    m_counterTime = seconds;
    Q_EMIT counterTimeChanged(seconds);
}

void CountController::setCounterRevenue(double revenue)
{
    if (revenue == m_counterRevenue)
        return;
    m_counterRevenue = revenue;
    Q_EMIT counterRevenueChanged(revenue);
}

void CountController::setCounterLabelScope(const QString &scope)
{
    // A null and an empty label differ: null means the engine has not named the scope yet.
    if (scope == m_counterLabelScope && scope.isNull() == m_counterLabelScope.isNull())
        return;
    m_counterLabelScope = scope;
    Q_EMIT counterLabelScopeChanged(scope);
}

void CountController::setCounterLabelRange(const QString &range)
{
    // QString's == takes a null and an empty string as equal, so nullness is compared separately.
    if (range == m_counterLabelRange && range.isNull() == m_counterLabelRange.isNull())
        return;
    m_counterLabelRange = range;
    Q_EMIT counterLabelRangeChanged(range);
}

void CountController::setCounterRecalculate(bool recalculate)
{
    if (recalculate == m_counterRecalculate)
        return;
    m_counterRecalculate = recalculate;
    Q_EMIT counterRecalculateChanged(recalculate);
}

void CountController::stopAll()
{
    // Calling an empty std::function would throw, hence the test.
    if (m_stopAllHandler)
        m_stopAllHandler();
}
