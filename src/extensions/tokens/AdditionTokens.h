#pragma once

#include <QString>

class AdditionMO;

// The sub-token texts of the addition records: the field named by the part of a placeholder
// after its prefix ("title" of "event.title"). Stands for stringForPlaceholder of
// AdditionEventMO, AdditionReminderMO, AdditionThingsMO, AdditionContextMO and
// AdditionLocationMO (journeys render as places), and AdditionReminderMO::stringForPriority.
class AdditionTokens
{
public:
    // "" for an unknown key, a missing value, a value of the wrong type or an unknown class.
    static QString stringForPlaceholder(const AdditionMO *addition, const QString &key);
    // 1...4 "High", 5 "Medium", 6...9 "Low", else "".
    static QString stringForPriority(qint64 priority);
};
