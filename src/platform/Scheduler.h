#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>

class ManualClock;
class QTimer;

// Every deferred call and repeating timer of the program goes through the shared scheduler.
// A call is named by its target, an operation name and an argument: arming the same three
// again adds another call, cancelling removes every call of those three, and rearm() is cancel
// then arm (a debounce). A call whose target has been destroyed is dropped, never run.
// Times are seconds on the shared Clock's monotonic time.
class Scheduler : public QObject
{
    Q_OBJECT

public:
    ~Scheduler() override;

    static Scheduler *shared();
    // Installs the shared scheduler; nullptr releases it, and the next use makes a TimerScheduler.
    static void setShared(std::unique_ptr<Scheduler> scheduler);

    void arm(QObject *target, const QString &operation, const QVariant &argument, double delaySeconds,
             std::function<void()> call);
    void rearm(QObject *target, const QString &operation, const QVariant &argument, double delaySeconds,
               std::function<void()> call);
    // Runs `call` every `intervalSeconds` from now on until it is cancelled by the same three.
    void startRepeating(QObject *target, const QString &operation, const QVariant &argument,
                        double intervalSeconds, std::function<void()> call);

    // Moves the next run of a repeating call of those three to one interval from now (a call
    // that ran another way this time waits for the next); false when none is armed.
    bool restartRepeating(const QObject *target, const QString &operation, const QVariant &argument = {});

    void cancel(const QObject *target, const QString &operation, const QVariant &argument = {});
    // Cancels the target's calls of that operation whatever their argument.
    void cancelOperation(const QObject *target, const QString &operation);
    void cancelAll(const QObject *target);

    bool isArmed(const QObject *target, const QString &operation, const QVariant &argument = {}) const;
    // Seconds until the next call of those three runs, or a negative number when none is armed.
    double secondsUntil(const QObject *target, const QString &operation, const QVariant &argument = {}) const;
    int pendingCount() const { return int(m_entries.size()); }

protected:
    Scheduler() = default;

    struct Entry
    {
        QPointer<QObject> target;
        const QObject *targetKey = nullptr;
        QString operation;
        QVariant argument;
        std::function<void()> call;
        qint64 intervalMs = 0; // 0 for a one-shot call
    };
    using Key = std::pair<qint64, quint64>; // due time, arming order

    qint64 nowMs() const;
    // Runs every call due at or before `untilMs`, earliest first; answers how many ran.
    int runDue(qint64 untilMs);
    qint64 nextDueMs() const; // -1 when nothing is armed
    // Told whenever the earliest due time may have changed.
    virtual void scheduleChanged() {}

private:
    void insert(Entry entry, qint64 dueMs);
    template<typename Match>
    void removeIf(Match match);

    std::map<Key, Entry> m_entries;
    quint64 m_sequence = 0;
};

// The scheduler of the running application: one QTimer woken for the earliest call.
class TimerScheduler final : public Scheduler
{
    Q_OBJECT

public:
    TimerScheduler();

protected:
    void scheduleChanged() override;

private:
    void handleTimeout();

    QTimer *m_timer = nullptr;
    qint64 m_timerDueMs = -1; // what m_timer is armed for
};

// The scheduler of tests: nothing runs until advance() moves the manual clock, which then
// stops at each due call in order, so a call sees Clock::now() at its own due time.
class ManualScheduler final : public Scheduler
{
    Q_OBJECT

public:
    explicit ManualScheduler(ManualClock *clock);

    // Moves the clock forward by `seconds`, running every call that falls due on the way.
    // Answers how many calls ran.
    int advance(double seconds);
    // Runs what is due now without moving the clock.
    int runPending();

private:
    ManualClock *m_clock;
};
