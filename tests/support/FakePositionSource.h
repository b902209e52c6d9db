#pragma once

#include "platform/desktop/PositionSource.h"

// A position source the test moves by hand; `move` reports a fix while started.
class FakePositionSource : public PositionSource {
public:
    bool enabled = true;
    bool running = false;
    int starts = 0;

    bool servicesEnabled() const override { return enabled; }
    void startUpdates() override
    {
        running = true;
        ++starts;
    }
    void stopUpdates() override { running = false; }

    void move(const GeoPoint &position)
    {
        if (running)
            Q_EMIT positionUpdated(position);
    }
    void fail(const QString &message) { Q_EMIT updateFailed(message); }
};
