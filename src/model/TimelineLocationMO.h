#pragma once

#include "model/CircularRegion.h"
#include "model/ModelObject.h"
#include "platform/Placemark.h"

#include <QList>

#include <functional>
#include <optional>

class ManagedObjectContext;
class TimelineMO;

// A place tied to timelines whose circle is monitored; while the user is inside it, its
// timelines are the ones offered.
class TimelineLocationMO : public ModelObject {
    Q_OBJECT

public:
    static inline const QString EntityName = QStringLiteral("TimelineLocation");
    static constexpr double DefaultRadius = 50.0;

    using PlaceHandler = std::function<void(TimelineLocationMO *place)>;

    TimelineLocationMO();

    // A null context means the main context. Live places, smallest radius first; empty when the
    // fetch fails.
    static QList<TimelineLocationMO *> allTimelineLocationsInContext(ManagedObjectContext *context = nullptr);
    // The live places the user is inside, smallest radius first.
    static QList<TimelineLocationMO *> currentTimelineLocationsInContext(ManagedObjectContext *context = nullptr);
    // The first place (smallest radius first) whose circle holds the position, or null.
    static TimelineLocationMO *getTimelineLocationForLocation(
        const GeoPoint &location, ManagedObjectContext *context = nullptr);
    // The place at the position, found (handler called at once) or made, entered and monitored
    // (handler called once geocoding answered).
    static void timelineLocationForLocation(
        const GeoPoint &location, ManagedObjectContext *context, PlaceHandler handler);
    // Makes a place at the position; the handler gets it once its address is known (or not).
    static void createTimelineLocationWithLocation(
        const GeoPoint &location, ManagedObjectContext *context, PlaceHandler handler);
    static TimelineLocationMO *timelineLocationWithBUID(const QString &buid, ManagedObjectContext *context = nullptr);

    void updateLocationWithPlacemark(const Placemark &placemark);
    QString displayTitle() const { return title(); }
    // "Locality", else "City", then "Country" of the address, joined by ", "; made once.
    QString displayTitleSub();
    void setDisplayTitleSub(const QString &text) { m_displayTitleSub = text; }
    // The monitored circle: radius at least 50 metres, identifier the buid; made once.
    CircularRegion region();
    void setRegion(const CircularRegion &region) { m_region = region; }
    GeoPoint location();
    void setLocation(const GeoPoint &location) { m_location = location; }

    double latitude() const { return doubleValue(ModelKeys::latitude); }
    void setLatitude(double degrees);
    double longitude() const { return doubleValue(ModelKeys::longitude); }
    void setLongitude(double degrees);
    double radius() const { return doubleValue(ModelKeys::radius); }
    void setRadius(double metres);
    QString title() const { return stringValue(ModelKeys::title); }
    void setTitle(const QString &title);
    QString userTitle() const { return stringValue(ModelKeys::userTitle); }
    void setUserTitle(const QString &title);
    QVariantMap locationDict() const { return mapValue(ModelKeys::locationDict); }
    void setLocationDict(const QVariantMap &address);
    // 1 while the user is inside the circle, else 0.
    int insideLocation() const { return intValue(ModelKeys::insideLocation); }
    void setInsideLocation(int inside);
    QString currentTimeline() const { return stringValue(ModelKeys::currentTimeline); }
    void setCurrentTimeline(const QString &timelineBuid);
    QList<TimelineMO *> timelines() const;

    // Stops the monitoring of the circle; the context calls it when the place is deleted.
    void prepareForDeletion() override;

protected:
    void awakeFromInsert() override;

private:
    std::optional<CircularRegion> m_region;
    std::optional<GeoPoint> m_location;
    std::optional<QString> m_displayTitleSub;
};
