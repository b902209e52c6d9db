/*
 * Runs the record sync end to end against real files: stores in a temporary folder export to and
 * import from one container folder, and the tests compare the files, the records and the signals
 * that result. A Device plays one computer; a test fills its store, starts or restarts its sync,
 * then changes a record or a file behind its back. Time comes from a manual clock in the test
 * environment, while file times and folder notices come from the system. Nothing moves unless
 * waitFor or settle turns the event loop and advances that clock, so a test must settle before it
 * looks at results. Objects fetched before a restart belong to the closed store and have to be
 * looked up again by buid.
 */
#include "store/CloudController.h"
#include "model/AdditionContextMO.h"
#include "model/ClientMO.h"
#include "model/ModelKeys.h"
#include "model/ModelObject.h"
#include "model/RecordDictionary.h"
#include "model/ReportMO.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "model/VorloModel.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/FileCoordinator.h"
#include "platform/PropertyList.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/EntityDescription.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "store/CoreDataController.h"
#include "store/ManagedObjectExtended.h"
#include "store/SyncLedger.h"
#include "support/FolderEventFlood.h"
#include "support/RecordingErrorPresenter.h"
#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace K = ModelKeys;

namespace {

// One computer: a store in its own folder, its own settings, and a record sync over the
// container all computers share, observing the store's main context.
class Device {
public:
    // Opens the store but no sync, so a test can insert and save records before any sync has seen
    // them. With the switch off, startSync still builds a controller with the same services.
    Device(const QString &folder, const QString &container, SyncPackageFiles::Limits limits = {},
        CloudController::Switch sync = CloudController::Switch::On)
        : m_folder(folder)
        , m_container(container)
        , m_limits(limits)
        , m_switch(sync)
    {
        openStore();
    }
    // The sync goes before the store because startSync gave it a plain pointer to the store, which
    // it does not own.
    ~Device()
    {
        cloud.reset();
        store.reset();
    }

    ManagedObjectContext *context() const { return store->mainQueueContext(); }

    // Builds a new controller over the store that is already open. The settings object is the same
    // one as before, so the date of the last pass carries over from one controller to the next.
    void startSync()
    {
        CloudController::Services services;
        services.store = store.get();
        services.defaults = &defaults;
        services.applicationFilesDirectory = m_folder;
        // The lambda holds its own copy of the container path, so the lookup does not depend on
        // this Device's members.
        services.containerLookup = [container = m_container] { return container; };
        services.coding = { &RecordDictionary::dictForEntity, &RecordDictionary::updateWithDict,
            &RecordDictionary::iCloudAttributeNames };
        services.limits = m_limits;
        cloud = std::make_unique<CloudController>(m_switch, std::move(services));
        // Import results show up in this main context, which is why tests can look for them with
        // find.
        cloud->setObservedContext(context());
    }
    void stopSync() { cloud.reset(); }
    // Ends the program (its sync first) and starts it again over the same store.
    void restart()
    {
        // The order matters: the sync lets go of the store, the store closes, and only then is the
        // same folder opened again. Tests that expect saved records to be exported without a
        // hand-over go through here after the save. With startSync alone on the still open store,
        // deletionPass shows that such a record has no file until it is handed over.
        cloud.reset();
        store.reset();
        openStore();
        startSync();
    }

    template <typename T> T *insert(const QString &entity) { return context()->insertNewObject<T>(entity); }
    // Looks in the main context and gives null when the store has no such record, which the import
    // tests use to show that nothing was made. A soft-deleted record is still found.
    ManagedObject *find(const QString &entity, const QString &buid) const
    {
        return ManagedObjectExtended::getItemWithName(entity, buid, context());
    }
    bool save() { return context()->save().hasValue(); }

    // Kept in the Device and not in the store, so it outlives a restart; tests write the last pass
    // date here to steer what the next start reads.
    UserDefaults defaults;
    std::unique_ptr<CoreDataController> store;
    std::unique_ptr<CloudController> cloud;

private:
    void openStore()
    {
        store = std::make_unique<CoreDataController>(m_folder, &VorloModel::create);
        store->mainQueueContext();
    }

    QString m_folder;
    QString m_container;
    SyncPackageFiles::Limits m_limits;
    CloudController::Switch m_switch;
};

// Gives the dictionary as a reader of the file would see it. A value may change its type on the
// way through XML, so expected values take the same trip before they are compared with stored
// ones.
QVariantMap throughCodec(const QVariantMap &dict)
{
    return PropertyList::fromData(PropertyList::toXml(dict).value()).value().toMap();
}

// The name is the buid, a dot and the entity name in lower case, so a time record with buid X
// gives "X.timerecord". It names the top of the package only; a file in a subfolder needs its
// folder put in front.
QString fileNameOf(const ManagedObject *record)
{
    return record->value(K::buid).toString() + u'.' + record->entity()->name().toLower();
}

} // namespace

class CloudControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and before each data row, so rows share no files, settings or
    // clock.
    void init()
    {
        // Before every file the tests write, so that each counts as changed since a last pass.
        m_env = std::make_unique<TestEnvironment>(QDateTime(QDate(2001, 1, 1), QTime(9, 0), Qt::UTC));
        auto presenter = std::make_unique<RecordingErrorPresenter>();
        ErrorPresenter::setShared(std::move(presenter));
        m_dir = std::make_unique<QTemporaryDir>();
        // Only the container is made here, not the package folder inside it. A test that wants to
        // join an existing package makes that folder itself; otherwise the sync meets an empty
        // container.
        QVERIFY(QDir().mkpath(container()));
    }
    // Goes from user to used: the shared sync before the shared store, both before the folder
    // their files are in, and the environment with its clock last.
    void cleanup()
    {
        CloudController::releaseSharedCloudController();
        CoreDataController::setSharedCoreDataController(nullptr);
        m_dir.reset();
        ErrorPresenter::setShared(nullptr);
        m_env.reset();
    }

    // The program's own record sync, and one given a container and a context with the switch
    // off: a hand-over saves the record's context, and nothing is written under the container.
    void switchedOffOnlySaves()
    {
        // The shared store is put in place before the shared sync is first asked for.
        CoreDataController::setSharedCoreDataController(
            std::make_unique<CoreDataController>(folder(u"Shared"), &VorloModel::create));
        CoreDataController *shared = CoreDataController::sharedCoreDataController();
        CloudController *program = CloudController::sharedCloudController();
        QVERIFY(!program->syncEnabeled());
        Device device(folder(u"A"), container(), {}, CloudController::Switch::Off);
        device.startSync();

        // The records are made in private contexts, so finding one later through the main context
        // shows that it reached the store.
        ManagedObjectContext *sharedPrivate = shared->privateQueueContext();
        auto *timeline = sharedPrivate->insertNewObject<TimelineMO>(TimelineMO::EntityName);
        timeline->setTitle(u"Writing"_qs);
        // One record is handed over through the static helper, which is given nothing but the
        // record, and the other directly to a device's sync; both routes have to end in a save.
        ManagedObjectExtended::sync(timeline);
        ManagedObjectContext *devicePrivate = device.store->privateQueueContext();
        auto *other = devicePrivate->insertNewObject<TimelineMO>(TimelineMO::EntityName);
        device.cloud->matchUpdatePagageForEntity(other);

        QVERIFY(settle({ program, device.cloud.get() }));
        QVERIFY(!sharedPrivate->hasChanges());
        QVERIFY(!devicePrivate->hasChanges());
        QVERIFY(ManagedObjectExtended::getItemWithName(
            TimelineMO::EntityName, timeline->buid(), shared->mainQueueContext()));
        QVERIFY(program->ubiquityContainer().isEmpty());
        QVERIFY(device.cloud->packageURL().isEmpty());
        QCOMPARE(device.cloud->pendingCount(), 0);
        // Hidden and system entries count as well, so a lock file or a temporary file left in the
        // container would fail the test.
        QVERIFY(QDir(container()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        QVERIFY(!QFileInfo::exists(folder(u"A") + u'/' + SyncLedger::LedgerFileName));
    }

    // A store that existed before the sync found an empty container: the package is made and
    // every live record of the four entities is written, as an XML property list of its
    // dictionary, for the user alone.
    void firstSetUpWritesTheStore()
    {
        Device device(folder(u"A"), container());
        auto *timeline = device.insert<TimelineMO>(TimelineMO::EntityName);
        timeline->setTitle(u"Writing"_qs);
        auto *record = device.insert<TimeRecordMO>(TimeRecordMO::EntityName);
        record->setBuid(ModelObject::newBuid());
        record->setCStartDate(Clock::now());
        record->setCDuration(5400);
        record->setCState(TimeRecordMO::WorkTimeState::Stopped);
        record->setTimeline(timeline);
        record->setNote(u"Chapter one"_qs);
        auto *context = device.insert<AdditionContextMO>(AdditionContextMO::EntityName);
        record->addAdditionsObject(context);
        auto *report = device.insert<ReportMO>(ReportMO::EntityName);
        // The client is saved and linked to the timeline but is not one of the synced entities. It
        // and the soft-deleted timeline below are left out of the expected files.
        auto *client = device.insert<ClientMO>(ClientMO::EntityName);
        timeline->setClient(client);
        auto *removed = device.insert<TimelineMO>(TimelineMO::EntityName);
        removed->setDefunct(true);
        QVERIFY(device.save());
        // The expected dictionaries are taken before the restart, because these objects go away
        // with the store.
        QMap<QString, QVariantMap> expected;
        for (ManagedObject *object : std::initializer_list<ManagedObject *> { timeline, record, context, report })
            expected.insert(fileNameOf(object), throughCodec(RecordDictionary::dictForEntity(object)));

        device.restart();
        QVERIFY(settle({ device.cloud.get() }));

        QCOMPARE(device.cloud->packageURL(), QUrl::fromLocalFile(package()));
        // True here because the sync had to make the package itself;
        // importPassReadsOtherComputersFiles checks the opposite for a package that was already
        // there.
        QVERIFY(device.cloud->initialRequest());
        QStringList names = packageFiles();
        // Sorted again by plain string comparison, the order in which the map yields its keys; the
        // directory listing may order names differently. Comparing the whole list also proves that
        // there is no fifth file.
        names.sort();
        QCOMPARE(names, QStringList(expected.keys()));
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            QFile file(package() + u'/' + it.key());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            QVERIFY(bytes.startsWith("<?xml"));
            QCOMPARE(PropertyList::fromData(bytes).value().toMap(), it.value());
            // Qt reports the rights of the current user beside those of the owner, so a file with
            // mode 0600 shows four flags and none for group or others.
            QCOMPARE(file.permissions(),
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        }
    }

    // Records without a buid (a store of an old version, a damaged row) get no file, however
    // many there are: the full export pages past them and finishes.
    void recordsWithoutABuidGetNoFile()
    {
        Device device(folder(u"A"), container());
        // Two more than a batch holds, so at least one full batch can yield no file at all. An
        // export that took a batch without output as its end, or asked for the same records again,
        // would miss the last report or not finish.
        for (int i = 0; i < CloudController::BatchSize + 2; ++i)
            device.insert<ReportMO>(ReportMO::EntityName)->setValue(K::buid, QVariant());
        // The one report that keeps the buid it got on insertion, and so the only file expected.
        const QString buid = device.insert<ReportMO>(ReportMO::EntityName)->value(K::buid).toString();
        QVERIFY(device.save());

        device.restart();
        // The spy can be attached after the restart because the signal arrives only once settle
        // turns the event loop.
        QSignalSpy finished(device.cloud.get(), &CloudController::fullExportFinished);
        QVERIFY(settle({ device.cloud.get() }));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(packageFiles(), QStringList { buid + u".report"_qs });
    }

    // A burst of hand-overs is written once, a second after the last.
    void exportsOnceAfterABurst()
    {
        Device device(folder(u"A"), container());
        const QString buid = device.insert<TimelineMO>(TimelineMO::EntityName)->buid();
        QVERIFY(device.save());
        device.restart();
        QVERIFY(settle({ device.cloud.get() }));
        // Fetched again, since the timeline inserted above belonged to the store that the restart
        // closed.
        auto *timeline = qobject_cast<TimelineMO *>(device.find(TimelineMO::EntityName, buid));
        QSignalSpy written(device.cloud.get(), &CloudController::recordFilesWritten);

        // The hand-overs fall at 0, 0.6 and 1.2 seconds and the loop ends at 1.8. A delay counted
        // from the first hand-over would have run out at 1.0; counted from the last it ends at
        // 2.2, so nothing may be written yet.
        for (const QString &title : { u"One"_qs, u"Two"_qs, u"Three"_qs }) {
            timeline->setTitle(title);
            device.cloud->matchUpdatePagageForEntity(timeline);
            m_env->advance(0.6);
        }
        QCOMPARE(written.count(), 0);
        // Brings the clock to 2.3 seconds, just past the end of the delay after the third
        // hand-over.
        m_env->advance(0.5);
        QVERIFY(waitFor([&] { return written.count() == 1; }));
        QVERIFY(settle({ device.cloud.get() }));
        // Counted again after settling, so that a second write coming late would show.
        QCOMPARE(written.count(), 1);
        QCOMPARE(written.at(0).at(0).toStringList(), QStringList { fileNameOf(timeline) });
        QCOMPARE(storedDict(fileNameOf(timeline)).value(K::title).toString(), u"Three"_qs);
    }

    // What is written over a record's file: only a change, and never at the cost of the keys
    // another version of the program wrote.
    void writeRules_data()
    {
        // The first two columns say what is done to the file while the sync is stopped, the next
        // two what is changed in the record before the hand-over. An empty key means a hand-over
        // with no change, and an invalid value clears the attribute.
        QTest::addColumn<QVariantMap>("storedExtra");
        QTest::addColumn<bool>("fileRemoved");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("written");
        // Keys the tests use as ones this program does not know, one with text and one with a
        // number, so that both kinds have to survive a rewrite.
        const QVariantMap future { { u"shareWith"_qs, u"team"_qs }, { u"rounding"_qs, 15 } };
        QTest::newRow("unchanged") << QVariantMap() << false << QString() << QVariant() << false;
        QTest::newRow("changed") << QVariantMap() << false << K::title << QVariant(u"Editing"_qs) << true;
        QTest::newRow("unknown keys kept on a change")
            << future << false << K::title << QVariant(u"Editing"_qs) << true;
        QTest::newRow("unknown keys alone") << future << false << QString() << QVariant() << false;
        QTest::newRow("cleared value") << QVariantMap() << false << K::notes << QVariant() << true;
        QTest::newRow("removed, with a file") << QVariantMap() << false << K::defunct << QVariant(true) << true;
        QTest::newRow("removed, without a file") << QVariantMap() << true << K::defunct << QVariant(true) << false;
    }
    // Goes in three stages: the first export makes the file, the file is altered while no sync
    // runs, and a new sync reads it before one hand-over is judged by its signal and by the file.
    void writeRules()
    {
        QFETCH(QVariantMap, storedExtra);
        QFETCH(bool, fileRemoved);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(bool, written);
        Device device(folder(u"A"), container());
        auto *timeline = device.insert<TimelineMO>(TimelineMO::EntityName);
        timeline->setTitle(u"Writing"_qs);
        timeline->setNotes(u"Mornings"_qs);
        QVERIFY(device.save());
        const QString name = fileNameOf(timeline);
        const QString buid = timeline->buid();
        // This first run writes the timeline's file, which the stages below then extend or remove.
        device.restart();
        QVERIFY(settle({ device.cloud.get() }));
        // What another version of the program left in the file, read in by the next start.
        device.stopSync();
        const QString path = package() + u'/' + name;
        if (fileRemoved) {
            QVERIFY(QFile::remove(path));
        } else if (!storedExtra.isEmpty()) {
            QVariantMap stored = storedDict(name);
            stored.insert(storedExtra);
            writeRecord(name, stored);
        }
        device.startSync();
        QVERIFY(settle({ device.cloud.get() }));
        // Taken after the new sync has settled, so the comparison covers the hand-over alone and
        // not what the start may have done.
        const QByteArray before = fileRemoved ? QByteArray() : contents(name);

        ManagedObject *record = device.find(TimelineMO::EntityName, buid);
        // Looked up after the import pass, so the change is made on top of whatever the pass
        // brought in.
        if (!key.isEmpty())
            record->setValue(key, value);
        QSignalSpy writes(device.cloud.get(), &CloudController::recordFilesWritten);
        device.cloud->matchUpdatePagageForEntity(record);
        QVERIFY(settle({ device.cloud.get() }));

        QCOMPARE(writes.count(), written ? 1 : 0);
        if (fileRemoved) {
            QVERIFY(!QFileInfo::exists(path));
            return;
        }
        if (!written) {
            // Compared byte for byte, which is stricter than comparing dictionaries: even a
            // rewrite with equal content but other bytes would fail.
            QCOMPARE(contents(name), before);
            return;
        }
        const QVariantMap stored = storedDict(name);
        QCOMPARE(stored.value(key), throughCodec({ { key, value } }).value(key));
        // A cleared value has to leave the file as a missing key. For the notes row the value is
        // invalid, so the key must be absent; the comparison above could not tell that from a key
        // with an empty value.
        QCOMPARE(stored.contains(key), value.isValid());
        // The extra keys must still be there with their values. They are compared after the codec,
        // so the number 15 has the type a reader gets.
        for (auto it = storedExtra.cbegin(); it != storedExtra.cend(); ++it)
            QCOMPARE(stored.value(it.key()), throughCodec(storedExtra).value(it.key()));
    }

    // Files that another computer wrote into the package come in at the next set-up: new
    // records with their references, and nothing for a record that was removed there.
    void importPassReadsOtherComputersFiles()
    {
        // The package exists before the sync starts, so this device joins one and does not make
        // it.
        QDir().mkpath(package());
        const QString timeline = ModelObject::newBuid();
        const QString work = ModelObject::newBuid();
        const QString removed = ModelObject::newBuid();
        writeRecord(timeline + u".timeline"_qs,
            { { K::buid, timeline }, { K::defunct, false }, { K::title, u"Elsewhere"_qs } });
        // A reference is stored as a dictionary from the target's buid to its entity name. The
        // time record must end up linked to the timeline made from the other file, so the outcome
        // may not depend on which file is read first.
        writeRecord(work + u".timerecord"_qs,
            { { K::buid, work }, { K::defunct, false }, { K::title, u"Call"_qs }, { K::cDuration, 1800.0 },
                { K::cStartDate, QDateTime(QDate(2000, 12, 31), QTime(14, 0), Qt::UTC) },
                { K::timeline, QVariantMap { { timeline, u"Timeline"_qs } } }, { K::additions, QVariantMap() } });
        // This store has never had the record, so the removal must leave no trace: not even a
        // soft-deleted record is made, as the find below checks.
        writeRecord(
            removed + u".timeline"_qs, { { K::buid, removed }, { K::defunct, true }, { K::title, u"Gone"_qs } });
        // A file one folder down has to be found by the pass as well.
        QDir().mkpath(package() + u"/Archive"_qs);
        const QString archived = ModelObject::newBuid();
        writeRecord(u"Archive/"_qs + archived + u".report"_qs, { { K::buid, archived }, { K::title, u"Year"_qs } });

        Device device(folder(u"A"), container());
        device.startSync();
        QVERIFY(settle({ device.cloud.get() }));

        QVERIFY(!device.cloud->initialRequest());
        auto *madeTimeline = qobject_cast<TimelineMO *>(device.find(TimelineMO::EntityName, timeline));
        QVERIFY(madeTimeline);
        QCOMPARE(madeTimeline->title(), u"Elsewhere"_qs);
        auto *madeWork = qobject_cast<TimeRecordMO *>(device.find(TimeRecordMO::EntityName, work));
        QVERIFY(madeWork);
        // The pointers can be compared because both objects come from the same context.
        QCOMPARE(madeWork->timeline(), madeTimeline);
        QCOMPARE(madeWork->title(), u"Call"_qs);
        QVERIFY(!device.find(TimelineMO::EntityName, removed));
        QVERIFY(device.find(ReportMO::EntityName, archived));
        // Saved, and the pass remembered: a later pass reads what changed after it began.
        QVERIFY(!device.context()->hasChanges());
        const QDateTime lastValidation = device.defaults.dateForKey(CloudController::LastValidationKey);
        // The stored date lies before the current one because settling moves the manual clock on
        // while the pass runs.
        QVERIFY(lastValidation.isValid() && lastValidation < Clock::now());
    }

    // The deletion pass soft-deletes a record only when its file was in the package and went;
    // a record that was never exported stays, and a listing cut short deletes nothing.
    void deletionPass_data()
    {
        // With three files from the other computer, a limit of two entries cuts the listing short,
        // while four million leaves it whole.
        QTest::addColumn<bool>("exported");
        QTest::addColumn<int>("maximumEntries");
        QTest::addColumn<bool>("defunct");
        QTest::newRow("exported, then its file went") << true << 4'000'000 << true;
        QTest::newRow("never exported") << false << 4'000'000 << false;
        QTest::newRow("listing cut short") << true << 2 << false;
    }
    void deletionPass()
    {
        QFETCH(bool, exported);
        QFETCH(int, maximumEntries);
        QFETCH(bool, defunct);
        // A package that another computer made and filled.
        QDir().mkpath(package());
        // These files keep the package from being empty once the device's own file is gone, so the
        // pass has a real listing to judge by.
        for (int i = 0; i < 3; ++i) {
            const QString buid = ModelObject::newBuid();
            writeRecord(buid + u".timeline"_qs, { { K::buid, buid }, { K::title, u"Elsewhere"_qs } });
        }
        // The limit holds for both starts of the device, not only for the pass that looks for
        // missing files.
        SyncPackageFiles::Limits limits;
        limits.maximumEntries = maximumEntries;
        Device device(folder(u"A"), container(), limits);
        auto *timeline = device.insert<TimelineMO>(TimelineMO::EntityName);
        QVERIFY(device.save());
        const QString buid = timeline->buid();
        // The store stays open and is not restarted, so the saved record gets no file by itself.
        // That keeps the "never exported" row honest, and the else branch below checks it.
        device.startSync();
        QVERIFY(settle({ device.cloud.get() }));
        if (exported) {
            // The hand-over writes the file and lets the sync remember it, which is what makes its
            // later absence mean a removal.
            device.cloud->matchUpdatePagageForEntity(device.find(TimelineMO::EntityName, buid));
            QVERIFY(settle({ device.cloud.get() }));
            // No event loop runs between this and the restart, so it is left to the pass of the
            // next start to find the file missing.
            QVERIFY(QFile::remove(package() + u'/' + buid + u".timeline"_qs));
        } else {
            // Another computer had it once: that is no reason to remove it here.
            QVERIFY(!QFileInfo::exists(package() + u'/' + buid + u".timeline"_qs));
        }

        device.restart();
        QVERIFY(settle({ device.cloud.get() }));

        ManagedObject *record = device.find(TimelineMO::EntityName, buid);
        // The record has to exist in every row, since a deletion here sets the defunct flag and
        // does not take the row out of the store.
        QVERIFY(record);
        QCOMPARE(record->value(K::defunct).toBool(), defunct);
    }

    // A file last changed before the last pass is not read again, and still counts as present.
    void filesBeforeTheLastPassAreNotRead()
    {
        Device device(folder(u"A"), container());
        auto *timeline = device.insert<TimelineMO>(TimelineMO::EntityName);
        timeline->setTitle(u"Here"_qs);
        QVERIFY(device.save());
        const QString buid = timeline->buid();
        const QString name = fileNameOf(timeline);
        // Writes the file with the title "Here", which the lines below then change behind the
        // sync's back.
        device.restart();
        QVERIFY(settle({ device.cloud.get() }));
        device.stopSync();
        QVariantMap changed = storedDict(name);
        changed.insert(K::title, u"Elsewhere"_qs);
        writeRecord(name, changed);
        // A pass since the file changed.
        const QDateTime changedAt = QFileInfo(package() + u'/' + name).metadataChangeTime().toUTC();
        // The change time is set by the system and cannot be chosen, so the clock and the stored
        // date are placed around it. With the change at T, the last pass is put at T + 60 seconds
        // and the present at T + 3600, so the file is older than the pass.
        m_env->clock()->setDateTime(changedAt.addSecs(3600));
        device.defaults.setObject(changedAt.addSecs(60), CloudController::LastValidationKey);

        device.restart();
        QVERIFY(settle({ device.cloud.get() }));
        auto *read = qobject_cast<TimelineMO *>(device.find(TimelineMO::EntityName, buid));
        QCOMPARE(read->title(), u"Here"_qs);
        // A file that was passed over unread must still be listed as there; otherwise the deletion
        // pass would take the record for removed.
        QVERIFY(!read->defunct());

        // The same file with the last pass before its change is read.
        device.stopSync();
        // A pass stores its own date under this key, so the date is set again once the sync has
        // stopped. At T - 60 seconds the same untouched file now counts as changed.
        device.defaults.setObject(changedAt.addSecs(-60), CloudController::LastValidationKey);
        device.restart();
        QVERIFY(settle({ device.cloud.get() }));
        QCOMPARE(qobject_cast<TimelineMO *>(device.find(TimelineMO::EntityName, buid))->title(), u"Elsewhere"_qs);
    }

    // A file that a sync tool is still bringing in (a zero-length placeholder, or a temporary
    // copy beside it) is skipped, and read once a notice or a later pass finds it whole.
    void filesNotYetDownloadedWait_data()
    {
        // In a pattern, %1 stands for the full name of the record's file. The second column
        // chooses who finds the finished file: the running sync through a notice, or the pass of a
        // new start.
        QTest::addColumn<QString>("temporary"); // empty: a placeholder at the name itself
        QTest::addColumn<bool>("byPass");
        QTest::newRow("placeholder, notice") << QString() << false;
        QTest::newRow("placeholder, pass") << QString() << true;
        QTest::newRow("syncthing, notice") << u".syncthing.%1.tmp"_qs << false;
        QTest::newRow("syncthing, pass") << u".syncthing.%1.tmp"_qs << true;
        QTest::newRow("syncthing on another system") << u"~syncthing~%1.tmp"_qs << false;
        QTest::newRow("nextcloud") << u".%1.~4f2a"_qs << false;
        QTest::newRow("unison") << u".unison.%1.7c1e.unison.tmp"_qs << false;
        QTest::newRow("rsync") << u".%1.Xy12Zw"_qs << false;
        QTest::newRow("partial") << u"%1.partial"_qs << false;
        QTest::newRow("part") << u"%1.part"_qs << false;
    }
    void filesNotYetDownloadedWait()
    {
        QFETCH(QString, temporary);
        QFETCH(bool, byPass);
        QDir().mkpath(package());
        const QString buid = ModelObject::newBuid();
        const QString name = buid + u".timeline"_qs;
        const QVariantMap whole { { K::buid, buid }, { K::title, u"Arrived"_qs } };
        const QString temporaryPath = temporary.isEmpty() ? QString() : package() + u'/' + temporary.arg(name);
        if (temporary.isEmpty()) {
            // Opening for writing is enough to make a file of zero length; it is closed at the end
            // of this block.
            QFile placeholder(package() + u'/' + name);
            QVERIFY(placeholder.open(QIODevice::WriteOnly));
        } else {
            // An older copy at the name, the new one still being written beside it.
            writeRecord(name, { { K::buid, buid }, { K::title, u"Older"_qs } });
            QFile partial(temporaryPath);
            QVERIFY(partial.open(QIODevice::WriteOnly));
            // Only the first 40 bytes go in, so the temporary file is not a complete property
            // list.
            partial.write(PropertyList::toXml(whole).value().left(40));
        }
        Device device(folder(u"A"), container());
        device.startSync();
        QVERIFY(settle({ device.cloud.get() }));
        // In the rows with a temporary file this also means that the older copy at the name was
        // left unread, although it is whole, as long as the new one is beside it.
        QVERIFY(!device.find(TimelineMO::EntityName, buid));
        // With the sync stopped, the arrival can raise no notice, and only the pass of the next
        // start can find the file.
        if (byPass)
            device.stopSync();

        if (temporary.isEmpty()) {
            QFile filled(package() + u'/' + name);
            // A placeholder is filled in place, without a rename, so the name itself passes
            // through incomplete contents.
            QVERIFY(filled.open(QIODevice::WriteOnly | QIODevice::Truncate));
            filled.write(PropertyList::toXml(whole).value());
        } else {
            QVERIFY(AtomicFile::write(temporaryPath, PropertyList::toXml(whole).value()));
            // The system call is used because it replaces a file that is already at the target;
            // QFile::rename refuses in that case.
            QVERIFY(::rename(QFile::encodeName(temporaryPath).constData(),
                        QFile::encodeName(package() + u'/' + name).constData())
                == 0);
        }
        if (byPass)
            device.startSync();
        else
            QVERIFY(waitFor([&] { return device.find(TimelineMO::EntityName, buid) != nullptr; }));
        QVERIFY(settle({ device.cloud.get() }));
        auto *arrived = qobject_cast<TimelineMO *>(device.find(TimelineMO::EntityName, buid));
        QVERIFY(arrived);
        QCOMPARE(arrived->title(), u"Arrived"_qs);
    }

    // Something at a record's name that cannot be read is skipped and named in the log; the
    // record stays as it was, and the other files are read.
    void damagedFilesAreSkipped_data()
    {
        // Each kind names what is put at the record's name in place of its file. The test branches
        // on this text, so a new row needs a branch of its own.
        QTest::addColumn<QString>("kind");
        QTest::newRow("not a property list") << u"garbage"_qs;
        QTest::newRow("a list, not a dictionary") << u"list"_qs;
        QTest::newRow("too large") << u"large"_qs;
        QTest::newRow("a folder") << u"folder"_qs;
        QTest::newRow("a pipe") << u"pipe"_qs;
        QTest::newRow("a link to a file") << u"link"_qs;
    }
    void damagedFilesAreSkipped()
    {
        QFETCH(QString, kind);
        SyncPackageFiles::Limits limits;
        // Room for the ordinary records here, but not for the "large" row, whose notes alone take
        // 5000 characters.
        limits.maximumFileBytes = 4096;
        Device device(folder(u"A"), container(), limits);
        auto *timeline = device.insert<TimelineMO>(TimelineMO::EntityName);
        timeline->setTitle(u"Here"_qs);
        QVERIFY(device.save());
        const QString buid = timeline->buid();
        const QString name = fileNameOf(timeline);
        device.restart();
        QVERIFY(settle({ device.cloud.get() }));
        device.stopSync();

        const QString path = package() + u'/' + name;
        // The name has to be free first, since making a folder, a pipe or a link fails when
        // something is already there.
        QVERIFY(QFile::remove(path));
        // A valid record with another title. In the "large" and "link" rows this is what would
        // come in if the file were read, so an unchanged title shows that it was refused.
        const QVariantMap good { { K::buid, buid }, { K::title, u"Elsewhere"_qs } };
        if (kind == u"garbage") {
            // The length is given because the first byte is zero; taken as a C string, the array
            // would be empty.
            writeBytes(name, QByteArray("\x00\x01<plist", 8));
        } else if (kind == u"list") {
            writeBytes(name, PropertyList::toXml(QVariantList { 1, 2 }).value());
        } else if (kind == u"large") {
            QVariantMap large = good;
            large.insert(K::notes, QString(5000, u'x'));
            writeBytes(name, PropertyList::toXml(large).value());
        } else if (kind == u"folder") {
            QVERIFY(QDir().mkdir(path));
        } else if (kind == u"pipe") {
            // Nothing writes to this pipe, so a plain blocking open for reading would wait forever
            // and settle would run into its deadline.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == u"link") {
            // The target lies outside the package and is a readable record, so only the link
            // itself can be the reason to skip it.
            const QString elsewhere = m_dir->filePath(u"elsewhere.timeline"_qs);
            QVERIFY(AtomicFile::write(elsewhere, PropertyList::toXml(good).value()));
            QVERIFY(QFile::link(elsewhere, path));
        }
        // A healthy file beside the damaged one, to show that the pass goes on after skipping.
        const QString other = ModelObject::newBuid();
        writeRecord(other + u".timeline"_qs, { { K::buid, other }, { K::title, u"Other"_qs } });

        // Must come before the restart that causes the warning. It also works as a check: the test
        // fails if no warning with this name appears. The name is escaped so that its dot matches
        // only a dot.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(name)));
        device.restart();
        QVERIFY(settle({ device.cloud.get() }));

        auto *kept = qobject_cast<TimelineMO *>(device.find(TimelineMO::EntityName, buid));
        QCOMPARE(kept->title(), u"Here"_qs);
        // Something unreadable at the name still counts as present, so the record is not taken for
        // removed.
        QVERIFY(!kept->defunct());
        QVERIFY(device.find(TimelineMO::EntityName, other));
    }

    // A file that another computer changes while the program runs comes in by its change
    // notice; the program's own writes do not come back as imports.
    void changeNoticesImportOtherWrites()
    {
        Device device(folder(u"A"), container());
        const QString buid = device.insert<TimelineMO>(TimelineMO::EntityName)->buid();
        QVERIFY(device.save());
        device.restart();
        QVERIFY(settle({ device.cloud.get() }));
        QSignalSpy notices(device.cloud.get(), &CloudController::changeNoticeHandled);

        ManagedObject *record = device.find(TimelineMO::EntityName, buid);
        record->setValue(K::title, u"Mine"_qs);
        device.cloud->matchUpdatePagageForEntity(record);
        // The sync's own write raises a folder notice too, and the test waits for that notice to
        // be handled before it judges it.
        QVERIFY(waitFor([&] { return notices.count() > 0; }));
        QVERIFY(settle({ device.cloud.get() }));
        // The first argument lists what a notice brought in; for the program's own write the list
        // has to be empty.
        for (const QList<QVariant> &notice : std::as_const(notices))
            QVERIFY(notice.at(0).toStringList().isEmpty());

        notices.clear();
        QVariantMap changed = storedDict(fileNameOf(record));
        changed.insert(K::title, u"Theirs"_qs);
        writeRecord(fileNameOf(record), changed);
        const QString made = ModelObject::newBuid();
        writeRecord(made + u".additioncontext"_qs, { { K::buid, made }, { K::title, u"Reading"_qs } });
        // Covers both ways in: a new record is made, and the existing object, still held here by
        // pointer, takes the new title without being fetched again.
        QVERIFY(waitFor([&] {
            return device.find(AdditionContextMO::EntityName, made) && record->value(K::title) == u"Theirs"_qs;
        }));
        QVERIFY(settle({ device.cloud.get() }));
        // What a notice brings in is saved at once and not left as an open change in the main
        // context.
        QVERIFY(!device.context()->hasChanges());
    }

    // A record keeps the one file it has in the package: one found in a subfolder (an archive
    // the user keeps) is written back there, and one that a sync tool replaces by unlinking it
    // and making it anew is not taken for removed in the gap.
    void aRecordKeepsItsOneFile_data()
    {
        // An empty subfolder puts the file at the top of the package.
        QTest::addColumn<QString>("subfolder");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("in a subfolder, written back there") << u"Archive/"_qs << false;
        QTest::newRow("unlinked, then made anew") << QString() << true;
    }
    void aRecordKeepsItsOneFile()
    {
        QFETCH(QString, subfolder);
        QFETCH(bool, replaced);
        QDir().mkpath(package() + u'/' + subfolder);
        const QString buid = ModelObject::newBuid();
        // Put together by hand because fileNameOf knows nothing of subfolders.
        const QString name = subfolder + buid + u".timeline"_qs;
        writeRecord(name, { { K::buid, buid }, { K::defunct, false }, { K::title, u"Elsewhere"_qs } });
        Device device(folder(u"A"), container());
        device.startSync();
        QVERIFY(settle({ device.cloud.get() }));
        auto *timeline = qobject_cast<TimelineMO *>(device.find(TimelineMO::EntityName, buid));
        QVERIFY(timeline);
        QSignalSpy notices(device.cloud.get(), &CloudController::changeNoticeHandled);

        if (replaced) {
            // The sync tool unlinks the file after a pass listed it and before the pass reads it.
            QVERIFY(QFile::remove(package() + u'/' + name));
            const int entity = SyncPackage::FileName::parse(name)->entity;
            // The gap between listing and reading is too short to hit by timing, so the outcome a
            // pass would report for it is handed in directly. The entity index comes from parsing
            // the file name.
            device.cloud->matchUpdateRecordsNamed(
                TimelineMO::EntityName, { { buid, entity, SyncPackageFiles::Outcome::Vanished, {} } });
            // Checked before any event is handled, so this judges the call above alone.
            QVERIFY(!timeline->defunct());
            writeRecord(name, { { K::buid, buid }, { K::defunct, false }, { K::title, u"Anew"_qs } });
            QVERIFY(waitFor([&] { return timeline->title() == u"Anew"_qs; }));
            QVERIFY(settle({ device.cloud.get() }));
            QVERIFY(!timeline->defunct());
        } else {
            QSignalSpy writes(device.cloud.get(), &CloudController::recordFilesWritten);
            timeline->setTitle(u"Here"_qs);
            device.cloud->matchUpdatePagageForEntity(timeline);
            // The export waits for its delay on the manual clock, which waitFor moves on as it
            // goes round.
            QVERIFY(waitFor([&] { return writes.count() > 0; }));
            QVERIFY(settle({ device.cloud.get() }));
            QCOMPARE(storedDict(name).value(K::title).toString(), u"Here"_qs);
            // The listing covers the top of the package only, so this rules out a second copy
            // there while the check above proves the write in the subfolder.
            QVERIFY(!packageFiles().contains(buid + u".timeline"_qs));
        }
    }

    // More changes at once than the kernel keeps notices of, as a sync tool brings them in: the
    // notices lost are made up by a pass.
    void changesBeyondTheNoticeQueueAreRead()
    {
        Device device(folder(u"A"), container());
        device.startSync();
        QVERIFY(settle({ device.cloud.get() }));
        int count = 0;
        // The callback makes the name and content of one new record at a time, and count receives
        // how many files were made, which is the number to be found in the store.
        QVERIFY(floodFolderEvents(
            package(),
            [](int) -> std::pair<QString, QByteArray> {
                const QString buid = ModelObject::newBuid();
                return { buid + u".additioncontext"_qs,
                    PropertyList::toXml(QVariantMap { { K::buid, buid }, { K::title, u"Reading"_qs } }).value() };
            },
            &count));
        // Waits first for the sync to become busy. It may not have noticed the flood yet and would
        // still call itself idle, so settling straight away could return before anything was read.
        QVERIFY(waitFor([&] { return !device.cloud->isIdle(); }));
        QVERIFY(settle({ device.cloud.get() }));
        const auto found
            = device.context()->executeFetchRequest(FetchRequest::forEntity(AdditionContextMO::EntityName));
        // Each file has its own buid, so an exact count shows that none was lost with the dropped
        // notices and none was imported twice.
        QCOMPARE(found.value().size(), count);
    }

    // A package locked by another process of the program: the export waits for it, on the
    // worker, and the records are written once the lock is let go.
    void aLockedPackageIsWrittenLater()
    {
        SyncPackageFiles::Limits limits;
        // A short wait lets the export attempt give up quickly in real time and fall back to its
        // later retry.
        limits.lockTimeoutMs = 50;
        Device device(folder(u"A"), container(), limits);
        const QString buid = device.insert<TimelineMO>(TimelineMO::EntityName)->buid();
        QVERIFY(device.save());
        device.restart();
        QVERIFY(settle({ device.cloud.get() }));
        ManagedObject *record = device.find(TimelineMO::EntityName, buid);
        QSignalSpy written(device.cloud.get(), &CloudController::recordFilesWritten);

        // Held in an optional so that the lock can be let go at a chosen point below and not at
        // the end of the test.
        auto held = std::make_optional(FileCoordinator(package()).coordinate(FileCoordinator::Mode::Writing, 0));
        QVERIFY(held->hasValue());
        record->setValue(K::title, u"Later"_qs);
        device.cloud->matchUpdatePagageForEntity(record);
        m_env->advance(CloudController::ExportDelaySeconds);
        // The record stays counted as pending after the attempt that could not get the lock, so
        // its change is not dropped.
        QVERIFY(waitFor([&] { return device.cloud->pendingCount() == 1; }));
        QCOMPARE(written.count(), 0);

        held.reset();
        // Freeing the lock alone does not start the export again; the retry delay runs on the
        // manual clock and has to be moved past.
        m_env->advance(CloudController::RetryDelaySeconds);
        QVERIFY(waitFor([&] { return written.count() == 1; }));
        QCOMPARE(storedDict(fileNameOf(record)).value(K::title).toString(), u"Later"_qs);
    }

    // Two computers with records of their own, syncing through one folder, end with the same
    // records: what each had, each one's edits, cleared values and removals.
    void twoStoresConverge()
    {
        // The first device makes and fills the package before the second one starts, so the second
        // joins a package that already holds records of the other.
        Device first(folder(u"A"), container());
        auto *writing = first.insert<TimelineMO>(TimelineMO::EntityName);
        writing->setTitle(u"Writing"_qs);
        auto *work = first.insert<TimeRecordMO>(TimeRecordMO::EntityName);
        work->setBuid(ModelObject::newBuid());
        work->setCStartDate(Clock::now());
        work->setTimeline(writing);
        work->setNote(u"Draft"_qs);
        QVERIFY(first.save());
        Device second(folder(u"B"), container());
        auto *teaching = second.insert<TimelineMO>(TimelineMO::EntityName);
        teaching->setTitle(u"Teaching"_qs);
        QVERIFY(second.save());
        const QString writingBuid = writing->buid();
        const QString workBuid = work->buid();
        const QString teachingBuid = teaching->buid();

        first.restart();
        QVERIFY(settle({ first.cloud.get() }));
        second.restart();
        // The first device is already running and learns of the teaching timeline through a change
        // notice, while the second got its records from the pass at its start.
        QVERIFY(waitFor([&] { return first.find(TimelineMO::EntityName, teachingBuid) != nullptr; }));
        QVERIFY(settle({ first.cloud.get(), second.cloud.get() }));
        QVERIFY(second.find(TimeRecordMO::EntityName, workBuid));

        // Three changes from two sides, each to a different record: an edited title, a cleared
        // note and a removal. No record is changed on both sides, so the outcome does not depend
        // on which write comes first.
        ManagedObject *firstWriting = first.find(TimelineMO::EntityName, writingBuid);
        firstWriting->setValue(K::title, u"Novel"_qs);
        first.cloud->matchUpdatePagageForEntity(firstWriting);
        ManagedObject *secondWork = second.find(TimeRecordMO::EntityName, workBuid);
        secondWork->setValue(K::note, QVariant());
        second.cloud->matchUpdatePagageForEntity(secondWork);
        ManagedObject *secondTeaching = second.find(TimelineMO::EntityName, teachingBuid);
        secondTeaching->setValue(K::defunct, true);
        second.cloud->matchUpdatePagageForEntity(secondTeaching);
        // Each condition looks at the device that did not make the change, so it holds only after
        // a trip through the package.
        QVERIFY(waitFor([&] {
            return second.find(TimelineMO::EntityName, writingBuid)->value(K::title) == u"Novel"_qs
                && !first.find(TimeRecordMO::EntityName, workBuid)->value(K::note).isValid()
                && first.find(TimelineMO::EntityName, teachingBuid)->value(K::defunct).toBool();
        }));
        QVERIFY(settle({ first.cloud.get(), second.cloud.get() }));

        QCOMPARE(records(first), records(second));
        // The two timelines and the time record. The removed timeline still counts, because both
        // stores keep it as defunct.
        QCOMPARE(records(first).size(), 3);
    }

private:
    QString folder(QStringView name) const { return m_dir->filePath(name.toString()); }
    QString container() const { return m_dir->filePath(u"Container"_qs); }
    QString package() const { return container() + u"/Data"_qs; }

    // The record files at the top of the package.
    QStringList packageFiles() const { return QDir(package()).entryList(QDir::Files, QDir::Name); }
    // Gives an empty array when the file cannot be opened, so a missing file reads like an empty
    // one.
    QByteArray contents(const QString &name) const
    {
        QFile file(package() + u'/' + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A file that is missing or is not a property list gives an empty map, so a check for a value
    // then fails by comparison.
    QVariantMap storedDict(const QString &name) const
    {
        return PropertyList::fromData(contents(name)).valueOr(QVariant()).toMap();
    }
    // As another computer's sync tool brings a file in: whole, by a rename.
    void writeRecord(const QString &name, const QVariantMap &dict)
    {
        writeBytes(name, PropertyList::toXml(dict).value());
    }
    void writeBytes(const QString &name, const QByteArray &bytes)
    {
        // A failed check here leaves only this helper; it marks the test as failed, but the
        // calling test runs on.
        QVERIFY(AtomicFile::write(package() + u'/' + name, bytes));
    }

    // Every synced record of the store, live and removed, as it would be written.
    static QMap<QString, QVariantMap> records(const Device &device)
    {
        QMap<QString, QVariantMap> all;
        // Keyed by file name, so two stores compare equal whatever the order of their rows.
        for (const QString &entity : SyncPackage::Entities) {
            const auto found = device.context()->executeFetchRequest(FetchRequest::forEntity(entity));
            for (ManagedObject *record : found.value())
                all.insert(fileNameOf(record), throughCodec(RecordDictionary::dictForEntity(record)));
        }
        return all;
    }

    // Moves the manual clock on and lets worker results in until `done` holds.
    template <typename Condition> bool waitFor(Condition done)
    {
        // Two clocks are at work: this deadline is 20 seconds of real time, while each round moves
        // the manual clock by 0.1 seconds. With at least 2 ms a round, that leaves at most about
        // 1000 seconds of manual time.
        const QDeadlineTimer deadline(20'000);
        // The condition is tested before the clock moves, so one that already holds costs no time
        // at all.
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            m_env->advance(0.1);
            // Turns the event loop, without which results from worker threads and folder notices
            // would not be delivered.
            QTest::qWait(2);
        }
        return true;
    }
    // Until every record sync named has nothing left to do.
    bool settle(std::initializer_list<CloudController *> clouds)
    {
        // The controllers named have to be idle in the same round, since one device's write can
        // give another new work. Being idle says nothing of notices that have not arrived yet, so
        // where an effect on another device is expected, tests wait for that effect first.
        return waitFor([&] {
            return std::all_of(clouds.begin(), clouds.end(), [](CloudController *cloud) { return cloud->isIdle(); });
        });
    }

    // Made anew by init and dropped by cleanup for each test row.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Gives the tests an event loop without a graphical session. The generated file is included below
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(CloudControllerTest)
#include "CloudControllerTest.moc"
