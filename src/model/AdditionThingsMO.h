#pragma once

#include "model/AdditionMO.h"

#include <QDateTime>
#include <QVariantMap>

#include <functional>
#include <optional>

// The link of work-times to a to-do of the outside to-do manager. It reaches its to-do only
// through the shared to-do source, keeps the last record it read for 2 s and a snapshot of
// its fields.
class AdditionThingsMO : public AdditionMO {
    Q_OBJECT

public:
    static inline const QString EntityName = QStringLiteral("AdditionThings");
    static constexpr double CacheSeconds = 2.0;

    AdditionThingsMO();

    // The addition whose identGlobal is the record's "itemIdent"; made, holding the record,
    // when missing and `create` is Create. Null otherwise, and when the fetch fails.
    enum class Creation { Find, Create };
    static AdditionThingsMO *additionForThingsItem(
        const QVariantMap &toDoRecord, ManagedObjectContext *context, Creation create);
    static AdditionThingsMO *getAdditionWithItemIdentifier(const QString &identifier, ManagedObjectContext *context);

    // The to-do's identifier in the to-do manager.
    QString identGlobal() const { return stringValue(ModelKeys::identGlobal); }
    void setIdentGlobal(const QString &identifier);
    QString persistentDisplayString() const { return stringValue(ModelKeys::persistentDisplayString); }
    void setPersistentDisplayString(const QString &text);

    // The cached to-do record, read again through the source when older than 2 s; the last
    // record read when the read fails; nothing when none was ever read.
    std::optional<QVariantMap> associatedItem();
    void setAssociatedItem(const std::optional<QVariantMap> &record) { m_associatedItem = record; }
    QDateTime associatedItemRefreshDate() const { return m_associatedItemRefreshDate; }
    // Reads the to-do again without waiting; `arrived` runs once a record is in (not when the
    // to-do cannot be read or the record is gone by then).
    void refreshAssociatedItem(std::function<void()> arrived);
    // What is known without asking the to-do manager: the cached record's fields, else the
    // snapshot's (the title also from the last display string).
    bool hasKnownItem() const { return m_associatedItem.has_value(); }
    QString knownTitle() const;
    QString knownNotes() const;

    // From the to-do when it can be read, else from the snapshot. The setters act only while
    // a record is at hand (the cached one, else one read now): they change it, hand it to the
    // source and update the snapshot.
    QString title();
    void setTitle(const QString &title);
    QString notes();
    void setNotes(const QString &notes);

    bool completeToDo();
    bool showInThings();
    // To-dos are not deleted from here; answers false.
    bool deleteToDo() { return false; }

    // The to-do's title as the report and the token renderer show it: the record's name when
    // one is cached (kept as persistentDisplayString), else the last one seen. Never reads
    // the to-do manager.
    QString displayString() const;

    QStringList menuItemsForAddition() const override;
    bool additionMenuActionForTag(int tag) override;
    bool makeSnapshot() override;

    // The snapshot of a to-do record: snapshot key -> record key.
    static QList<std::pair<QString, QString>> snapshotKeys();

protected:
    std::optional<QVariant> computedValue(const QString &key) const override;

private:
    QVariantMap recordForActions();

    std::optional<QVariantMap> m_associatedItem;
    QDateTime m_associatedItemRefreshDate;
};
