#pragma once

#include <QDateTime>
#include <QObject>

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

    void activateTimerWithInterval(double seconds);
    void deactivateTimer();
    void doRefreshTimer();

    // The engine's share of the quit sequence.
    void applicationWillTerminate();

Q_SIGNALS:
    void refreshed();

private:
    CountController();
    void startUp();

    ManagedObjectContext *m_context = nullptr;
    int m_countingCount = 0;
    QDateTime m_countingStopTime;
    double m_refreshInterval = 0;
};
