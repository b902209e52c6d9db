#pragma once

#include <QDateTime>

class ManualClock;
class ManualScheduler;

// Installs fresh shared services for one test: a manual clock and scheduler, an empty
// notification centre and in-memory user defaults. Tests create one in init() and drop it in cleanup().
// The clock stands at Monday 5 January 2026, 10:00 in the zone the test runs in: mid-morning of
// that day wherever that is.
class TestEnvironment
{
public:
    explicit TestEnvironment(const QDateTime &start = QDateTime(QDate(2026, 1, 5), QTime(10, 0)));
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment &) = delete;
    TestEnvironment &operator=(const TestEnvironment &) = delete;

    ManualClock *clock() const { return m_clock; }
    ManualScheduler *scheduler() const { return m_scheduler; }

    // Moves time forward, running the deferred calls that fall due.
    int advance(double seconds);

private:
    ManualClock *m_clock = nullptr;
    ManualScheduler *m_scheduler = nullptr;
};
