#pragma once

#include "model/ModelObject.h"

class TimeRecordMO;

// Records that an extension wrote an item for a work-time (a CSV line, a calendar event), so
// that later edits and deletions of the work-time reach that item.
class ExtensionIdentifierMO : public ModelObject
{
    Q_OBJECT

public:
    static inline const QString EntityName = QStringLiteral("ExtensionIdentifier");

    ExtensionIdentifierMO();

    // The internalUUID of the extension that wrote the item.
    QString extensionID() const { return stringValue(ModelKeys::extensionID); }
    void setExtensionID(const QString &extensionID);
    // The item's identity in the extension's own form.
    QString identifier() const { return stringValue(ModelKeys::identifier); }
    void setIdentifier(const QString &identifier);
    QDateTime timestamp() const { return dateValue(ModelKeys::timestamp); }
    void setTimestamp(const QDateTime &date);
    bool current() const { return boolValue(ModelKeys::current); }
    void setCurrent(bool current);
    TimeRecordMO *timeRecord() const;
    void setTimeRecord(TimeRecordMO *record);

protected:
    void awakeFromInsert() override;
};
