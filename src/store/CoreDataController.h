#pragma once

#include "platform/Result.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class ManagedObjectContext;
class ManagedObjectModel;
class PersistentStoreCoordinator;

// Owns the store of the process: the model, the coordinator over "Vorlo.storedata" in the
// application-files folder, the main-queue context that all of the program's own code uses,
// and a private-queue context kept merged with it. Each piece is built on first use; a piece
// that cannot be built is reported through the ErrorPresenter once and answered as nullptr
// for the rest of the run.
//
// The private-queue context is serialised on the main loop: its work runs through the
// Scheduler, never on another thread.
class CoreDataController : public QObject {
    Q_OBJECT

public:
    enum class TerminateReply { TerminateNow, TerminateCancel };
    Q_ENUM(TerminateReply)

    static inline const QString StoreFileName = QStringLiteral("Vorlo.storedata");
    // The store file's size and modification time (ms since 1970) when it was last closed cleanly.
    static inline const QString CleanCloseSizeKey = QStringLiteral("StoreSizeAtCleanClose");
    static inline const QString CleanCloseModifiedKey = QStringLiteral("StoreModifiedAtCleanClose");

    using ModelFactory = std::function<std::shared_ptr<ManagedObjectModel>()>;
    // Asked before each context saves at quit; answers false when pending edits of the
    // interface could not be committed.
    using CommitEditingHandler = std::function<bool()>;

    // The shared controller over the application files folder and the model the shell installed.
    static CoreDataController *sharedCoreDataController();
    // The model of the shared controller, installed by the shell before the store is first asked for.
    static void setDefaultModelFactory(ModelFactory factory);
    // Installs the shared controller (tests); nullptr drops it, so the next call makes a new one.
    static void setSharedCoreDataController(std::unique_ptr<CoreDataController> controller);

    CoreDataController(const QString &applicationFilesDirectory, ModelFactory modelFactory, QObject *parent = nullptr);
    ~CoreDataController() override;

    std::shared_ptr<ManagedObjectModel> managedObjectModel();
    PersistentStoreCoordinator *persistentStoreCoordinator();
    ManagedObjectContext *mainQueueContext();
    ManagedObjectContext *privateQueueContext();
    // True when the store file existed before the coordinator was built (meaningful after that).
    bool storeExisted() const { return m_storeExisted; }
    QString storePath() const;

    // Saves the context later on its own queue (timers use it); a failure is told without
    // waiting for the user, and the changes stay for the next save.
    void saveChangesInContext(ManagedObjectContext *context);
    // Saves the context now; a failure is presented and answered.
    Result<void> saveChangesWaitInContext(ManagedObjectContext *context);

    TerminateReply applicationShouldTerminate();

    void setCommitEditingHandler(CommitEditingHandler handler) { m_commitEditing = std::move(handler); }

    // Told by the shell before the store opens. Only after a clean end, and when the file is as
    // this controller left it, does the integrity check run on a worker thread instead of holding
    // up the launch; if that check then fails, every later save fails and the error is presented.
    void setLastRunEndedCleanly(bool clean) { m_lastRunEndedCleanly = clean; }
    // The deferred check starts this long after the store opens: it reads the whole file, and
    // would take a processor from the launch's own work until the first window is on screen.
    static constexpr double DeferredIntegrityCheckDelay = 2.0;
    // Starts a deferred integrity check still waiting for its time and waits for it (tests,
    // teardown); true when one ran and failed.
    bool waitForIntegrityCheck();

Q_SIGNALS:
    // A deferred integrity check found the file damaged; writes are refused from now on.
    void integrityCheckFailed(const Error &error);

private:
    ManagedObjectContext *makeContext(int type);
    void watchContext(ManagedObjectContext *context);
    void ensureBothContexts();
    bool commitEditing() const;
    enum class Report { Present, Notify };
    Result<void> saveSteps(ManagedObjectContext *context, Report report);
    bool fileIsAsLeftAtCleanClose(const QString &path) const;
    void startDeferredIntegrityCheck();
    // The store's kept sums are brought up to this session's zone and calendar `delaySeconds`
    // from now, once a deferred check of the file has found it sound.
    void scheduleSummaryRefresh(double delaySeconds);
    // True when the result newly shows the file damaged; writes are refused from then on.
    bool noteIntegrityCheckResult(const Result<void> &result);
    void handleIntegrityCheckResult(const Result<void> &result);
    void rememberCleanClose();
    void forgetCleanClose();

    QString m_directory;
    ModelFactory m_modelFactory;
    std::shared_ptr<ManagedObjectModel> m_model;
    std::unique_ptr<PersistentStoreCoordinator> m_coordinator;
    bool m_openFailurePresented = false;
    ManagedObjectContext *m_mainContext = nullptr;
    ManagedObjectContext *m_privateContext = nullptr;
    bool m_storeExisted = false;
    bool m_lastRunEndedCleanly = false;
    bool m_integrityCheckFailed = false;
    QFuture<Result<void>> m_integrityCheck;
    QString m_pendingIntegrityCheck; // the store's path while the deferred check waits for its time
    bool m_modelTried = false;
    bool m_coordinatorTried = false;
    bool m_mainContextTried = false;
    bool m_privateContextTried = false;
    CommitEditingHandler m_commitEditing;
};
