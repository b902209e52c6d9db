#pragma once

#include "platform/desktop/PositionSource.h"

class QGeoPositionInfoSource;

// Positions from Qt Positioning: the system's default source (GeoClue on desktops), or any
// source handed in, such as an NMEA file.
class QtPositionSource : public PositionSource {
    Q_OBJECT

public:
    // The setting naming a file of NMEA sentences (a GPS receiver's log) to take positions from
    // instead of the system's service; for machines without one.
    static inline const QString NMEAFileKey = QStringLiteral("PositionNMEAFile");

    // Takes the NMEA file of the setting when it names a readable one, else the system's default
    // source; services count as off when there is none.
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
