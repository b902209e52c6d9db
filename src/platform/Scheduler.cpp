#include "platform/Scheduler.h"

#include "platform/Clock.h"

#include <QTimer>

#include <cmath>
#include <vector>

namespace {
std::unique_ptr<Scheduler> &sharedScheduler()
{
    static std::unique_ptr<Scheduler> scheduler;
    return scheduler;
}

qint64 toMilliseconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return 0;
    return qint64(std::llround(seconds * 1000.0));
}
} // namespace

Scheduler::~Scheduler() = default;

Scheduler *Scheduler::shared()
{
    auto &scheduler = sharedScheduler();
    if (!scheduler)
        scheduler = std::make_unique<TimerScheduler>();
    return scheduler.get();
}

void Scheduler::setShared(std::unique_ptr<Scheduler> scheduler)
{
    sharedScheduler() = std::move(scheduler);
}

qint64 Scheduler::nowMs() const
{
    return Clock::shared()->monotonicMilliseconds();
}

void Scheduler::insert(Entry entry, qint64 dueMs)
{
    m_entries.emplace(Key { dueMs, ++m_sequence }, std::move(entry));
    scheduleChanged();
}

void Scheduler::arm(QObject *target, const QString &operation, const QVariant &argument, double delaySeconds,
    std::function<void()> call)
{
    Entry entry { target, target, operation, argument, std::move(call), 0 };
    insert(std::move(entry), nowMs() + toMilliseconds(delaySeconds));
}

void Scheduler::rearm(QObject *target, const QString &operation, const QVariant &argument, double delaySeconds,
    std::function<void()> call)
{
    cancel(target, operation, argument);
    arm(target, operation, argument, delaySeconds, std::move(call));
}

void Scheduler::startRepeating(QObject *target, const QString &operation, const QVariant &argument,
    double intervalSeconds, std::function<void()> call)
{
    const qint64 interval = std::max<qint64>(1, toMilliseconds(intervalSeconds));
    Entry entry { target, target, operation, argument, std::move(call), interval };
    insert(std::move(entry), nowMs() + interval);
}

bool Scheduler::restartRepeating(const QObject *target, const QString &operation, const QVariant &argument)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        const Entry &e = it->second;
        if (e.targetKey == target && e.intervalMs > 0 && e.operation == operation && e.argument == argument) {
            // The same node is put back at its new time: a call moved every second allocates nothing.
            auto node = m_entries.extract(it);
            node.key() = Key { nowMs() + node.mapped().intervalMs, ++m_sequence };
            m_entries.insert(std::move(node));
            scheduleChanged();
            return true;
        }
    }
    return false;
}

template <typename Match> void Scheduler::removeIf(Match match)
{
    // The calls are destroyed only after the map is consistent again: destroying one may
    // release objects whose own clean-up cancels further calls.
    std::vector<std::function<void()>> removed;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (match(it->second)) {
            removed.push_back(std::move(it->second.call));
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    if (!removed.empty())
        scheduleChanged();
}

void Scheduler::cancel(const QObject *target, const QString &operation, const QVariant &argument)
{
    removeIf(
        [&](const Entry &e) { return e.targetKey == target && e.operation == operation && e.argument == argument; });
}

void Scheduler::cancelOperation(const QObject *target, const QString &operation)
{
    removeIf([&](const Entry &e) { return e.targetKey == target && e.operation == operation; });
}

void Scheduler::cancelAll(const QObject *target)
{
    removeIf([&](const Entry &e) { return e.targetKey == target; });
}

bool Scheduler::isArmed(const QObject *target, const QString &operation, const QVariant &argument) const
{
    return secondsUntil(target, operation, argument) >= 0;
}

double Scheduler::secondsUntil(const QObject *target, const QString &operation, const QVariant &argument) const
{
    for (const auto &[key, e] : m_entries) {
        if (e.targetKey == target && e.operation == operation && e.argument == argument && e.target)
            return std::max<qint64>(0, key.first - nowMs()) / 1000.0;
    }
    return -1;
}

qint64 Scheduler::nextDueMs() const
{
    return m_entries.empty() ? -1 : m_entries.begin()->first.first;
}

int Scheduler::runDue(qint64 untilMs)
{
    // Calls armed while this pass runs wait for the next pass, so a call that re-arms itself
    // without delay cannot starve the event loop.
    const quint64 lastSequence = m_sequence;
    int ran = 0;
    while (!m_entries.empty() && m_entries.begin()->first.first <= untilMs
        && m_entries.begin()->first.second <= lastSequence) {
        auto node = m_entries.extract(m_entries.begin());
        Entry &entry = node.mapped();
        if (!entry.target)
            continue; // its target is gone
        std::function<void()> call = entry.call;
        if (entry.intervalMs > 0) {
            // Re-armed before the call runs, so that the call may cancel its own timer; the
            // node goes back in as it is.
            node.key() = Key { node.key().first + entry.intervalMs, ++m_sequence };
            m_entries.insert(std::move(node));
        }
        ++ran;
        // The timer is armed for what remains before the call runs: a call that waits in a
        // nested event loop (a message shown) does not hold the other calls up.
        scheduleChanged();
        call();
    }
    scheduleChanged();
    return ran;
}

TimerScheduler::TimerScheduler()
    : m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    // A coarse timer may wake a little early, find nothing due and have to wait again: a
    // second's tick would wake the program twice.
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &TimerScheduler::handleTimeout);
}

void TimerScheduler::scheduleChanged()
{
    const qint64 due = nextDueMs();
    if (due < 0) {
        m_timer->stop();
        m_timerDueMs = -1;
        return;
    }
    // Calls come and go many times a second without moving the next one.
    if (due == m_timerDueMs && m_timer->isActive())
        return;
    m_timerDueMs = due;
    const qint64 wait = std::max<qint64>(0, due - nowMs());
    m_timer->start(int(std::min<qint64>(wait, 24 * 3600 * 1000)));
}

void TimerScheduler::handleTimeout()
{
    m_timerDueMs = -1;
    runDue(nowMs());
}

ManualScheduler::ManualScheduler(ManualClock *clock)
    : m_clock(clock)
{
}

int ManualScheduler::advance(double seconds)
{
    const qint64 target = m_clock->monotonicMilliseconds() + toMilliseconds(seconds);
    int ran = 0;
    for (;;) {
        const qint64 due = nextDueMs();
        if (due < 0 || due > target)
            break;
        if (due > m_clock->monotonicMilliseconds())
            m_clock->advanceMilliseconds(due - m_clock->monotonicMilliseconds());
        ran += runDue(due);
    }
    if (target > m_clock->monotonicMilliseconds())
        m_clock->advanceMilliseconds(target - m_clock->monotonicMilliseconds());
    return ran;
}

int ManualScheduler::runPending()
{
    return runDue(m_clock->monotonicMilliseconds());
}
