#include "support/TestEnvironment.h"

#include "model/VorloModel.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "services/CurrencyController.h"
#include "store/CoreDataController.h"

TestEnvironment::TestEnvironment(const QDateTime &start)
{
    auto clock = std::make_unique<ManualClock>(start);
    m_clock = clock.get();
    Clock::setShared(std::move(clock));
    CoreDataController::setDefaultModelFactory(&VorloModel::create);
    auto scheduler = std::make_unique<ManualScheduler>(m_clock);
    m_scheduler = scheduler.get();
    Scheduler::setShared(std::move(scheduler));
    NotificationCenter::setDefaultCenter(std::make_unique<NotificationCenter>());
    UserDefaults::setStandardUserDefaults(nullptr);
}

TestEnvironment::~TestEnvironment()
{
    // The exchange-rate controller writes its list to the user defaults as it goes.
    CurrencyController::setSharedCurrencyController(nullptr);
    UserDefaults::setStandardUserDefaults(nullptr);
    // The scheduler goes before the clock: it refers to the manual clock.
    Scheduler::setShared(nullptr);
    Clock::setShared(nullptr);
    NotificationCenter::setDefaultCenter(nullptr);
}

int TestEnvironment::advance(double seconds)
{
    return m_scheduler->advance(seconds);
}
