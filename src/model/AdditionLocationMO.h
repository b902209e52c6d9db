#pragma once

#include "model/AdditionMO.h"
#include "model/LocationInterface.h"

class LocationMO;
struct Placemark;

// The link of work-times to the place where they started. Each place has at most one of these,
// shared by every work-time that started there.
class AdditionLocationMO : public AdditionMO
{
    Q_OBJECT

public:
    static inline const QString EntityName = QStringLiteral("AdditionLocation");

    enum class Create { IfNeeded, Never };

    // A null context means the main context. The start-place addition of the place at the
    // position, making the place and the addition when missing; null when none can be had.
    static AdditionLocationMO *additionForLocation(const GeoPoint &location, ManagedObjectContext *context = nullptr);
    // The same for the place of a placemark; with Never nothing is made.
    static AdditionLocationMO *additionForPlacemark(
        const Placemark &placemark, ManagedObjectContext *context, Create create);

    AdditionLocationMO();

    LocationMO *location() const;
    void setLocation(LocationMO *location);
    // False for a start place, true for a journey's end place.
    bool endLocation() const { return boolValue(ModelKeys::endLocation); }
    void setEndLocation(bool end);

    // The place's short title (town, country); "" without a place. Also the key "title".
    QString title() const;
    // The place record keeps the fields; nothing to copy.
    bool makeSnapshot() override { return true; }

protected:
    // The place's addition of exactly that class, made (with the entity's name) when missing and
    // allowed.
    static AdditionLocationMO *additionOfPlace(
        LocationMO *place, const QMetaObject &kind, const QString &entityName, Create create);
    static LocationMO *placeFor(const Placemark &placemark, ManagedObjectContext *context, Create create);
    std::optional<QVariant> computedValue(const QString &key) const override;
};
