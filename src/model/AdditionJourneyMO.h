#pragma once

#include "model/AdditionLocationMO.h"

// The link of work-times to the place where they ended away from their start.
class AdditionJourneyMO : public AdditionLocationMO
{
    Q_OBJECT

public:
    static inline const QString EntityName = QStringLiteral("AdditionJourney");

    AdditionJourneyMO();

protected:
    void awakeFromInsert() override;
};
