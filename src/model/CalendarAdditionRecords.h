#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

class ManagedObject;
class ManagedObjectContext;

// The records (additions) of many calendar items at once, found with one fetch per few thousand
// items instead of two fetches an item: an item's record is the first that is not defunct with its
// local identifier, else the first with its UID, as the single look-ups find it.
class CalendarAdditionRecords {
public:
    CalendarAdditionRecords() = default;
    // `identifiers`: each item's local identifier and UID. Without a context nothing is found.
    CalendarAdditionRecords(
        const QString &entityName, const QList<QPair<QString, QString>> &identifiers, ManagedObjectContext *context);

    ManagedObject *find(const QString &localIdentifier, const QString &externalIdentifier) const;

private:
    QHash<QString, ManagedObject *> m_byLocal;
    QHash<QString, ManagedObject *> m_byExternal;
};
