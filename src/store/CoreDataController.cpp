#include "store/CoreDataController.h"

#include "platform/ErrorPresenter.h"
#include "platform/NotificationCenter.h"
#include "platform/QuitRequest.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/WorkerResult.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManagedObjectModel.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "platform/objectstore/StoreError.h"
#include "platform/objectstore/SumSummary.h"
#include "store/AppPaths.h"
#include "store/ModelNotifications.h"
#include "store/StoreLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStorageInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {
const QString IntegrityCheckOperation = QStringLiteral("integrityCheck");

// Whether the disk that holds `folder` has less room than a store needs to open: its log and
// shared-memory files take a few pages.
bool diskIsFull(const QString &folder)
{
    constexpr qint64 RoomToOpen = 1024 * 1024;
    const QStorageInfo disk(folder);
    return disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < RoomToOpen;
}

std::unique_ptr<CoreDataController> &sharedController()
{
    static std::unique_ptr<CoreDataController> controller;
    return controller;
}

bool present(const Error &error)
{
    qCWarning(lcStore).noquote() << "store error" << error.domain << error.code << error.nativeCode;
    return ErrorPresenter::shared()->presentError(error);
}

// After the launch: LaunchStallBench watches the first five seconds.
constexpr double SummaryRefreshDelaySeconds = 10.0;

CoreDataController::ModelFactory &defaultModelFactory()
{
    static CoreDataController::ModelFactory factory;
    return factory;
}
} // namespace

void CoreDataController::setDefaultModelFactory(ModelFactory factory)
{
    defaultModelFactory() = std::move(factory);
}

CoreDataController *CoreDataController::sharedCoreDataController()
{
    auto &controller = sharedController();
    if (!controller) {
        Q_ASSERT(defaultModelFactory());
        controller = std::make_unique<CoreDataController>(AppPaths::applicationFilesDirectory(), defaultModelFactory());
    }
    return controller.get();
}

void CoreDataController::setSharedCoreDataController(std::unique_ptr<CoreDataController> controller)
{
    sharedController() = std::move(controller);
}

CoreDataController::CoreDataController(
    const QString &applicationFilesDirectory, ModelFactory modelFactory, QObject *parent)
    : QObject(parent)
    , m_directory(applicationFilesDirectory)
    , m_modelFactory(std::move(modelFactory))
{
}

CoreDataController::~CoreDataController()
{
    // A check still running at quit counts too, and one not yet started runs now: a damaged
    // file is never recorded as cleanly closed, so the next launch checks it before it opens and
    // presents it again.
    if (!m_pendingIntegrityCheck.isEmpty()) {
        noteIntegrityCheckResult(PersistentStoreCoordinator::checkIntegrity(m_pendingIntegrityCheck));
        m_pendingIntegrityCheck.clear();
    }
    if (m_integrityCheck.isValid()) {
        m_integrityCheck.waitForFinished();
        noteIntegrityCheckResult(m_integrityCheck.result());
    }
    const bool opened = m_coordinator != nullptr;
    // Contexts go before the coordinator whose connection they use.
    delete m_privateContext;
    delete m_mainContext;
    m_coordinator.reset();
    if (opened && !m_integrityCheckFailed)
        rememberCleanClose();
}

bool CoreDataController::fileIsAsLeftAtCleanClose(const QString &path) const
{
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    const QFileInfo file(path);
    const QVariant size = defaults->objectForKey(CleanCloseSizeKey);
    const QVariant modified = defaults->objectForKey(CleanCloseModifiedKey);
    return size.isValid() && modified.isValid() && file.size() == size.toLongLong()
        && file.lastModified().toMSecsSinceEpoch() == modified.toLongLong();
}

void CoreDataController::forgetCleanClose()
{
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    defaults->removeObjectForKey(CleanCloseSizeKey);
    defaults->removeObjectForKey(CleanCloseModifiedKey);
}

void CoreDataController::rememberCleanClose()
{
    // The write-ahead log is folded into the file when the last connection closes, so the file
    // is read only now.
    const QFileInfo file(storePath());
    if (!file.exists())
        return;
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    defaults->setObject(qint64(file.size()), CleanCloseSizeKey);
    defaults->setObject(file.lastModified().toMSecsSinceEpoch(), CleanCloseModifiedKey);
}

void CoreDataController::scheduleSummaryRefresh(double delaySeconds)
{
    Scheduler::shared()->rearm(this, QStringLiteral("summaryRefresh"), {}, delaySeconds, [this] {
        if (!m_pendingIntegrityCheck.isEmpty() || (m_integrityCheck.isValid() && m_integrityCheck.isRunning())) {
            scheduleSummaryRefresh(SummaryRefreshDelaySeconds);
            return;
        }
        if (m_coordinator && !m_integrityCheckFailed)
            m_coordinator->scheduleSummaryRefresh(0, PersistentStoreCoordinator::SummaryRefresh::WhenNeeded);
    });
}

void CoreDataController::startDeferredIntegrityCheck()
{
    if (m_pendingIntegrityCheck.isEmpty())
        return;
    Scheduler::shared()->cancel(this, IntegrityCheckOperation);
    const QString path = std::exchange(m_pendingIntegrityCheck, QString());
    qCDebug(lcStore) << "the store was closed cleanly: its integrity is checked on a worker";
    m_integrityCheck = QtConcurrent::run([path] { return PersistentStoreCoordinator::checkIntegrity(path); });
    deliverWorkerResult(
        m_integrityCheck, this, [this](const Result<void> &result) { handleIntegrityCheckResult(result); });
}

bool CoreDataController::waitForIntegrityCheck()
{
    startDeferredIntegrityCheck();
    if (!m_integrityCheck.isValid())
        return false;
    m_integrityCheck.waitForFinished();
    // The continuation may still be queued; handling the result twice changes nothing.
    handleIntegrityCheckResult(m_integrityCheck.result());
    return m_integrityCheckFailed;
}

bool CoreDataController::noteIntegrityCheckResult(const Result<void> &result)
{
    if (result || m_integrityCheckFailed || !m_coordinator)
        return false;
    m_integrityCheckFailed = true;
    qCWarning(lcStore) << "store damaged; writes stopped:" << result.error().failureReason;
    // Nothing is written from now on; the clean-close record goes too, so the next launch checks first.
    m_coordinator->refuseWrites(result.error());
    forgetCleanClose();
    return true;
}

void CoreDataController::handleIntegrityCheckResult(const Result<void> &result)
{
    if (!noteIntegrityCheckResult(result))
        return;
    Q_EMIT integrityCheckFailed(result.error());
    present(result.error());
}

QString CoreDataController::storePath() const
{
    return QDir(m_directory).filePath(StoreFileName);
}

std::shared_ptr<ManagedObjectModel> CoreDataController::managedObjectModel()
{
    if (!m_model && !m_modelTried) {
        m_modelTried = true;
        m_model = m_modelFactory ? m_modelFactory() : nullptr;
    }
    return m_model;
}

PersistentStoreCoordinator *CoreDataController::persistentStoreCoordinator()
{
    if (m_coordinator || m_coordinatorTried)
        return m_coordinator.get();
    m_coordinatorTried = true;

    auto model = managedObjectModel();
    if (!model)
        return nullptr;

    const QFileInfo folder(m_directory);
    if (folder.exists() && !folder.isDir()) {
        m_openFailurePresented = true;
        present(Error::make(ErrorDomain::Borvane, 101,
            tr("Expected a folder to store application data, found a file (%1).").arg(m_directory)));
        return nullptr;
    }
    if (!folder.exists() && !QDir().mkpath(m_directory)) {
        m_openFailurePresented = true;
        present(Error::make(ErrorDomain::File, 260, tr("The folder “%1” could not be created.").arg(m_directory)));
        return nullptr;
    }

    const QString path = storePath();
    if (QFileInfo::exists(path))
        m_storeExisted = true;

    AppPaths::protectFolder(m_directory);
    const bool deferCheck = m_storeExisted && m_lastRunEndedCleanly && fileIsAsLeftAtCleanClose(path);
    auto opened = PersistentStoreCoordinator::open(path, model,
        deferCheck ? PersistentStoreCoordinator::IntegrityCheck::Deferred
                   : PersistentStoreCoordinator::IntegrityCheck::AtOpen);
    if (!opened) {
        Error error = opened.error();
        // A new store in a folder that could be made failed to be written: SQLite's "disk is
        // full", or an input/output error as a full disk gives for the shared-memory and log
        // files. Nothing was left behind. A file-size limit of the session is told as itself.
        constexpr int SqliteIoErr = 10;
        constexpr int SqliteFull = 13;
        const int primary = error.nativeCode & 0xFF;
        if (error.domain == ErrorDomain::Store && error.code == StoreError::FileSizeLimit) {
            qCWarning(lcStore) << "the file-size limit of this session keeps the store from being written";
        } else if (primary == SqliteFull || primary == SqliteIoErr) {
            const bool full = diskIsFull(m_directory);
            if (full)
                qCWarning(lcStore) << "the disk that holds the store is full";
            if (!m_storeExisted && !QFileInfo::exists(path)) {
                error.description = tr("Nothing can be recorded until there is free space on the disk.");
                error.failureReason = tr("The data file could not be created because the disk is full.");
            } else if (m_storeExisted && full) {
                // The file is there but its log and shared-memory files cannot be made.
                error.description = tr("Nothing can be recorded until there is free space on the disk.");
                error.failureReason = tr("The data file could not be opened because the disk is full.");
            }
        }
        // Whatever kept it from opening, the next launch checks the file before it opens it.
        if (m_storeExisted)
            forgetCleanClose();
        m_openFailurePresented = true;
        present(error);
        return nullptr;
    }
    m_coordinator = std::move(opened.value());
    if (deferCheck) {
        m_pendingIntegrityCheck = path;
        Scheduler::shared()->arm(
            this, IntegrityCheckOperation, {}, DeferredIntegrityCheckDelay, [this] { startDeferredIntegrityCheck(); });
    }
    // Whoever wrote the file since, its triggers kept the month sums with the rows in the same
    // transactions; only a run that did not end is cause to add up every row and compare.
    if (m_storeExisted && m_lastRunEndedCleanly && m_coordinator->sumSummary())
        m_coordinator->sumSummary()->trustKeptSums();
    // Off the launch: its worker reads the whole history when the sums are made again; after a
    // clean end with the months cut as they are now, it is not started at all.
    scheduleSummaryRefresh(SummaryRefreshDelaySeconds);
    // Made with the umask's permissions; its -wal and -shm files take the store's.
    AppPaths::protectApplicationFiles(m_directory);
    if (!m_coordinator->migrationBackupPath().isEmpty())
        qCInfo(lcStore) << "store migrated from version" << m_coordinator->openedVersion() << "; copy kept at"
                        << m_coordinator->migrationBackupPath();
    return m_coordinator.get();
}

ManagedObjectContext *CoreDataController::makeContext(int type)
{
    PersistentStoreCoordinator *coordinator = persistentStoreCoordinator();
    if (!coordinator) {
        // Told once: the reason the store did not open says more than a second alert would.
        if (m_openFailurePresented)
            return nullptr;
        m_openFailurePresented = true;
        present(Error::make(ErrorDomain::Borvane, 9999, tr("Failed to initialize the store"),
            tr("There was an error building up the data file.")));
        return nullptr;
    }
    auto *context = new ManagedObjectContext(coordinator, ConcurrencyType(type), this);
    watchContext(context);
    return context;
}

ManagedObjectContext *CoreDataController::mainQueueContext()
{
    if (!m_mainContext && !m_mainContextTried) {
        m_mainContextTried = true;
        m_mainContext = makeContext(int(ConcurrencyType::MainQueue));
        if (m_mainContext)
            m_mainContext->setAutosave(Autosave::Debounced);
    }
    return m_mainContext;
}

ManagedObjectContext *CoreDataController::privateQueueContext()
{
    if (!m_privateContext && !m_privateContextTried) {
        m_privateContextTried = true;
        m_privateContext = makeContext(int(ConcurrencyType::PrivateQueue));
    }
    return m_privateContext;
}

void CoreDataController::ensureBothContexts()
{
    mainQueueContext();
    privateQueueContext();
}

void CoreDataController::watchContext(ManagedObjectContext *context)
{
    connect(context, &ManagedObjectContext::objectsChanged, this, [this] { ensureBothContexts(); });
    // Found by the autosave timer: told without holding the timers up, and tried again with the
    // next save.
    connect(context, &ManagedObjectContext::saveFailed, this, [](const Error &error) {
        qCWarning(lcStore).noquote() << "store error" << error.domain << error.code << error.nativeCode;
        ErrorPresenter::shared()->notifyError(error);
    });
    connect(context, &ManagedObjectContext::saved, this, [this, context](const ObjectChanges &changes) {
        if (context == m_privateContext && m_mainContext) {
            ManagedObjectContext *main = m_mainContext;
            main->perform([this, main, changes] {
                main->mergeChangesFromSave(changes);
                // Posted on a later turn of the main loop, after the merge, so lists rebuild
                // from merged objects.
                Scheduler::shared()->arm(this, QStringLiteral("postModelChanged"), {}, 0, [this] {
                    NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, this);
                });
            });
        } else if (context == m_mainContext && m_privateContext) {
            ManagedObjectContext *priv = m_privateContext;
            priv->perform([priv, changes] { priv->mergeChangesFromSave(changes); });
        }
    });
}

bool CoreDataController::commitEditing() const
{
    return m_commitEditing ? m_commitEditing() : true;
}

Result<void> CoreDataController::saveSteps(ManagedObjectContext *context, Report report)
{
    if (!commitEditing())
        qCWarning(lcStore) << "pending edits could not be committed before a save";
    if (!context->hasChanges())
        return {};
    auto result = context->save();
    if (!result) {
        if (report == Report::Notify) {
            // Asked for by timers: they run on while the message is shown, and the changes are
            // kept for the next save.
            qCWarning(lcStore).noquote() << "store error" << result.error().domain << result.error().code
                                         << result.error().nativeCode;
            ErrorPresenter::shared()->notifyError(result.error());
        } else {
            present(result.error());
        }
    }
    return result;
}

void CoreDataController::saveChangesInContext(ManagedObjectContext *context)
{
    if (!context)
        return;
    ensureBothContexts();
    QPointer<ManagedObjectContext> guard(context);
    context->perform([this, guard] {
        if (guard)
            (void)saveSteps(guard, Report::Notify);
    });
}

Result<void> CoreDataController::saveChangesWaitInContext(ManagedObjectContext *context)
{
    if (!context)
        return {};
    Result<void> result;
    context->performAndWait([&] { result = saveSteps(context, Report::Present); });
    return result;
}

CoreDataController::TerminateReply CoreDataController::applicationShouldTerminate()
{
    std::optional<Error> lastError;
    for (ManagedObjectContext *context : { m_privateContext, m_mainContext }) {
        if (!context)
            continue;
        if (!commitEditing())
            return TerminateReply::TerminateCancel;
        if (!context->hasChanges())
            continue;
        Result<void> saved;
        context->performAndWait([&] { saved = context->save(); });
        if (!saved)
            lastError = saved.error();
    }
    if (!lastError)
        return TerminateReply::TerminateNow;
    if (QuitRequest::isSet()) {
        // Asked to quit by a signal: no one may be there to answer, and the desktop ends the
        // program soon whatever it does.
        qCWarning(lcStore) << "changes not saved at quit:" << lastError->displayText();
        return TerminateReply::TerminateNow;
    }

    if (ErrorPresenter::shared()->presentError(*lastError))
        return TerminateReply::TerminateCancel;

    const Alert alert { tr("Could not save changes while quitting. Quit anyway?"),
        tr("Quitting now will lose any changes you have made since the last successful save"),
        { tr("Quit anyway"), tr("Cancel") } };
    return ErrorPresenter::shared()->runAlert(alert) == 0 ? TerminateReply::TerminateNow
                                                          : TerminateReply::TerminateCancel;
}
