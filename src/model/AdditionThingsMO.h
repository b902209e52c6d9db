#pragma once

#include "model/AdditionMO.h"

// The link of work-times to a to-do of the outside to-do application.
class AdditionThingsMO : public AdditionMO
{
    Q_OBJECT

public:
    static inline const QString EntityName = QStringLiteral("AdditionThings");

    AdditionThingsMO();

    // The to-do's identifier in the to-do application.
    QString identGlobal() const { return stringValue(ModelKeys::identGlobal); }
    void setIdentGlobal(const QString &identifier);
    QString persistentDisplayString() const { return stringValue(ModelKeys::persistentDisplayString); }
    void setPersistentDisplayString(const QString &text);
};
