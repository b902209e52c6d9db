#pragma once

#include "platform/desktop/SessionMonitor.h"

// A session monitor whose events the test sends. It follows the real one's order: willSleep
// and willPowerOff are emitted while the inhibitor is held, which is released after them and
// taken again at wake.
class FakeSessionMonitor final : public SessionMonitor {
    Q_OBJECT

public:
    explicit FakeSessionMonitor(QObject *parent = nullptr)
        : SessionMonitor(parent)
    {
    }

    bool isAvailable() const override { return m_available; }
    bool hasInhibitor() const override { return m_inhibitor; }
    void releaseInhibitor() override { m_inhibitor = false; }
    void setAvailable(bool available) { m_available = available; }

    void simulateSleep() { reportPrepareForSleep(true); }
    void simulateWake() { reportPrepareForSleep(false); }
    void simulatePowerOff() { reportPrepareForShutdown(true); }
    void simulatePowerOffCancelled() { reportPrepareForShutdown(false); }
    void simulateScreensSleep() { reportScreenSaverActive(true); }
    void simulateScreensWake() { reportScreenSaverActive(false); }
    void simulateSessionResignActive() { reportSessionActive(false); }
    void simulateSessionBecomeActive() { reportSessionActive(true); }

protected:
    void takeInhibitor() override { m_inhibitor = true; }

private:
    bool m_available = true;
    bool m_inhibitor = true;
};
