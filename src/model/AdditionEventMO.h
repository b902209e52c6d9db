#pragma once

#include "model/AdditionMO.h"

// The link of work-times to a calendar event.
class AdditionEventMO : public AdditionMO
{
    Q_OBJECT

public:
    static inline const QString EntityName = QStringLiteral("AdditionEvent");

    AdditionEventMO();

    // The item's local identifier in the calendar store, and its external one.
    QString identLocal() const { return stringValue(ModelKeys::identLocal); }
    void setIdentLocal(const QString &identifier);
    QString identGlobal() const { return stringValue(ModelKeys::identGlobal); }
    void setIdentGlobal(const QString &identifier);
    // The item's title as last seen.
    QString persistentDisplayString() const { return stringValue(ModelKeys::persistentDisplayString); }
    void setPersistentDisplayString(const QString &text);
};
