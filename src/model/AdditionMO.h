#pragma once

#include "model/ModelObject.h"

#include <QList>
#include <QStringList>

class TimeRecordMO;

// The abstract base of the addition records, which tie work-times to an item of another source
// (an event, a reminder, a to-do, a context, a place or a journey): identity, the link to
// work-times, the item's last snapshot and overridable operations with neutral answers.
class AdditionMO : public ModelObject {
    Q_OBJECT

public:
    static inline const QString EntityName = QStringLiteral("Addition");

    // The keys the record dictionary carries for every kind but contexts.
    static QStringList iCloudAttributeNames();

    // The additions of entity "Addition<kind>" that are not soft-deleted, have a counting
    // work-time, one that started at or after `fromDate` and one that started at or before
    // `toDate` (not necessarily the same). Empty when the fetch fails.
    static QList<AdditionMO *> getAdditions(
        const QString &kind, const QDateTime &fromDate, const QDateTime &toDate, ManagedObjectContext *context);

    AdditionMO();

    QVariantMap snapshot() const { return mapValue(ModelKeys::snapshot); }
    void setSnapshot(const QVariantMap &snapshot);
    QList<TimeRecordMO *> timeRecords() const;

    // Titles of the item-menu entries of this kind; the work-time's item menu gives them the
    // tags 1, 2, 3... in this order.
    virtual QStringList menuItemsForAddition() const { return {}; }
    // Runs the entry of that 1-based tag; answers false (the kinds answer false after running it).
    virtual bool additionMenuActionForTag(int tag);
    // True when the entry of that tag deletes the item outside the program, so that a menu asks
    // before it runs.
    virtual bool menuTagDeletesOutsideData(int tag) const
    {
        Q_UNUSED(tag)
        return false;
    }
    // Copies the live item's fields into `snapshot`; answers whether it did.
    virtual bool makeSnapshot() { return true; }
    // The class name, e.g. "AdditionEventMO".
    QString nameOfClass() const;
    // The linked work-time with the latest start that is not soft-deleted and has a timeline.
    TimeRecordMO *lastTimeRecord() const;

protected:
    void awakeFromInsert() override;
    // "title" of a kind that stores none: its item's title as last seen (the snapshot's
    // "title", else persistentDisplayString), which the report's groups show.
    std::optional<QVariant> computedValue(const QString &key) const override;
};
