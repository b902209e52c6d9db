#pragma once

#include <QObject>

#include <optional>

// Tells when the machine is about to sleep or power off, when it wakes, when the screens sleep
// and wake, and when the user's login leaves the screen or comes back. While it holds a sleep
// inhibitor the machine waits for the willSleep/willPowerOff handlers, so running work can be
// saved first. Signals come on the main thread; each handler runs before the machine goes on.
class SessionMonitor : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether the login manager answered, so sleep and power-off are seen.
    virtual bool isAvailable() const = 0;
    virtual bool hasInhibitor() const = 0;
    // Lets a pending sleep or power-off go on. The monitor does this itself as soon as the
    // willSleep/willPowerOff handlers have returned, and takes a new inhibitor after wake.
    virtual void releaseInhibitor() = 0;

Q_SIGNALS:
    void willSleep();
    void didWake();
    void willPowerOff();
    void screensDidSleep();
    void screensDidWake();
    void sessionDidResignActive();
    void sessionDidBecomeActive();

protected:
    virtual void takeInhibitor() = 0;

    // The order of events the implementations share: `starting` as the login manager sends it.
    void reportPrepareForSleep(bool starting);
    void reportPrepareForShutdown(bool starting);
    // A repeated state (two screen savers, or a property sent again) is reported once.
    void reportScreenSaverActive(bool active);
    void reportSessionActive(bool active);
    // Records the state found at start without reporting it; a change seen first wins.
    void noteSessionActive(bool active)
    {
        if (!m_sessionActive)
            m_sessionActive = active;
    }

private:
    std::optional<bool> m_screenSaverActive;
    std::optional<bool> m_sessionActive;
};
