#pragma once

#include "platform/objectstore/ManagedObjectID.h"
#include "store/SyncPackageFiles.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class CoreDataController;
class EntityDescription;
class FolderWatcher;
class ManagedObject;
class ManagedObjectContext;
class UserDefaults;

// The record sync: every synced record as one property-list file in the folder "Data" (the
// package) of a sync container, local changes written out 1 s after each burst, files changed
// by other computers read back, records whose files went soft-deleted.
//
// The container is a folder handed to the controller; the look-up at creation answers none on
// this system, and the shared controller is made with the switch off and given no observed
// context, so the program never syncs: handing it a record only saves the record's context.
// The package is watched by one folder watch; every file access runs on the controller's own
// worker thread, one at a time, and the store is touched on the observed context's queue.
class CloudController : public QObject {
    Q_OBJECT

public:
    enum class Switch { Off, On };

    // What the sync needs of the model, which the shell installs: a record's dictionary, applying
    // a received one, and the keys this version writes for an entity.
    struct RecordCoding {
        std::function<QVariantMap(const ManagedObject *)> dictForEntity;
        std::function<bool(ManagedObject *, const QVariantMap &)> updateWithDict;
        std::function<QStringList(const EntityDescription *)> syncedKeys;
    };

    struct Services {
        CoreDataController *store = nullptr; // nullptr: the shared one
        UserDefaults *defaults = nullptr; // nullptr: the standard ones
        QString applicationFilesDirectory; // the ledger's folder; empty: the application's folder
        std::function<QString()> containerLookup; // empty: the desktop's (which answers none)
        RecordCoding coding; // empty: the one the shell installed
        SyncPackageFiles::Limits limits;
    };

    // The time of the last import pass; files changed after it are read by the next one.
    static inline const QString LastValidationKey = QStringLiteral("LastValidation");
    static constexpr double ExportDelaySeconds = 1.0;
    // Change notices of one burst are taken together.
    static constexpr double NoticeDelaySeconds = 0.2;
    // After a write that failed (a full disk, the package locked by another process).
    static constexpr double RetryDelaySeconds = 30.0;
    // Records a batch of work takes at a time, so the window keeps answering.
    static constexpr int BatchSize = 128;

    static CloudController *sharedCloudController();
    // Takes the shared one down (at quit, while the application exists).
    static void releaseSharedCloudController();
    static void setDefaultRecordCoding(RecordCoding coding);

    // File extension -> entity name.
    static const QHash<QString, QString> &supportedEntitys();

    CloudController(Switch sync, Services services, QObject *parent = nullptr);
    ~CloudController() override;

    bool syncEnabeled() const { return m_switch == Switch::On; }

    QUrl ubiquityContainer() const { return m_ubiquityContainer; }
    void setUbiquityContainer(const QUrl &container);
    // The identity of the sync service; unset on this system.
    std::optional<QByteArray> ubiquityToken() const { return m_ubiquityToken; }
    ManagedObjectContext *observedContext() const { return m_observedContext; }
    void setObservedContext(ManagedObjectContext *context);
    QUrl packageURL() const { return m_packageURL; }
    bool initialRequest() const { return m_initialRequest; }
    int pendingCount() const { return int(m_entitysToSync.size()); }

    void applicationDidBecomeActive();
    // Switch off: saves the record's context, nothing else. Switch on: the record (of a synced
    // entity) waits for the export 1 s after the last one handed over, and its context is saved.
    void matchUpdatePagageForEntity(ManagedObject *object);

    // Writes the waiting records.
    void startMatching();
    // Writes the record files of these records of the observed context (on its queue).
    void matchUpdatePagageItems(const QList<ManagedObject *> &records);
    // The import pass: soft-deletes the records whose files went, reads the files changed since
    // the last pass; then saves the observed context.
    void validateIntern();
    // Writes the files of every live record of the synced entities; then saves the observed context.
    void validateExtern();
    // Applies read record files of one entity (on the observed context's queue).
    void matchUpdateRecordsNamed(const QString &entityName, const QList<SyncPackageFiles::ReadItem> &items);
    // Soft-deletes the live records of one entity with these buids (their files went).
    void matchDeletedRecordsNamed(const QString &entityName, const QStringList &buids);
    // The live records of the entity whose buid is among `buids`, by buid.
    QHash<QString, ManagedObject *> getItemDictForNamed(const QString &entityName, const QStringList &buids);
    // The live records of the entity, in buid order: every one, or at most `limit` of those
    // whose buid comes after `afterBuid` (a record without a buid is in no page); empty when
    // the fetch fails.
    QList<ManagedObject *> allItemsWithEntityName(
        const QString &entityName, const QString &afterBuid = {}, int limit = 0);

    // The file presenter: entries of the package that changed, by name.
    void presentedSubitemsDidChange(const QStringList &names);

    // Nothing is waiting: no pass, export, notice or file work.
    bool isIdle() const;

Q_SIGNALS:
    void packageURLChanged(const QUrl &package);
    void recordFilesWritten(const QStringList &fileNames);
    void importPassFinished();
    void fullExportFinished();
    // The files of a change notice were read; `imported` (file names) are those applied to the store.
    void changeNoticeHandled(const QStringList &imported);
    void becameIdle();

private:
    struct ImportPass {
        QDateTime startedAt;
        bool complete = false;
        // Batches of buids whose files went, by entity; then the files to read.
        QList<std::pair<int, QStringList>> gone;
        QList<SyncPackageFiles::Item> toRead;
        int next = 0;
    };

    void coreDataCloudChanges();
    void handlePackage(const Result<SyncPackageFiles::Package> &package, bool storeExisted);
    void clearPackage();
    void handleListing(const SyncPackageFiles::Listing &listing);
    void readNextBatch();
    void finishPass();
    void exportBatches(QList<ManagedObjectID> ids);
    void exportEntityPage(int entity, const QString &afterBuid);
    void handleWritten(const QList<ManagedObjectID> &ids, const SyncPackageFiles::WriteOutcome &outcome);
    void handleNotices();
    void applyRead(const QList<SyncPackageFiles::ReadItem> &items);
    void clearAbsentKeys(ManagedObject *record, const QVariantMap &dict) const;
    QHash<QString, ManagedObject *> recordsByBuid(const QString &entityName, const QStringList &buids, bool liveOnly);
    void saveObservedContext();
    CoreDataController *store() const;
    UserDefaults *defaults() const;
    FolderWatcher *watcher();
    // Runs `work` on the worker thread; `handler` gets its result on the main thread, while the
    // package set-up that queued it is still the current one.
    template <typename Work, typename Handler> void runFileWork(Work work, Handler handler);
    // Runs `work` on the observed context's queue while the set-up that queued it is current.
    void performOnObserved(std::function<void()> work);
    void stepDone();
    void checkIdle();

    Switch m_switch;
    CoreDataController *m_store;
    UserDefaults *m_defaults;
    RecordCoding m_coding;
    std::function<QString()> m_containerLookup;

    QUrl m_ubiquityContainer;
    std::optional<QByteArray> m_ubiquityToken;
    QPointer<ManagedObjectContext> m_observedContext;
    QUrl m_packageURL;
    bool m_initialRequest = false;
    QSet<ManagedObjectID> m_entitysToSync;

    QThreadPool m_operationQueue;
    std::shared_ptr<SyncPackageFiles> m_files;
    FolderWatcher *m_watcher = nullptr;
    quint64 m_generation = 0;
    bool m_lookingUp = false;
    int m_steps = 0; // file work and context work queued and not yet done
    bool m_exportAfterPass = false;
    std::optional<ImportPass> m_pass;
    bool m_passAgain = false;
    QSet<QString> m_noticed;
};
