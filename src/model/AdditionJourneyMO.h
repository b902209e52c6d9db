#pragma once

#include "model/AdditionLocationMO.h"

// The link of work-times to the place where they ended away from their start. Each place has at
// most one of these, shared by every work-time that ended there.
class AdditionJourneyMO : public AdditionLocationMO
{
    Q_OBJECT

public:
    static inline const QString EntityName = QStringLiteral("AdditionJourney");

    // A null context means the main context. The journey addition of the place at the position,
    // making the place and the addition when missing; null when none can be had.
    static AdditionJourneyMO *additionForLocation(const GeoPoint &location, ManagedObjectContext *context = nullptr);
    static AdditionJourneyMO *additionForPlacemark(
        const Placemark &placemark, ManagedObjectContext *context, Create create);

    AdditionJourneyMO();

protected:
    void awakeFromInsert() override;
};
