/*
 * Turns states from the login manager and the screen saver into signals in a fixed order. Sleep
 * and power-off are announced before the inhibitor is released, and a repeated screen or session
 * state is dropped by comparing it with the last one.
 */
#include "platform/desktop/SessionMonitor.h"

void SessionMonitor::reportPrepareForSleep(bool starting)
{
    if (starting) {
        // Directly connected slots finish inside this emit; a queued one could run after the
        // release.
        Q_EMIT willSleep();
        releaseInhibitor();
    } else {
        takeInhibitor();
        Q_EMIT didWake();
    }
}

void SessionMonitor::reportPrepareForShutdown(bool starting)
{
    if (starting) {
        Q_EMIT willPowerOff();
        releaseInhibitor();
    } else {
        // The power-off was cancelled: guard the next one.
        takeInhibitor();
    }
}

void SessionMonitor::reportScreenSaverActive(bool active)
{
    // An unset optional equals neither true nor false, so the first report is signalled either
    // way.
    if (m_screenSaverActive == active)
        return;
    m_screenSaverActive = active;
    if (active)
        Q_EMIT screensDidSleep();
    else
        Q_EMIT screensDidWake();
}

void SessionMonitor::reportSessionActive(bool active)
{
    if (m_sessionActive == active)
        return;
    m_sessionActive = active;
    if (active)
        Q_EMIT sessionDidBecomeActive();
    else
        Q_EMIT sessionDidResignActive();
}
