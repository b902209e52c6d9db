#pragma once

#include "additions/AdditionType.h"
#include "platform/Placemark.h"

#include <QDateTime>
#include <QList>

#include <memory>
#include <optional>

class LocationItem;

// The places source: holds whether work-times record where they start and the journeys to
// where they end, and offers the places around the current position (reverse-geocoded by
// the location controller) as rows of the search list while "ShowInSearch" is on.
class AdditionTypeLocation final : public AdditionType {
    Q_OBJECT

public:
    static constexpr double UpdateIntervalSeconds = 5.0;

    AdditionTypeLocation();
    ~AdditionTypeLocation() override;

    static AdditionTypeLocation *sharedAdditionType();
    static void setSharedAdditionType(std::unique_ptr<AdditionTypeLocation> source);

    QString title() const override;
    QString imageName() const override { return QStringLiteral("additionLocationIcon"); }
    QString settingsControllerName() const override { return QStringLiteral("AdditionLocationViewController"); }
    QString defaultsKey() const override { return QStringLiteral("AdditionTypeLocationSettings"); }

    bool trackOnStart() const { return m_trackOnStart; }
    void setTrackOnStart(bool track) { m_trackOnStart = track; }
    bool trackJourneys() const { return m_trackJourneys; }
    void setTrackJourneys(bool track) { m_trackJourneys = track; }
    bool showInSearch() const { return m_showInSearch; }
    void setShowInSearch(bool show) { m_showInSearch = show; }

    QVariantMap convertToDictionary() const override;
    // Stores the settings and posts "ModelChangedNotification" (the pane's changes).
    using AdditionType::archiveAdditionType;

    // The places of the last applied update, owned by the source; nothing before the first.
    std::optional<QList<LocationItem *>> locationSet() const;
    QDateTime lastUpdate() const { return m_lastUpdate; }
    // Asks for the current position and its places, unless an update was applied less than
    // 5 s ago. The answer comes later as "ModelChangedNotification".
    void updateLocations();
    // Replaces the places by new items.
    void updateLocationsWithPlacemarks(const QList<Placemark> &placemarks);

protected:
    void initFromDictionary(const QVariantMap &dictionary) override;

private:
    bool m_trackOnStart = true;
    bool m_trackJourneys = true;
    bool m_showInSearch = false;
    std::optional<QList<LocationItem *>> m_locationSet;
    QDateTime m_lastUpdate;
};
