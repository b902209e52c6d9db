#pragma once

#include "platform/GeoPoint.h"

#include <QObject>

// Where positions come from. While started it reports every fix (or an error) until stopped.
class PositionSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // False when the system has no location service or it is switched off.
    virtual bool servicesEnabled() const = 0;
    virtual void startUpdates() = 0;
    virtual void stopUpdates() = 0;

Q_SIGNALS:
    void positionUpdated(const GeoPoint &position);
    void updateFailed(const QString &message);
};
