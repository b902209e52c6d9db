#pragma once

#include "platform/Result.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/GroupedSum.h"
#include "platform/objectstore/KeyPath.h"
#include "platform/objectstore/ManagedObjectID.h"
#include "platform/objectstore/ObjectChanges.h"
#include "platform/objectstore/UndoManager.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class EntityDescription;
class ManagedObject;
class PersistentStoreCoordinator;
class SqliteStatement;

enum class ConcurrencyType { MainQueue, PrivateQueue };
enum class Autosave { Off, Debounced };
enum class RefreshMode { KeepChanges, DiscardChanges };

// A scratch pad of objects over one store: every object the context has handed out, and its
// unsaved inserts, edits and deletions, until save() writes them in one transaction.
// Fetches see the context's unsaved state on top of the saved rows.
//
// Everything runs on the main thread. A PrivateQueue context is serialised on the main loop:
// perform() defers its work through the shared Scheduler, so it never runs inside another
// context's call.
class ManagedObjectContext : public QObject {
    Q_OBJECT

public:
    static constexpr double AutosaveDelaySeconds = 2.0;
    // After a failed autosave (a full disk, a store in use), the next try.
    static constexpr double AutosaveRetrySeconds = 30.0;

    explicit ManagedObjectContext(PersistentStoreCoordinator *coordinator,
        ConcurrencyType type = ConcurrencyType::MainQueue, QObject *parent = nullptr);
    ~ManagedObjectContext() override;

    PersistentStoreCoordinator *persistentStoreCoordinator() const { return m_coordinator; }
    ConcurrencyType concurrencyType() const { return m_type; }

    // Runs `work` later, on the main loop through the Scheduler (calls run in the order given).
    void perform(std::function<void()> work);
    // Runs `work` now.
    void performAndWait(const std::function<void()> &work);

    // A new object of a concrete entity, with its defaults and a permanent identity; nullptr for
    // an unknown or abstract entity.
    ManagedObject *insertNewObject(const QString &entityName);
    template <typename T> T *insertNewObject(const QString &entityName)
    {
        return qobject_cast<T *>(insertNewObject(entityName));
    }
    // Marks the object deleted (an object inserted since the last save is simply dropped at save);
    // relationships are nullified or cascaded as the model says.
    void deleteObject(ManagedObject *object);

    // The context's object for the ID: the registered one (also when it is deleted in this
    // context, see isDeleted()), else loaded from the store; nullptr when there is no such row.
    ManagedObject *objectWithID(const ManagedObjectID &objectID);
    Result<ManagedObject *> existingObjectWithID(const ManagedObjectID &objectID);
    // objectWithID for the text form of an ID; nullptr for a text of another store.
    ManagedObject *objectWithURIRepresentation(const QString &text);
    // The registered object, without loading.
    ManagedObject *registeredObject(const ManagedObjectID &objectID) const;

    // Saved rows are matched in SQL, the context's inserted, changed and deleted objects of the
    // entity in memory. A key path through a to-one relationship reads the related row as saved
    // for rows this context has not changed itself.
    Result<QList<ManagedObject *>> executeFetchRequest(const FetchRequest &request);
    Result<int> countForFetchRequest(const FetchRequest &request);
    // SQLite's plan for the saved-rows part of the fetch (EXPLAIN QUERY PLAN), one line per step.
    Result<QStringList> queryPlanForFetchRequest(const FetchRequest &request);
    // SQL's sum of `sumKey` over the saved rows of `entityName` that meet `predicate`, one
    // group per distinct combination of `groupByKeys` (attributes or to-one relationships of
    // the entity); one group with empty groupValues when no keys are given. Unsaved changes
    // are not counted: save first where they matter.
    Result<QList<GroupedSum>> sums(const QString &entityName, const QString &sumKey,
        const QStringList &groupByKeys = {}, const Predicate &predicate = {});
    // The same with date ranges and a related object as further group keys.
    Result<QList<GroupedSum>> sums(const GroupedSumRequest &request);
    // SQLite's plan for sums(), one line per step.
    Result<QStringList> queryPlanForSums(const GroupedSumRequest &request);

    bool hasChanges() const;
    QList<ManagedObject *> insertedObjects() const;
    QList<ManagedObject *> updatedObjects() const;
    QList<ManagedObject *> deletedObjects() const;
    QList<ManagedObject *> registeredObjects() const;

    // Writes every pending change in one BEGIN IMMEDIATE transaction. On failure nothing is
    // written and every change stays pending, so a later save can succeed.
    // Signals: aboutToSave, then (on success) saved.
    Result<void> save();

    // Takes in what another context of the same store saved: changed objects are refreshed
    // (this context's own unsaved edits stay on top), deleted ones are dropped, and new rows
    // show in later fetches. Emits objectsChanged with the objects it refreshed or dropped.
    void mergeChangesFromSave(const ObjectChanges &changes);
    // Re-reads the object's saved values.
    void refreshObject(ManagedObject *object, RefreshMode mode);
    // Drops every registered object (they are destroyed) and every pending change.
    void reset();

    // Debounced: after each change, a save is armed AutosaveDelaySeconds later (re-armed by the
    // next change). A failed autosave emits saveFailed and keeps the changes.
    void setAutosave(Autosave mode);
    // Undoes the edits made in this context to saved objects (see UndoManager).
    UndoManager *undoManager() { return &m_undoManager; }
    Autosave autosave() const { return m_autosave; }
    // While one of these lives, changes do not arm or push back the autosave: a value rewritten
    // on a timer (the live duration of a counting work-time) would otherwise keep an edit unsaved
    // for as long as the timer runs. The next save takes such changes along. Such a value tells
    // the observers of its own key, not those of the keys derived from it.
    class LiveUpdate {
    public:
        explicit LiveUpdate(ManagedObjectContext *context);
        ~LiveUpdate();
        LiveUpdate(const LiveUpdate &) = delete;
        LiveUpdate &operator=(const LiveUpdate &) = delete;

    private:
        QPointer<ManagedObjectContext> m_context;
    };

Q_SIGNALS:
    void aboutToSave();
    void saved(const ObjectChanges &changes);
    void saveFailed(const Error &error);
    // Objects were inserted, changed or deleted in this context (by edits, merges or refreshes);
    // sent once per turn of the main loop through the Scheduler for edits, at once for merges.
    void objectsChanged(const ObjectChanges &changes);

private:
    friend class ManagedObject;
    friend class UndoManager;

    struct Row {
        ManagedObjectID id;
        QVariantMap values;
    };
    struct FetchSql {
        QString sql;
        QVariantList parameters;
        QList<ManagedObject *> changed; // this context's changed objects of the entity's table
    };
    Result<FetchSql> fetchSql(const FetchRequest &request, const EntityDescription *entity) const;
    struct SumSql {
        QString sql;
        QVariantList parameters;
        bool empty = false; // no range to sum over
        bool bucketed = false;
        bool related = false;
        QList<KeyPath> groupPaths;
        int groupColumns = 0;
        int totalsParameter = 0; // where the group totals are bound, with group columns
    };
    Result<SumSql> sumSql(const GroupedSumRequest &request) const;
    Row readRow(const SqliteStatement &statement, const EntityDescription *root) const;
    Result<std::optional<Row>> loadRow(const ManagedObjectID &id);
    bool matchesFetchEntity(
        const ManagedObject *object, const FetchRequest &request, const EntityDescription *entity) const;
    QList<ManagedObject *> changedObjectsOf(const EntityDescription *entity) const;
    void refreshFromRow(ManagedObject *object, const QVariantMap &values, RefreshMode mode, QSet<QString> *changedKeys);
    void forgetObject(ManagedObject *object);
    void dropReferencesTo(const QSet<ManagedObjectID> &gone);
    ManagedObject *makeObject(const EntityDescription *entity, const ManagedObjectID &id);
    ManagedObject *registerRow(const ManagedObjectID &id, const QVariantMap &values);
    void objectDidChange(ManagedObject *object, const QString &key);
    void scheduleChangeNotification();
    void emitPendingChanges();
    Result<QSet<ManagedObjectID>> loadToMany(const ManagedObject *object, const QString &relationshipName);
    Result<void> writeChanges(const QList<ManagedObject *> &inserted, const QList<ManagedObject *> &updated,
        const QList<ManagedObject *> &deleted);
    void unregister(ManagedObject *object);
    void handleAutosave();

    PersistentStoreCoordinator *m_coordinator;
    ConcurrencyType m_type;
    Autosave m_autosave = Autosave::Off;
    QHash<ManagedObjectID, ManagedObject *> m_objects;
    QSet<ManagedObject *> m_inserted;
    QSet<ManagedObject *> m_updated;
    QSet<ManagedObject *> m_deleted;
    QSet<ManagedObjectID> m_noteInserted;
    QSet<ManagedObjectID> m_noteUpdated;
    QSet<ManagedObjectID> m_noteDeleted;
    bool m_saving = false;
    int m_liveUpdates = 0;
    UndoManager m_undoManager { this };
};
