#pragma once

#include "platform/desktop/PositionSource.h"

class QGeoPositionInfoSource;

// Positions from Qt Positioning: the system's default source (GeoClue on desktops), or any
// source handed in, such as an NMEA file.
class QtPositionSource : public PositionSource {
    Q_OBJECT

public:
    // Takes the system's default source; services count as off when there is none.
    explicit QtPositionSource(QObject *parent = nullptr);
    // Takes ownership of `source` (may be null).
    QtPositionSource(QGeoPositionInfoSource *source, QObject *parent);

    bool servicesEnabled() const override { return m_source != nullptr; }
    void startUpdates() override;
    void stopUpdates() override;

private:
    void attach();

    QGeoPositionInfoSource *m_source = nullptr;
};
