#pragma once

#include "model/CircularRegion.h"
#include "model/ModelObject.h"
#include "platform/Placemark.h"

#include <QList>

#include <optional>

class AdditionLocationMO;
class ManagedObjectContext;

// A place: a point with a radius, found again when a position lies within its circle, and named
// from the address that reverse geocoding gives for it. Work-times link to it through one start
// place addition and one journey addition at most.
class LocationMO : public ModelObject
{
    Q_OBJECT

public:
    static inline const QString EntityName = QStringLiteral("Location");
    // The smallest circle a place has, in metres.
    static constexpr double MinimumRadius = 50.0;

    // A null context means the main context, here and below. Live places, smallest radius
    // first; empty when the fetch fails.
    static QList<LocationMO *> allLocationsInContext(ManagedObjectContext *context = nullptr);
    // The first place (smallest radius first) whose circle holds the position, or null.
    static LocationMO *getLocationForLocation(const GeoPoint &location, ManagedObjectContext *context = nullptr);
    enum class Create { IfNeeded, Never };
    static LocationMO *getLocationForLocation(const GeoPoint &location, ManagedObjectContext *context, Create create);
    static LocationMO *getLocationForPlacemark(
        const Placemark &placemark, ManagedObjectContext *context, Create create);
    // A new place at the position, returned at once; its address follows when geocoding answers.
    static LocationMO *createLocationWithLocation(const GeoPoint &location, ManagedObjectContext *context = nullptr);
    static LocationMO *createLocationWithPlacemark(const Placemark &placemark, ManagedObjectContext *context = nullptr);

    LocationMO();

    // Radius, title (name, town and country) and address from the geocoded placemark.
    void updateLocationWithPlacemark(const Placemark &placemark);
    // The first addition whose class is exactly that one ("AdditionLocationMO" does not match a
    // journey), or null.
    AdditionLocationMO *additionWithClassName(const QString &className) const;

    // The circle: centre, radius at least 50 metres, identifier the buid; made once, kept for
    // the life of the object.
    CircularRegion region();
    void setRegion(const CircularRegion &region) { m_region = region; }
    GeoPoint location();
    void setLocation(const GeoPoint &location) { m_location = location; }
    // "Locality", else "City", then "Country" of the address, joined by ", "; made once.
    QString shortTitle();
    void setShortTitle(const QString &title) { m_shortTitle = title; }

    double latitude() const { return doubleValue(ModelKeys::latitude); }
    void setLatitude(double degrees);
    double longitude() const { return doubleValue(ModelKeys::longitude); }
    void setLongitude(double degrees);
    // Metres; nothing until geocoding has answered.
    std::optional<double> radius() const;
    void setRadius(double metres);
    QString title() const { return stringValue(ModelKeys::title); }
    void setTitle(const QString &title);
    QString userTitle() const { return stringValue(ModelKeys::userTitle); }
    void setUserTitle(const QString &title);
    QVariantMap locationDict() const { return mapValue(ModelKeys::locationDict); }
    void setLocationDict(const QVariantMap &address);
    QList<AdditionLocationMO *> additions() const;

protected:
    void awakeFromInsert() override;

private:
    std::optional<CircularRegion> m_region;
    std::optional<GeoPoint> m_location;
    std::optional<QString> m_shortTitle;
};
