#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>

class ManagedObjectContext;

// The counting engine. It owns the running work-times and the refresh timer: 1 s while
// something is counted, 60 s otherwise.
class CountController : public QObject
{
    Q_OBJECT

public:
    static CountController *sharedCountController();
    // Drops the shared engine (tests).
    static void resetSharedCountController();

    bool counting() const { return m_countingCount > 0; }
    int countingCount() const { return m_countingCount; }
    QDateTime countingStopTime() const { return m_countingStopTime; }
    double refreshInterval() const { return m_refreshInterval; }

    // The running figure the counter band and the status item show, over the chosen scope and
    // period: seconds (negative once a goal is passed) and revenue in the default currency.
    // Stored here; the engine that sums them sets them.
    double counterTime() const { return m_counterTime; }
    void setCounterTime(double seconds);
    double counterRevenue() const { return m_counterRevenue; }
    void setCounterRevenue(double revenue);
    // Null until the engine has named the scope and the period.
    QString counterLabelScope() const { return m_counterLabelScope; }
    void setCounterLabelScope(const QString &scope);
    QString counterLabelRange() const { return m_counterLabelRange; }
    void setCounterLabelRange(const QString &range);
    // Set when the counter's base values must be summed again.
    bool counterRecalculate() const { return m_counterRecalculate; }
    void setCounterRecalculate(bool recalculate);

    // Stops every running work-time; a no-op until the engine installs its handler.
    void stopAll();
    void setStopAllHandler(std::function<void()> handler) { m_stopAllHandler = std::move(handler); }

    void activateTimerWithInterval(double seconds);
    void deactivateTimer();
    void doRefreshTimer();

    // The engine's share of the quit sequence.
    void applicationWillTerminate();

Q_SIGNALS:
    void refreshed();
    void counterTimeChanged(double seconds);
    void counterRevenueChanged(double revenue);
    void counterLabelScopeChanged(const QString &scope);
    void counterLabelRangeChanged(const QString &range);
    void counterRecalculateChanged(bool recalculate);

private:
    CountController();
    void startUp();

    ManagedObjectContext *m_context = nullptr;
    int m_countingCount = 0;
    QDateTime m_countingStopTime;
    double m_refreshInterval = 0;
    double m_counterTime = 0;
    double m_counterRevenue = 0;
    QString m_counterLabelScope;
    QString m_counterLabelRange;
    bool m_counterRecalculate = true;
    std::function<void()> m_stopAllHandler;
};
