#pragma once

#include "platform/desktop/PositionFeed.h"
#include "platform/desktop/PositionSource.h"

#include <memory>

// Positions from Qt Positioning: the system's default source (GeoClue on desktops), or the NMEA
// file the settings name. Qt's positioning library comes from the position module
// (ProgramModule), loaded the first time positions are asked for or the services are asked about,
// not at each start.
class QtPositionSource : public PositionSource, private PositionFeedListener {
    Q_OBJECT

public:
    // The setting naming a file of NMEA sentences (a GPS receiver's log) to take positions from
    // instead of the system's service; for machines without one.
    static inline const QString NMEAFileKey = QStringLiteral("PositionNMEAFile");
    // Updates started before anything asked about the services (the places watched from the
    // launch on) begin this much later, so that the module is not loaded on the way to the window.
    static constexpr double FirstStartDelaySeconds = 1.0;

    // Takes the NMEA file of the setting, when it names a readable one at the first use, else the
    // system's default source; services count as off when there is none or the module cannot be
    // loaded.
    explicit QtPositionSource(QObject *parent = nullptr);
    ~QtPositionSource() override;

    bool servicesEnabled() const override;
    void startUpdates() override;
    void stopUpdates() override;

private:
    PositionFeed *feed() const;
    void feedPositionUpdated(double latitude, double longitude) override;
    void feedFailed(int error) override;

    mutable std::unique_ptr<PositionFeed> m_feed;
    mutable bool m_feedTried = false;
};
