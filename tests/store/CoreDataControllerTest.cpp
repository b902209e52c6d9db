/*
 * Drives CoreDataController through whole launches on a temporary folder: making a store, opening
 * it again, saving, merging between its two contexts, quitting, and meeting a full, locked,
 * limited or damaged file. A launch is played by constructing a controller and asking for a
 * context, and its end by letting the controller go out of scope, so several tests run two or more
 * in turn on one folder. What the user would be told is read from a recording presenter, and
 * timers run on the test environment's time, moved on by hand. Damage, locks and altered sums are
 * brought in past the controller, through a second database connection or plain file writes. Tests
 * that expect a store to be left alone compare a hash of the file from before and after.
 */
#include "store/CoreDataController.h"
#include "model/TimeRecordMO.h"
#include "model/VorloModel.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "platform/objectstore/SqliteDatabase.h"
#include "platform/objectstore/StoreError.h"
#include "platform/objectstore/SumSummary.h"
#include "store/ManagedObjectExtended.h"
#include "store/ModelNotifications.h"
#include "support/FileSizeLimit.h"
#include "support/FullDisk.h"
#include "support/PinnedLocale.h"
#include "support/RecordingErrorPresenter.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {
// An unreadable file gives an empty array, which cannot equal the 32 bytes of a real SHA-256 hash.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Caps the file at its present size and makes changes that need more room.
void fillTheDisk(PersistentStoreCoordinator *store, ManagedObjectContext *context)
{
    // The checkpoint moves what is still in the write-ahead log into the main file, so the page
    // count read next covers the saved data. Capping the database at that count makes a save that
    // needs a new page fail as a full disk does, without filling one. The cap belongs to this
    // connection, so it must be set through the coordinator's own database.
    QVERIFY(store->checkpoint());
    const qint64 pages = store->database().scalar(u"PRAGMA page_count"_qs)->toLongLong();
    QVERIFY(store->database().exec(u"PRAGMA max_page_count = "_qs + QString::number(pages)));
    // Fifty values of 4000 letters come to about 200,000 characters, far more than free space
    // within existing pages could take. The letter goes round from A to Z, so i = 26 gives A
    // again. Nothing is saved here: the caller's next save is the one that fails.
    for (int i = 0; i < 50; ++i)
        context->insertNewObject(u"Timeline"_qs)->setValue(u"buid"_qs, QString(4000, QChar(u'A' + i % 26)));
}

// Gives 36 upper-case characters with hyphens and no braces, new at each call, so lookups by buid
// in these tests cannot meet a record by chance.
QString newBuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}
} // namespace

// Qt Test calls init and cleanup around each test function and, for those with a _data function,
// around each row, so no row sees another's folder or recorded errors.
class CoreDataControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_dir = std::make_unique<QTemporaryDir>();
        // Ownership goes to the shared presenter, so the plain pointer is taken before the move.
        // It is good until cleanup replaces the shared presenter.
        auto presenter = std::make_unique<RecordingErrorPresenter>();
        m_presenter = presenter.get();
        ErrorPresenter::setShared(std::move(presenter));
    }

    void cleanup()
    {
        // Undone in the reverse order of init. Controllers are locals of the test functions, so
        // they are already closed when their folder is deleted here.
        ErrorPresenter::setShared(nullptr);
        m_dir.reset();
        m_env.reset();
    }

    void firstAndSecondLaunch()
    {
        // Neither a nor b exists yet, so the controller has to make the parent folders as well.
        const QString folder = m_dir->filePath(u"a/b/Vorlo"_qs);
        {
            CoreDataController controller(folder, &VorloModel::create);
            QVERIFY(controller.mainQueueContext());
            // Read after a context was asked for, since that is the call that opens the store. The
            // answer tells what was there before the opening, so it stays false although the file
            // exists by now.
            QVERIFY(!controller.storeExisted());
            QVERIFY(QFile::exists(folder + u"/Vorlo.storedata"_qs));
        }
        // The first controller closed at the end of its block, which makes this a second launch on
        // the same folder.
        CoreDataController again(folder, &VorloModel::create);
        QVERIFY(again.mainQueueContext());
        QVERIFY(again.storeExisted());
        QVERIFY(m_presenter->errors.isEmpty());
    }

    // A first launch that cannot write the store, on a full disk or under a file-size limit of
    // the session (ulimit -f): no store file at all rather than one without its tables, one clear
    // message that names the cause met, and once there is room the next launch makes the store as
    // a first launch does.
    void aFirstLaunchThatCannotWriteLeavesNoStore_data()
    {
        QTest::addColumn<bool>("sizeLimit");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("reason");
        QTest::newRow("full disk") << false << u"Nothing can be recorded until there is free space on the disk."_qs
                                   << u"disk is full"_qs;
        QTest::newRow("file-size limit")
            << true << u"The store could not be written because the file-size limit of this session stopped it."_qs
            << u"ulimit -f"_qs;
    }
    void aFirstLaunchThatCannotWriteLeavesNoStore()
    {
        QFETCH(bool, sizeLimit);
        QFETCH(QString, description);
        QFETCH(QString, reason);
        const QString disk = m_dir->filePath(u"disk"_qs);
        const QString folder = disk + u"/Vorlo"_qs;
        QVERIFY(QDir().mkpath(disk));
        // Declared outside the block below because the second launch at the end still works on the
        // mounted disk. It stays null in the file-size row, which needs no mount.
        std::unique_ptr<FullDisk> full;
        if (!sizeLimit) {
            full = std::make_unique<FullDisk>(disk, "2m");
            if (!full->isFull())
                QSKIP("no tmpfs can be mounted here to fill");
        }
        // Made after the mount, which would hide a folder made at that path earlier.
        QVERIFY(QDir().mkpath(folder));
        {
            // By default a write past the limit ends the process with SIGXFSZ. Ignored, the write
            // fails with an error code instead, and that is what the store has to report.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit saved {};
            QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
            // The soft limit alone is lowered and the hard one kept, so an ordinary user may raise
            // it again afterwards.
            rlimit capped = saved;
            capped.rlim_cur = 10000; // a few pages: the tables do not fit
            if (sizeLimit)
                QVERIFY(setrlimit(RLIMIT_FSIZE, &capped) == 0);
            CoreDataController controller(folder, &VorloModel::create);
            ManagedObjectContext *main = controller.mainQueueContext();
            ManagedObjectContext *priv = controller.privateQueueContext();
            // Put back before the results are checked: a failing QVERIFY returns at once, and the
            // limit of 10,000 bytes would then hold for the tests that follow in this process.
            QVERIFY(setrlimit(RLIMIT_FSIZE, &saved) == 0);
            QVERIFY(!main && !priv);
            // Both contexts were asked for and both came back null, yet the failure is presented
            // once.
            QCOMPARE(m_presenter->errors.size(), 1);
            const Error &error = m_presenter->errors.first();
            QCOMPARE(error.description, description);
            QVERIFY2(error.failureReason.contains(reason), qPrintable(error.failureReason));
            // Hidden and system files are listed too, so a leftover journal or write-ahead log
            // would fail this as well as a store file.
            QVERIFY(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
        }
        // Removing the filler gives the mounted disk room again. In the other row the limit was
        // lifted above, so nothing is left to do.
        if (full)
            QVERIFY(QFile::remove(disk + u"/filler"_qs));
        CoreDataController again(folder, &VorloModel::create);
        QVERIFY(again.mainQueueContext());
        // False here shows that the failed launch left nothing that would pass for an existing
        // store.
        QVERIFY(!again.storeExisted());
        QVERIFY(!again.persistentStoreCoordinator()->storeUUID().isEmpty());
        // Still the one error of the failed launch; the good one adds none.
        QCOMPARE(m_presenter->errors.size(), 1);
        QVERIFY(PersistentStoreCoordinator::checkIntegrity(again.storePath()));
    }

    // A file-size limit of the session (ulimit -f) that the store's files outgrow, at the start
    // or at a save: the error says the limit stopped it, not an input/output error, and the store
    // is left as it was.
    void aFileSizeLimitIsNamedAsTheCause_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::newRow("at the start") << true;
        QTest::newRow("at a save") << false;
    }
    void aFileSizeLimitIsNamedAsTheCause()
    {
        QFETCH(bool, atStart);
        const QString folder = m_dir->filePath(u"Vorlo"_qs);
        // The save case has its own setup and returns at its end; the code after this block is for
        // the start case.
        if (!atStart) {
            CoreDataController controller(folder, &VorloModel::create);
            ManagedObjectContext *main = controller.mainQueueContext();
            QVERIFY(main);
            // Brings the new store's pages into the main file first, so the save under the limit
            // is what makes the files grow.
            QVERIFY(controller.persistentStoreCoordinator()->checkpoint());
            for (int i = 0; i < 20; ++i)
                main->insertNewObject(u"Timeline"_qs)->setValue(u"buid"_qs, newBuid());
            // The limit comes on after the store is open and the objects are made, so it meets
            // nothing but the save.
            FileSizeLimit limit;
            QVERIFY(limit.isOn());
            const auto saved = main->save();
            // The result is kept and the limit lifted before anything is checked, so the checks
            // and their output run without it.
            limit.lift();
            QVERIFY(!saved);
            const QString text = saved.error().displayText();
            QVERIFY2(text.contains(u"file-size limit"_qs), qPrintable(text));
            QVERIFY2(!text.contains(u"I/O"_qs), qPrintable(text));
            QVERIFY(main->hasChanges()); // kept, to be saved once there is room
            return;
        }
        {
            // A launch without the limit makes a complete store and closes it, so the limited
            // launch below has an existing file to leave as it was.
            CoreDataController first(folder, &VorloModel::create);
            QVERIFY(first.mainQueueContext());
        }
        const QString path = folder + u"/Vorlo.storedata"_qs;
        const QByteArray before = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                                  : QByteArray();
        }();
        {
            // Locals go in reverse order, so the controller closes while the limit is still on,
            // and that closing must not change the file either.
            FileSizeLimit limit;
            QVERIFY(limit.isOn());
            CoreDataController controller(folder, &VorloModel::create);
            QVERIFY(!controller.mainQueueContext());
        }
        QCOMPARE(m_presenter->errors.size(), 1);
        const QString text = m_presenter->errors.first().displayText();
        QVERIFY2(text.contains(u"file-size limit"_qs), qPrintable(text));
        QVERIFY2(!text.contains(u"I/O"_qs), qPrintable(text));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Byte for byte the same, so the failed opening wrote nothing to the main file.
        QCOMPARE(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256), before);
    }

    void storeIsReadableByTheUserAlone()
    {
        const QString folder = m_dir->filePath(u"Vorlo"_qs);
        // What an earlier version left behind under an open umask.
        QVERIFY(QDir().mkpath(folder));
        // Qt's permission flags hold one hex digit each for owner, user, group and others, so
        // 0x7755 is mode 0755. In the same way 0x6644 below is 0644.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7755)));
        QFile queue(folder + u"/ProcessingExtensions.log"_qs);
        QVERIFY(queue.open(QIODevice::WriteOnly));
        queue.close();
        QVERIFY(queue.setPermissions(QFileDevice::Permissions(0x6644)));
        // With a umask of 0 the system takes no permission bits away from new files, so the modes
        // checked below must come from the controller. The umask belongs to the whole process and
        // is put back before the checks, which may return early.
        const mode_t previous = ::umask(0);
        {
            CoreDataController controller(folder, &VorloModel::create);
            QVERIFY(controller.mainQueueContext());
            QVERIFY(controller.mainQueueContext()->save());
        }
        ::umask(previous);
        // Gives the nine permission bits, or -1 when the path cannot be read, so a missing file
        // fails the comparison and shows as -1.
        auto mode = [](const QString &path) {
            struct stat status { };
            return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 0777) : -1;
        };
        QCOMPARE(mode(folder), 0700);
        QCOMPARE(mode(folder + u"/Vorlo.storedata"_qs), 0600);
        QCOMPARE(mode(folder + u"/ProcessingExtensions.log"_qs), 0600);
        const QString wal = folder + u"/Vorlo.storedata-wal"_qs;
        // SQLite may remove the write-ahead log when the last connection closes, so its mode is
        // checked only if it is still there.
        if (QFile::exists(wal))
            QCOMPARE(mode(wal), 0600);
    }

    void aFileWhereTheFolderShouldBe()
    {
        const QString folder = m_dir->filePath(u"Vorlo"_qs);
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The constructor does not fail on the bad path; the error comes out when a context is
        // asked for, and the file is not replaced by a folder.
        CoreDataController controller(folder, &VorloModel::create);
        QVERIFY(!controller.mainQueueContext());
        QVERIFY(!controller.privateQueueContext());
        // Told once, with the reason; no second alert for each context.
        QCOMPARE(m_presenter->errors.size(), 1);
        QCOMPARE(m_presenter->errors.at(0).domain, u"BORVANE"_qs);
        QCOMPARE(m_presenter->errors.at(0).code, 101);
        QCOMPARE(m_presenter->errors.at(0).description,
            u"Expected a folder to store application data, found a file (%1)."_qs.arg(folder));
        // Asked again: answered as nothing, without presenting again.
        QVERIFY(!controller.mainQueueContext());
        QCOMPARE(m_presenter->errors.size(), 1);
    }

    void aStoreInUseIsSaidSoAndSavedLater()
    {
        const QString folder = m_dir->filePath(u"Vorlo"_qs);
        CoreDataController controller(folder, &VorloModel::create);
        ManagedObjectContext *context = controller.mainQueueContext();
        QVERIFY(context);
        context->insertNewObject(u"Timeline"_qs);
        QVERIFY(context->save());

        // Another program holds the write lock.
        SqliteDatabase other;
        QVERIFY(other.open(folder + u"/Vorlo.storedata"_qs, OpenMode::ReadWrite));
        // BEGIN IMMEDIATE takes the write lock at once without writing anything, so the context's
        // save meets a lock and not changed data.
        QVERIFY(other.exec(u"BEGIN IMMEDIATE"_qs));
        context->insertNewObject(u"Timeline"_qs);
        QElapsedTimer waited;
        waited.start();
        // Waiting for the lock has to end by itself, as the holder runs on this same thread and
        // cannot let go until save returns.
        const Result<void> busy = context->save();
        QVERIFY(!busy);
        QVERIFY2(waited.elapsed() < 2000, "the main thread does not stall behind the lock");
        QCOMPARE(busy.error().description, u"The store is in use by another program"_qs);
        // A failed save must leave the changes pending; the save after the rollback depends on it.
        QVERIFY(context->hasChanges());

        QVERIFY(other.exec(u"ROLLBACK"_qs));
        other.close();
        QVERIFY(context->save());
        QVERIFY(!context->hasChanges());
    }

    void aDamagedStoreIsLeftAlone()
    {
        const QString folder = m_dir->filePath(u"Vorlo"_qs);
        QDir().mkpath(folder);
        const QString path = folder + u"/Vorlo.storedata"_qs;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 8192 bytes of x lack the header of an SQLite file. The controller must neither open it
        // nor replace it with a new store.
        file.write(QByteArray(8192, 'x'));
        file.close();
        const QByteArray before = fileHash(path);

        CoreDataController controller(folder, &VorloModel::create);
        QVERIFY(!controller.mainQueueContext());
        QCOMPARE(m_presenter->errors.size(), 1);
        QVERIFY(m_presenter->errors.at(0).domain != u"BORVANE"_qs); // the store's own error
        QCOMPARE(fileHash(path), before);
    }

    void quitSavesPendingChanges()
    {
        const QString folder = m_dir->filePath(u"Vorlo"_qs);
        const QString buid = newBuid();
        {
            CoreDataController controller(folder, &VorloModel::create);
            ManagedObject *timeline = controller.mainQueueContext()->insertNewObject(u"Timeline"_qs);
            timeline->setValue(u"buid"_qs, buid);
            // There is no save before this, so the record found by the second controller can only
            // have been written by the quit.
            QCOMPARE(controller.applicationShouldTerminate(), CoreDataController::TerminateReply::TerminateNow);
            QVERIFY(!controller.mainQueueContext()->hasChanges());
        }
        CoreDataController again(folder, &VorloModel::create);
        QVERIFY(ManagedObjectExtended::getItemWithName(u"Timeline"_qs, buid, again.mainQueueContext()));
    }

    // A full disk at quit: the alert offers to quit anyway or to keep running with the changes.
    void quitWhenTheSaveFails_data()
    {
        // The answer is the index of the button pressed, in the order checked below: 0 is Quit
        // anyway, 1 is Cancel. The reply is carried as int, a type the test table knows without
        // registration.
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("expectedReply");
        QTest::newRow("Quit anyway") << 0 << int(CoreDataController::TerminateReply::TerminateNow);
        QTest::newRow("Cancel") << 1 << int(CoreDataController::TerminateReply::TerminateCancel);
    }

    void quitWhenTheSaveFails()
    {
        QFETCH(int, answer);
        QFETCH(int, expectedReply);
        CoreDataController controller(m_dir->filePath(u"Vorlo"_qs), &VorloModel::create);
        ManagedObjectContext *main = controller.mainQueueContext();
        PersistentStoreCoordinator *store = controller.persistentStoreCoordinator();
        fillTheDisk(store, main);

        // Set before the quit, because the alert is answered while applicationShouldTerminate
        // runs. The save error is presented first, and as presentAnswer is left alone here, the
        // alert follows.
        m_presenter->alertAnswers = { answer };
        QCOMPARE(int(controller.applicationShouldTerminate()), expectedReply);
        QCOMPARE(m_presenter->errors.size(), 1);
        QCOMPARE(m_presenter->alerts.size(), 1);
        QCOMPARE(m_presenter->alerts.at(0).messageText, u"Could not save changes while quitting. Quit anyway?"_qs);
        QCOMPARE(m_presenter->alerts.at(0).informativeText,
            u"Quitting now will lose any changes you have made since the last successful save"_qs);
        QCOMPARE(m_presenter->alerts.at(0).buttons, (QStringList { u"Quit anyway"_qs, u"Cancel"_qs }));
        // Holds for both answers: even when the user chooses to quit, the changes are not thrown
        // away by the controller at this point.
        QVERIFY(main->hasChanges()); // kept in memory

        // Once there is room again the same changes save.
        QVERIFY(store->database().exec(u"PRAGMA max_page_count = 1073741823"_qs));
        // The save now works, so the same call answers TerminateNow without a new alert.
        QCOMPARE(controller.applicationShouldTerminate(), CoreDataController::TerminateReply::TerminateNow);
        QVERIFY(!main->hasChanges());
    }

    void anErrorTheUserDealtWithCancelsTheQuit()
    {
        CoreDataController controller(m_dir->filePath(u"Vorlo"_qs), &VorloModel::create);
        ManagedObjectContext *main = controller.mainQueueContext();
        PersistentStoreCoordinator *store = controller.persistentStoreCoordinator();
        fillTheDisk(store, main);
        // The presenter now reports the error as dealt with. The quit is then cancelled straight
        // away, and the question whether to quit anyway is not asked.
        m_presenter->presentAnswer = true;
        QCOMPARE(controller.applicationShouldTerminate(), CoreDataController::TerminateReply::TerminateCancel);
        QVERIFY(m_presenter->alerts.isEmpty());
    }

    void savesAreMergedBothWays()
    {
        CoreDataController controller(m_dir->filePath(u"Vorlo"_qs), &VorloModel::create);
        ManagedObjectContext *main = controller.mainQueueContext();
        ManagedObjectContext *priv = controller.privateQueueContext();
        int modelChanged = 0;
        QObject observer;
        // Limited to notifications sent by this controller. The observer is declared after the
        // counter that its callback writes to, so it goes first at the end of the test.
        NotificationCenter::defaultCenter()->addObserver(&observer, ModelNotifications::ModelChangedNotification,
            &controller, [&](const Notification &) { ++modelChanged; });

        // Main to private: no notification.
        ManagedObject *report = main->insertNewObject(u"Report"_qs);
        report->setValue(u"buid"_qs, newBuid());
        QVERIFY(controller.saveChangesWaitInContext(main));
        // Time has to move on before the private context is read, as the merge is not relied on to
        // have happened when the save returns.
        m_env->advance(0.1);
        // Fetched between the two saves so that the private context already holds the record with
        // its old values. The second save then shows whether a merge refreshes a held object,
        // which a fresh fetch would not prove.
        ManagedObject *privReport
            = ManagedObjectExtended::getItemWithName(u"Report"_qs, report->value(u"buid"_qs).toString(), priv);
        QVERIFY(privReport);
        report->setValue(u"displayPosition"_qs, 3);
        QVERIFY(controller.saveChangesWaitInContext(main));
        m_env->advance(0.1);
        QCOMPARE(privReport->value(u"displayPosition"_qs).toInt(), 3);
        QCOMPARE(modelChanged, 0);

        // Private to main: merged, then one notification.
        privReport->setValue(u"displayPosition"_qs, 7);
        controller.saveChangesInContext(priv);
        // This save is not waited for, unlike those above, so the time moved on here has to cover
        // the save, the merge into the main context and the notification.
        m_env->advance(0.5);
        QCOMPARE(report->value(u"displayPosition"_qs).toInt(), 7);
        // Exactly one: the two saves from the main context before it added nothing.
        QCOMPARE(modelChanged, 1);
    }

    void lookUpByBuidSeesSoftDeletedRecords()
    {
        CoreDataController controller(m_dir->filePath(u"Vorlo"_qs), &VorloModel::create);
        ManagedObjectContext *main = controller.mainQueueContext();
        ManagedObject *timeline = main->insertNewObject(u"Timeline"_qs);
        const QString buid = newBuid();
        timeline->setValue(u"buid"_qs, buid);
        timeline->setValue(u"defunct"_qs, true);
        QVERIFY(controller.saveChangesWaitInContext(main));
        // Compares pointers, so the lookup must return the object the context already holds and
        // not a second one for the same record. The defunct mark does not hide it.
        QCOMPARE(ManagedObjectExtended::getItemWithName(u"Timeline"_qs, buid, main), timeline);
        QVERIFY(!ManagedObjectExtended::getItemWithName(u"Timeline"_qs, newBuid(), main));
        // A null buid finds nothing, although the table has a record.
        QVERIFY(!ManagedObjectExtended::getItemWithName(u"Timeline"_qs, QString(), main));
    }

    void autosaveWritesTwoSecondsAfterTheLastChange()
    {
        CoreDataController controller(m_dir->filePath(u"Vorlo"_qs), &VorloModel::create);
        ManagedObjectContext *main = controller.mainQueueContext();
        main->insertNewObject(u"Client"_qs)->setValue(u"buid"_qs, newBuid());
        // The two steps pin the delay between 1.5 and 2.5 seconds after the change: still unsaved
        // at the first, saved at the second.
        m_env->advance(1.5);
        QVERIFY(main->hasChanges());
        m_env->advance(1.0);
        QVERIFY(!main->hasChanges());
    }

    void failedAutosaveIsTriedAgainByItself()
    {
        const QString folder = m_dir->filePath(u"Vorlo"_qs);
        CoreDataController controller(folder, &VorloModel::create);
        ManagedObjectContext *main = controller.mainQueueContext();
        main->insertNewObject(u"Client"_qs)->setValue(u"buid"_qs, newBuid());
        // A first autosave without the lock shows that the timer works, so the failure below is
        // due to the lock.
        m_env->advance(2.5);
        QVERIFY(!main->hasChanges());

        SqliteDatabase other;
        QVERIFY(other.open(folder + u"/Vorlo.storedata"_qs, OpenMode::ReadWrite));
        QVERIFY(other.exec(u"BEGIN IMMEDIATE"_qs));
        main->insertNewObject(u"Client"_qs)->setValue(u"buid"_qs, newBuid());
        // Long enough for the autosave to come due and fail once, which is presented although
        // nobody called save.
        m_env->advance(2.5);
        QVERIFY(main->hasChanges());
        QCOMPARE(m_presenter->errors.size(), 1);
        QCOMPARE(m_presenter->errors.first().description, u"The store is in use by another program"_qs);

        // The lock goes; nothing else changes, and the changes are saved all the same.
        QVERIFY(other.exec(u"ROLLBACK"_qs));
        other.close();
        // No object has changed since the failure, so only a retry the context planned for itself
        // can save here.
        m_env->advance(ManagedObjectContext::AutosaveRetrySeconds);
        QVERIFY(!main->hasChanges());
        // Still the one error from the locked attempt; the retry that worked adds none.
        QCOMPARE(m_presenter->errors.size(), 1);
    }

    // The integrity check waits for a worker only when the last run ended cleanly and the file is
    // as that run left it; either way a damaged file is never written to and is presented.
    void theIntegrityCheckOfADamagedStore_data()
    {
        QTest::addColumn<bool>("cleanEnd");
        QTest::addColumn<bool>("touchedSince");
        QTest::addColumn<bool>("checkedLater");
        QTest::newRow("clean end, file as left: checked on a worker") << true << false << true;
        QTest::newRow("the last run did not end") << false << false << false;
        QTest::newRow("the file changed since") << true << true << false;
    }

    void theIntegrityCheckOfADamagedStore()
    {
        QFETCH(bool, cleanEnd);
        QFETCH(bool, touchedSince);
        QFETCH(bool, checkedLater);
        const QString folder = m_dir->filePath(u"Vorlo"_qs);
        const QString path = folder + u"/Vorlo.storedata"_qs;
        saveStoreOfSeveralPages(folder);
        // A QVERIFY that fails in a helper returns from the helper alone, so the caller has to ask
        // and stop by itself.
        if (QTest::currentTestFailed())
            return;
        // Closing the controller in the helper recorded the file's state under this key. Without
        // that record the row checked on a worker would have nothing to compare the file with.
        QVERIFY(UserDefaults::standardUserDefaults()->objectForKey(CoreDataController::CleanCloseSizeKey).isValid());

        damageAnIndexPage(path, touchedSince);
        if (QTest::currentTestFailed())
            return;
        const QByteArray damaged = fileHash(path);

        CoreDataController controller(folder, &VorloModel::create);
        // Must come before the first request for a context, since that request opens the store and
        // decides whether the check runs first or later.
        controller.setLastRunEndedCleanly(cleanEnd);
        ManagedObjectContext *context = controller.mainQueueContext();
        if (checkedLater) {
            QVERIFY(context);
            // Set up before the wait, during which the worker's answer is handled and the signal
            // sent.
            QSignalSpy failed(&controller, &CoreDataController::integrityCheckFailed);
            QVERIFY(controller.waitForIntegrityCheck());
            QCOMPARE(failed.size(), 1);
            QCOMPARE(m_presenter->errors.size(), 1);
            QCOMPARE(m_presenter->errors.at(0).code, StoreError::Damaged);
            context->insertNewObject(u"Timeline"_qs)->setValue(u"buid"_qs, newBuid());
            // The context was handed out before the damage was known, so from the answer on its
            // saves must be refused to keep the file unwritten.
            QVERIFY(!context->save());
            // The next launch checks before it opens.
            QVERIFY(
                !UserDefaults::standardUserDefaults()->objectForKey(CoreDataController::CleanCloseSizeKey).isValid());
        } else {
            QVERIFY(!context);
            QVERIFY(!m_presenter->errors.isEmpty());
            // Nothing is left for a worker, as the check ran at opening and no context was given.
            QVERIFY(!controller.waitForIntegrityCheck());
        }
        QCOMPARE(fileHash(path), damaged);
    }

    // Once found damaged, a file is checked before it opens at every later launch, however the
    // launch that found it ended: a quit before the worker's check answered, or a check at open
    // after a run that did not end. It is presented each time and never written.
    void aDamagedStoreIsPresentedAtEveryLaunch_data()
    {
        QTest::addColumn<bool>("truncate");
        QTest::addColumn<bool>("firstLaunchAfterACleanEnd");
        QTest::newRow("a page overwritten, quit before the check answered") << false << true;
        QTest::newRow("a page overwritten, found at open after an unclean end") << false << false;
        QTest::newRow("the file cut short") << true << true;
    }

    void aDamagedStoreIsPresentedAtEveryLaunch()
    {
        QFETCH(bool, truncate);
        QFETCH(bool, firstLaunchAfterACleanEnd);
        const QString folder = m_dir->filePath(u"Vorlo"_qs);
        const QString path = folder + u"/Vorlo.storedata"_qs;
        saveStoreOfSeveralPages(folder);
        if (QTest::currentTestFailed())
            return;
        // Half a file no longer has the size recorded at the clean close, so this damage is met at
        // opening even after a clean end.
        if (truncate)
            QVERIFY(QFile::resize(path, QFileInfo(path).size() / 2));
        else
            damageAnIndexPage(path, false);
        if (QTest::currentTestFailed())
            return;
        const QByteArray damaged = fileHash(path);
        {
            CoreDataController controller(folder, &VorloModel::create);
            controller.setLastRunEndedCleanly(firstLaunchAfterACleanEnd);
            controller.mainQueueContext();
            // Gone before a deferred check's answer was handled.
        }
        for (int launch = 0; launch < 2; ++launch) {
            m_presenter->errors.clear();
            CoreDataController controller(folder, &VorloModel::create);
            // A clean end and an unchanged file would by themselves let the check wait for a
            // worker. That both launches still refuse at once shows that the first launch left the
            // file marked for checking.
            controller.setLastRunEndedCleanly(true);
            QVERIFY(!controller.mainQueueContext());
            QVERIFY(!m_presenter->errors.isEmpty());
            QCOMPARE(m_presenter->errors.at(0).code, StoreError::Damaged);
        }
        QCOMPARE(fileHash(path), damaged);
    }

    // The month sums are compared with every work-time after a run that did not end; after a
    // clean end the triggers kept them, and the start reads none of the work-times to check,
    // unless the months are cut otherwise now (another zone) and the sums are made again. A sum
    // changed behind the triggers' back, the file's size and time kept, shows which it did.
    void theKeptSumsAreComparedWithTheWorkTimesAfterAnUncleanEnd_data()
    {
        QTest::addColumn<bool>("cleanEnd");
        // The zone for the second launch; the first one always runs in Europe/Berlin, so that
        // value means the months are cut as before.
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<bool>("readAgain");
        QTest::newRow("clean end: taken as kept") << true << QByteArray("Europe/Berlin") << false;
        QTest::newRow("clean end, another zone: made again") << true << QByteArray("Asia/Kolkata") << true;
        QTest::newRow("the last run did not end: compared and made again")
            << false << QByteArray("Europe/Berlin") << true;
    }

    void theKeptSumsAreComparedWithTheWorkTimesAfterAnUncleanEnd()
    {
        QFETCH(bool, cleanEnd);
        QFETCH(QByteArray, zone);
        QFETCH(bool, readAgain);
        const QString folder = m_dir->filePath(u"Vorlo"_qs);
        const QString path = folder + u"/Vorlo.storedata"_qs;
        QString sumsTable;
        {
            const PinnedLocale berlin("en_US.UTF-8", "Europe/Berlin");
            CoreDataController controller(folder, &VorloModel::create);
            ManagedObjectContext *context = controller.mainQueueContext();
            QVERIFY(context);
            for (int i = 0; i < 50; ++i) {
                auto *record = context->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
                // Spreads 50 records over the twelve months of 2025. Days stop at 28 so that every
                // month has them: i = 13 gives 14 February, i = 27 gives 28 April.
                record->setCStartDate(QDateTime(QDate(2025, 1 + i % 12, 1 + i % 28), QTime(9, 0), Qt::UTC));
                record->setCDuration(float(600 + i));
                record->setCState(TimeRecordMO::WorkTimeState::Stopped);
            }
            QVERIFY(context->save());
            SumSummary *summary = controller.persistentStoreCoordinator()->sumSummary();
            QVERIFY(summary);
            // The name is kept for the plain SQL below, which runs when this controller is gone.
            sumsTable = summary->sumsTable();
            // The sums are brought up to date and found valid before the close, so the second
            // launch starts from finished sums.
            m_env->advance(60);
            summary->waitForRefresh();
            QCOMPARE(summary->state(controller.persistentStoreCoordinator()->database()), SumSummary::State::Valid);
        }
        {
            // Read once the controller has closed the file and before the sums are altered, so
            // they match what the clean close recorded.
            const QDateTime modified = QFileInfo(path).lastModified();
            const qint64 size = QFileInfo(path).size();
            {
                // The connection has its own block because closing it may still write to the file.
                // The old time is put back after that, or the write would renew it.
                SqliteDatabase db;
                QVERIFY(db.open(path, OpenMode::ReadWrite));
                // Adds 1 to n in one row, so the n of all rows add up to 51 for 50 records. The
                // later sum then tells whether the altered row was kept or made again.
                QVERIFY(db.exec(u"UPDATE "_qs + sumsTable + u" SET n = n + 1 WHERE rowid = (SELECT min(rowid) FROM "_qs
                    + sumsTable + u")"_qs));
            }
            QCOMPARE(QFileInfo(path).size(), size);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }

        // Pinned before the controller exists, as the zone decides where its months begin and end.
        const PinnedLocale here("en_US.UTF-8", zone);
        CoreDataController controller(folder, &VorloModel::create);
        controller.setLastRunEndedCleanly(cleanEnd);
        QVERIFY(controller.mainQueueContext());
        // Qt Test fails the function if an announced message does not come, so this also proves
        // that the comparison ran. It is announced before the wait and the refresh that may bring
        // it.
        if (!cleanEnd)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"differs from its rows"_qs));
        QVERIFY(!controller.waitForIntegrityCheck());
        m_env->advance(60);
        PersistentStoreCoordinator *store = controller.persistentStoreCoordinator();
        store->sumSummary()->waitForRefresh();
        QCOMPARE(store->sumSummary()->state(store->database()), SumSummary::State::Valid);
        QVERIFY(!store->sumSummary()->needsRefresh(store->database(), Clock::now()));
        QCOMPARE(store->database().scalar(u"SELECT count(*) FROM TimeRecord"_qs)->toLongLong(), 50);
        // 50 means the sums were made again from the records, 51 that the altered row was taken as
        // it stood. The count of records is 50 either way.
        QCOMPARE(store->database().scalar(u"SELECT sum(n) FROM "_qs + sumsTable)->toLongLong(), readAgain ? 50 : 51);
        QVERIFY(m_presenter->errors.isEmpty());
    }

private:
    // A store large enough that damage to one index page leaves it a valid file.
    void saveStoreOfSeveralPages(const QString &folder)
    {
        // The controller closes at the end of this helper, which also leaves the record of a clean
        // close that the damage tests start from.
        CoreDataController controller(folder, &VorloModel::create);
        ManagedObjectContext *context = controller.mainQueueContext();
        QVERIFY(context);
        // Random buids fill the index as well as the table, so the index has pages of its own to
        // damage.
        for (int i = 0; i < 400; ++i)
            context->insertNewObject(u"Timeline"_qs)->setValue(u"buid"_qs, newBuid());
        QVERIFY(context->save());
    }

    // Overwrites one page of an index, keeping the file's size and (unless touched) its time.
    static void damageAnIndexPage(const QString &path, bool touchedSince)
    {
        int page = 0;
        int pageSize = 0;
        {
            // The page number and size are read through SQLite and the connection is closed before
            // the raw write, so no open connection sees the file change under it.
            SqliteDatabase db;
            QVERIFY(db.open(path, OpenMode::ReadOnly));
            page = int(
                db.scalar(u"SELECT rootpage FROM sqlite_master WHERE name = 'Timeline_buid_index'"_qs)->toLongLong());
            pageSize = int(db.scalar(u"PRAGMA page_size"_qs)->toLongLong());
        }
        // Page 1 holds the file's header. Overwriting it would make the file no database at all,
        // and a failed lookup would give 0.
        QVERIFY(page > 1);
        const QDateTime modified = QFileInfo(path).lastModified();
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // SQLite counts pages from 1, so page 5 of 4096 bytes starts at offset 16384. Exactly
            // one page is written, which keeps the size.
            QVERIFY(file.seek(qint64(page - 1) * pageSize));
            file.write(QByteArray(pageSize, char(0x5a)));
            // Flushed before the time is set, because buffered bytes written afterwards would
            // renew it.
            QVERIFY(file.flush());
            // A time 60 seconds earlier counts as touched too: what matters is that it differs
            // from the one recorded, not that it is newer.
            QVERIFY(
                file.setFileTime(touchedSince ? modified.addSecs(-60) : modified, QFileDevice::FileModificationTime));
        }
    }

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Not owned: it points into the shared presenter and is set anew by init before each test.
    RecordingErrorPresenter *m_presenter = nullptr;
};

// Runs the tests with a core application and no GUI, so no display is needed. The moc include
// after it is needed because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(CoreDataControllerTest)
#include "CoreDataControllerTest.moc"
