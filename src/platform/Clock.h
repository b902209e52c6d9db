#pragma once

#include <QDateTime>

#include <memory>

// The one source of the current time. Model and engine code ask Clock::now() and never read
// the wall clock themselves, so tests can move time at will.
class Clock
{
public:
    virtual ~Clock() = default;

    // Wall-clock time, in UTC.
    virtual QDateTime currentDateTime() const = 0;
    // Milliseconds on a clock that never goes back; deferred calls are timed on it.
    virtual qint64 monotonicMilliseconds() const = 0;

    static Clock *shared();
    // Installs the shared clock; the previous one is destroyed. Nullptr installs the system clock.
    static void setShared(std::unique_ptr<Clock> clock);

    static QDateTime now() { return shared()->currentDateTime(); }
};

class SystemClock final : public Clock
{
public:
    SystemClock();
    QDateTime currentDateTime() const override;
    qint64 monotonicMilliseconds() const override;

private:
    qint64 m_origin = 0;
};

// A clock that stands still until told to move; used with ManualScheduler in tests.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(const QDateTime &start = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));

    QDateTime currentDateTime() const override;
    qint64 monotonicMilliseconds() const override { return m_monotonic; }

    void setDateTime(const QDateTime &dateTime); // wall clock only, as when the user changes it
    void advanceMilliseconds(qint64 milliseconds);

private:
    QDateTime m_now;
    qint64 m_monotonic = 0;
};
