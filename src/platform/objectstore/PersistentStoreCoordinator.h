#pragma once

#include "platform/Result.h"

#include "platform/objectstore/ManagedObjectID.h"
#include <optional>

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

class EntityDescription;
class ManagedObjectModel;
class SqliteDatabase;
class StoreSchema;
class SumSummary;

// The one SQLite store of a process and its model. Contexts share it; it owns the connection.
// Opening checks the file, brings an older schema up to the model (after copying the file
// aside as "<file>.v<old version>.bak") and never recreates, truncates or overwrites a file it
// cannot use: that is an error instead.
class PersistentStoreCoordinator : public QObject {
    Q_OBJECT

public:
    ~PersistentStoreCoordinator() override;

    // When an existing file's integrity is checked: before anything else reads or writes it, or
    // later by the caller (checkIntegrity on a connection of its own), when the file is the one
    // that was closed cleanly last time.
    enum class IntegrityCheck { AtOpen, Deferred };

    // Opens the store at `path`, creating the file when there is none. The model is resolved
    // here when it has not been yet.
    static Result<std::unique_ptr<PersistentStoreCoordinator>> open(
        const QString &path, std::shared_ptr<ManagedObjectModel> model, IntegrityCheck check = IntegrityCheck::AtOpen);
    // SQLite's quick check of the file at `path` on a read-only connection of its own; safe on
    // another thread while this process uses the store.
    static Result<void> checkIntegrity(const QString &path);

    const QString &path() const { return m_path; }
    const QString &storeUUID() const { return m_storeUUID; }
    const ManagedObjectModel *model() const { return m_model.get(); }
    // The model version the file was written with before this open (equal to the model's
    // when there was no migration; 0 for a new file).
    int openedVersion() const { return m_openedVersion; }
    // The path of the copy made before a migration during this open, or empty.
    const QString &migrationBackupPath() const { return m_backupPath; }

    // The ID for a text made by ManagedObjectID::uriRepresentation(), when it names an entity of
    // this model in this store; a null ID otherwise. Whether the row exists is not checked.
    ManagedObjectID managedObjectIDForURIRepresentation(const QString &text) const;

    // A new permanent identity for an object of `entity` (primary keys come in reserved blocks).
    ManagedObjectID newObjectID(const EntityDescription *entity);

    Result<void> quickCheck();
    // From now on every save fails with `reason` (a deferred check found the file damaged); what
    // is on disk stays as it is.
    void refuseWrites(const Error &reason);
    const std::optional<Error> &writeRefusal() const { return m_writeRefusal; }
    // Writes the write-ahead log into the main file.
    Result<void> checkpoint();

    // The sums kept beside the rows, when the model asks for them and the store could make them.
    SumSummary *sumSummary() const { return m_summary.get(); }
    // Brings the kept sums up to the present zone and calendar on a worker thread, `delaySeconds`
    // from now (through the Scheduler); a request while one is armed or running changes nothing.
    // WhenNeeded: only when SumSummary::needsRefresh() finds work for it then, so that a start
    // whose sums are as they should be starts no worker.
    enum class SummaryRefresh { Always, WhenNeeded };
    void scheduleSummaryRefresh(double delaySeconds, SummaryRefresh refresh = SummaryRefresh::Always);

    // For the contexts of this store.
    SqliteDatabase &database() { return *m_database; }
    const StoreSchema &schema() const { return *m_schema; }
    // Records the reserved primary keys inside the current transaction; call
    // reservedKeysCommitted() once that transaction has committed.
    Result<void> writeReservedKeys();
    void reservedKeysCommitted();

private:
    PersistentStoreCoordinator();
    static Result<void> quickCheck(SqliteDatabase &database);
    Result<void> createFile();
    Result<void> openFile();
    Result<void> configureConnection();
    Result<void> prepareSchema();
    Result<void> loadReservedKeys();

    QString m_path;
    QString m_storeUUID;
    int m_openedVersion = 0;
    QString m_backupPath;
    IntegrityCheck m_check = IntegrityCheck::AtOpen;
    std::optional<Error> m_writeRefusal;
    std::shared_ptr<ManagedObjectModel> m_model;
    std::unique_ptr<SqliteDatabase> m_database;
    std::unique_ptr<StoreSchema> m_schema;
    std::unique_ptr<SumSummary> m_summary;
    bool m_summaryRefreshLooksFirst = false; // the armed refresh is a WhenNeeded one

    struct KeyBlock {
        qint64 next = 1; // next key to hand out
        qint64 reserved = 0; // last key recorded in the file
        qint64 blockSize = 64;
        bool recordPending = false;
    };
    QHash<QString, KeyBlock> m_keys; // by root entity (table) name
};
