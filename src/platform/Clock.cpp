/*
 * Hands out one process-wide clock, made on first use as the system clock unless setShared() has
 * put another in place.
 */
#include "platform/Clock.h"

#include <QElapsedTimer>

#include <time.h>

namespace {
std::unique_ptr<Clock> &sharedClock()
{
    static std::unique_ptr<Clock> clock;
    return clock;
}

qint64 monotonicNow()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole milliseconds, the rest cut off: 2 s and 345678901 ns give 2345.
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
} // namespace

Clock *Clock::shared()
{
    auto &clock = sharedClock();
    if (!clock)
        clock = std::make_unique<SystemClock>();
    return clock.get();
}

// A pointer taken from shared() before this call is dangling after it, so ask again rather than
// keep one.
void Clock::setShared(std::unique_ptr<Clock> clock)
{
    sharedClock() = clock ? std::move(clock) : std::make_unique<SystemClock>();
}

SystemClock::SystemClock() : m_origin(monotonicNow()) {}

QDateTime SystemClock::currentDateTime() const
{
    return QDateTime::currentDateTimeUtc();
}

qint64 SystemClock::monotonicMilliseconds() const
{
    return monotonicNow() - m_origin;
}

ManualClock::ManualClock(const QDateTime &start) : m_now(start.toUTC()) {}

QDateTime ManualClock::currentDateTime() const
{
    return m_now;
}

void ManualClock::setDateTime(const QDateTime &dateTime)
{
    m_now = dateTime.toUTC();
}

// Moves both times together: 1500 adds 1.5 s to the date and 1500 to the monotonic count.
void ManualClock::advanceMilliseconds(qint64 milliseconds)
{
    m_now = m_now.addMSecs(milliseconds);
    m_monotonic += milliseconds;
}
