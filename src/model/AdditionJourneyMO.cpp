#include "model/AdditionJourneyMO.h"

namespace K = ModelKeys;

AdditionJourneyMO::AdditionJourneyMO() = default;

void AdditionJourneyMO::awakeFromInsert()
{
    AdditionLocationMO::awakeFromInsert();
    setEndLocation(true);
}
