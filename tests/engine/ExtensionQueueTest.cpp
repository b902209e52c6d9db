/*
 * Checks the queue that carries start and stop reports from the engine to its extensions: when
 * they go out, what happens when a write fails or gets no answer, and what outlasts a restart. The
 * engine puts an entry in the queue for each report, keeps the queue in a file while it holds
 * entries, and hands them to the extensions once a delay has passed or publish() is called. Most
 * tests use fake extensions that record writes and answer as told; the CSV tests write real files.
 * After restart() the old engine, extensions and work-times are gone, so tests carry UUIDs and
 * BUIDs across it and look the objects up again.
 */
#include "engine/ExtensionQueue.h"
#include "engine/BoundedLocationLookup.h"
#include "engine/CountController.h"
#include "extensions/csv/ExtensionCSV.h"
#include "model/ExtensionIdentifierMO.h"
#include "model/TimeRecordMO.h"
#include "extensions/ExtensionQueueHost.h"
#include "platform/Clock.h"
#include "platform/QuitRequest.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "services/DefaultsKeys.h"
#include "support/EngineTestFixture.h"
#include "support/ModelFakeHooks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

using StopMode = TimeRecordMO::StopMode;
using Mode = ExtensionPublishMode;
Q_DECLARE_METATYPE(Mode)

// A folder that takes no more bytes: a full 64 KiB tmpfs mounted on it where the process may
// mount (as root), or else a file-size limit of this process smaller than what a write there
// needs (the folder then holds a file just under the limit, which every write of it exceeds).
class FullFolder {
public:
    // Tries the mount first, then the file-size limit. If neither works the object is still valid,
    // but isFull() is false and the test has to skip.
    explicit FullFolder(const QString &folder)
        : m_folder(QFile::encodeName(folder))
    {
        if (::mount("tmpfs", m_folder.constData(), "tmpfs", 0, "size=64k") == 0) {
            m_mounted = true;
            QFile filler(folder + QStringLiteral("/filler"));
            if (filler.open(QIODevice::WriteOnly)) {
                const QByteArray block(4096, '\0');
                // Fills the mount in blocks of 4 KiB until a write takes less than a block; 64 KiB
                // hold at most 16 of them.
                while (filler.write(block) == block.size()) { }
            }
            m_full = true;
            return;
        }
        // The queue file and the store stay well under the limit.
        constexpr rlim_t limit = 256 * 1024;
        // The name must be the one the CSV extension under test writes to, as the limit works for
        // each file on its own and not for the folder.
        QFile existing(folder + QStringLiteral("/hours.csv"));
        if (!existing.open(QIODevice::WriteOnly))
            return;
        const QByteArray line("earlier;x\n");
        // The line has 10 bytes, so the loop ends at 262140 bytes, 4 below the limit of 262144,
        // and one more line cannot fit.
        for (rlim_t written = 0; written + rlim_t(line.size()) < limit; written += rlim_t(line.size()))
            existing.write(line);
        // Closed before the limit is lowered, so the buffered bytes still reach the disk under the
        // old one.
        existing.close();
        ::getrlimit(RLIMIT_FSIZE, &m_limit);
        // The hard limit stays as it was; a lowered one could not be raised again without
        // privileges.
        const rlimit lowered { limit, m_limit.rlim_max };
        // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
        // the write fail with an error that the extension can report.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        m_limited = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
        m_full = m_limited;
    }
    // Undoes just the step that took effect. The limit holds for the whole process, so leaving it
    // in place would also make writes of later tests fail.
    ~FullFolder()
    {
        // A lazy unmount works even while something in the folder is still open.
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
        if (m_limited) {
            ::setrlimit(RLIMIT_FSIZE, &m_limit);
            // Put back after the limit, so that no write can meet the low limit with the default
            // action in force.
            std::signal(SIGXFSZ, m_oldHandler);
        }
    }
    // A copy would unmount the folder or restore the limit a second time.
    FullFolder(const FullFolder &) = delete;
    FullFolder &operator=(const FullFolder &) = delete;
    // To be asked before the folder is relied on: false means that writes there would succeed.
    bool isFull() const { return m_full; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    bool m_limited = false;
    bool m_full = false;
    // The limits found before lowering, which the destructor restores; they mean something only
    // when m_limited is set.
    rlimit m_limit {};
    void (*m_oldHandler)(int) = SIG_DFL;
};

class ExtensionQueueTest : public QObject {
    Q_OBJECT

private:
    // Rebuilt for each test. Its restart() stands for a new launch, after which the engine has to
    // be asked for again.
    std::unique_ptr<EngineTestFixture> f;
    UserDefaults *defaults() { return UserDefaults::standardUserDefaults(); }
    // The file is there only while reports wait, so the tests use its existence as a sign that the
    // queue holds something.
    QString queueFile() const { return QDir(f->applicationFolder()).filePath(ExtensionQueue::FileName); }

    // Two live extensions, one of which also reports starts, and one that is not live.
    struct Extensions {
        // Reports starts and stops, so a work-time begun and ended gives it two entries.
        FakeExtension *starts;
        // Reports stops alone, one entry for a work-time.
        FakeExtension *stops;
        // Would report starts as well, but is not live, so nothing may be queued for it.
        FakeExtension *quiet;
    };

    // Adds the three extensions and returns plain pointers to them. The engine owns them, so the
    // pointers end with it at a restart.
    Extensions install(CountController *engine)
    {
        auto make = [engine](bool live, bool onStart) {
            auto extension = std::make_unique<FakeExtension>();
            extension->setLifeReporting(live);
            extension->setWriteOnStart(onStart);
            // Taken before the move, which leaves the unique_ptr empty.
            FakeExtension *raw = extension.get();
            engine->addExtension(std::move(extension));
            return raw;
        };
        // A braced list is evaluated from left to right, so the engine's list has them in this
        // order; the restart test relies on the second being the one for stops.
        return { make(true, true), make(true, false), make(false, true) };
    }

    // The modes of the writes so far, in the order in which they were made.
    QList<Mode> modes(const FakeExtension *extension) const
    {
        QList<Mode> result;
        for (const FakeExtension::Write &write : extension->writes)
            result.append(write.mode);
        return result;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<EngineTestFixture>();
        f->timeline(QStringLiteral("A"));
        defaults()->setInteger(0, DefaultsKeys::DetectIdle);
        // Some tests advance the clock a long way with nothing counting, which would otherwise
        // bring reminders.
        defaults()->setBool(false, DefaultsKeys::CounterNotification);
        QVERIFY(f->save());
    }

    void cleanup()
    {
        // The location service is shared by the process, so one installed by a test would be used
        // by the next.
        LocationInterface::setShared(nullptr);
        f.reset();
    }

    void startsAndStopsAreQueuedAndPublished()
    {
        CountController *engine = f->engine();
        const Extensions x = install(engine);
        x.starts->setFlagAsBilled(true);
        x.stops->setFlagAsBilled(true);
        TimeRecordMO *record = engine->startWithItem(nullptr);
        // One entry, not three: one extension reports no starts and another is not live.
        QCOMPARE(engine->extensionQueue()->entries().size(), 1);
        QVERIFY(QFile::exists(queueFile()));
        // A start report goes out half a second after it was queued: not at 0.4 s, but at 0.5 s.
        f->env().advance(0.4);
        QVERIFY(x.starts->writes.isEmpty());
        f->env().advance(0.1);
        QCOMPARE(modes(x.starts), QList<Mode> { Mode::Start });
        QCOMPARE(x.starts->writes.first().writeMode, Extension::WriteMode::Background);
        // A start report bills nothing even with the billing flag set; the date comes with the
        // stop.
        QVERIFY(!record->billed().isValid());
        // The file goes away with the last entry and is not left behind empty.
        QVERIFY(!QFile::exists(queueFile()));

        f->env().advance(60);
        engine->stopTimeRecord(record, StopMode::User);
        // The stop is queued for both live extensions.
        QCOMPARE(engine->extensionQueue()->entries().size(), 2);
        // A stop report waits 2 seconds, longer than a start.
        f->env().advance(1.9);
        QVERIFY(x.stops->writes.isEmpty());
        f->env().advance(0.1);
        QCOMPARE(modes(x.starts), (QList<Mode> { Mode::Start, Mode::Stop }));
        QCOMPARE(modes(x.stops), QList<Mode> { Mode::Stop });
        QVERIFY(x.quiet->writes.isEmpty());
        QCOMPARE(record->billed(), Clock::now());
        // The billed date is set by the answer, and the save follows within a tenth of a second.
        f->env().advance(0.1);
        QVERIFY2(!f->context()->hasChanges(), "the billed date is saved at once");
        QVERIFY(engine->extensionQueue()->isEmpty());
        QVERIFY(!QFile::exists(queueFile()));
    }

    // An extension switched off while its report waits drops the report and bills nothing.
    void reportOfAnExtensionNoLongerLiveBillsNothing()
    {
        CountController *engine = f->engine();
        const Extensions x = install(engine);
        x.stops->setFlagAsBilled(true);
        TimeRecordMO *record = engine->startWithItem(nullptr);
        f->env().advance(60);
        engine->stopTimeRecord(record, StopMode::User);
        // The report is already in the queue here, so being live has to be checked again when it
        // is due.
        x.stops->setLifeReporting(false);
        f->env().advance(2.5);
        QVERIFY(!record->billed().isValid());
    }

    // A stored extension of a kind this run does not know survives the quit unchanged.
    void extensionsOfAnUnknownKindAreKept()
    {
        const QVariantMap later{{Extension::ExtensionClassKey, u"ExtensionFromALaterVersion"_qs},
                                {Extension::InternalUUIDKey, u"LATER-1"_qs},
                                {u"Something"_qs, QVariantList{1, 2}}};
        // Stored before the engine is first asked for, as that is when the list is read.
        defaults()->setObject(QVariantList{later}, CountController::ExtensionsKey);
        CountController *engine = f->engine();
        QVERIFY(engine->extensions().isEmpty());
        engine->applicationWillTerminate();
        QCOMPARE(defaults()->arrayForKey(CountController::ExtensionsKey), QVariantList{later});
    }

    void deletedWorkTimeDropsItsReports()
    {
        CountController *engine = f->engine();
        const Extensions x = install(engine);
        TimeRecordMO *record = engine->startWithItem(nullptr);
        // No time passes between start and stop, so the start report is still waiting too and has
        // to go with the others.
        engine->stopTimeRecord(record, StopMode::User);
        record->setDefunct(true);
        f->env().advance(2);
        QVERIFY(x.starts->writes.isEmpty());
        QVERIFY(engine->extensionQueue()->isEmpty());
        QVERIFY(!QFile::exists(queueFile()));
    }

    void reportsWaitForThePlaceButNotForEver()
    {
        auto places = std::make_shared<ModelFakeLocation>();
        // Each look-up may take 30 seconds; after that it counts as ended without a place.
        BoundedLocationLookup::install(places, 30);
        CountController *engine = f->engine();
        const Extensions x = install(engine);
        TimeRecordMO *record = engine->startWithItem(nullptr);
        // True while the place is still being looked up, which is what holds the report back.
        QVERIFY(record->refreshInformation());
        // Long enough for a start report otherwise, so what keeps it is the look-up.
        f->env().advance(0.5);
        QVERIFY(x.starts->writes.isEmpty());

        // Asking again and again leaves one pending retry.
        const int pending = Scheduler::shared()->pendingCount();
        for (int i = 0; i < 5; ++i)
            engine->publish();
        QCOMPARE(Scheduler::shared()->pendingCount(), pending);

        f->env().advance(3);
        QVERIFY(places->answerLocation(Error::make(ErrorDomain::Borvane, 1, QStringLiteral("no fix"))));
        // A failed look-up ends the wait just as a found place does: the report goes out without
        // one.
        QVERIFY(!record->refreshInformation());
        f->env().advance(2);
        QCOMPARE(modes(x.starts), QList<Mode> { Mode::Start });

        // A service that never answers: the look-up times out and the report goes out.
        // (Starting it stops the first one, whose stop report needs no place.)
        TimeRecordMO *second = engine->startWithItem(nullptr);
        // One second before the look-up's limit: the stop of the first work-time is out, the start
        // of the second still waits.
        f->env().advance(29);
        QCOMPARE(modes(x.starts), (QList<Mode> { Mode::Start, Mode::Stop }));
        // 32 s in all, past the limit of 30 s and long enough for the next retry to come round.
        f->env().advance(3);
        QVERIFY(!second->refreshInformation());
        QCOMPARE(x.starts->writes.size(), 3);
        QCOMPARE(x.starts->writes.last().record.data(), second);
    }

    void failedAndLostWritesAreTriedAgain()
    {
        CountController *engine = f->engine();
        const Extensions x = install(engine);
        x.starts->setAnswer(FakeExtension::Answer::Fail);
        TimeRecordMO *record = engine->startWithItem(nullptr);
        // The write is made and fails: the entry stays in the queue and in the file, and is free
        // to be tried again.
        f->env().advance(0.5);
        QCOMPARE(x.starts->writes.size(), 1);
        QCOMPARE(engine->extensionQueue()->entries().size(), 1);
        QVERIFY(!engine->extensionQueue()->entries().first()->processing);
        QVERIFY(QFile::exists(queueFile()));

        // A write that never answers blocks its entry only up to the time limit.
        x.starts->setAnswer(FakeExtension::Answer::Hold);
        engine->publish();
        engine->publish();
        // One failed write and one held one. The second publish() adds none, since the entry is
        // being processed.
        QCOMPARE(x.starts->writes.size(), 2);
        // At the limit the held write is given up and the entry is written again without anybody
        // asking.
        f->env().advance(ExtensionQueue::WriteTimeLimitSeconds);
        QCOMPARE(x.starts->writes.size(), 3);
        QVERIFY(x.starts->answerHeld(false)); // the abandoned one fails late: the new one runs on
        // A late answer to the abandoned write must not release or remove the entry, which now
        // belongs to the newer write.
        QVERIFY(engine->extensionQueue()->entries().first()->processing);
        QVERIFY(x.starts->answerHeld(true));
        QVERIFY(engine->extensionQueue()->isEmpty());
        QVERIFY(!QFile::exists(queueFile()));
        QCOMPARE(record->cState(), TimeRecordMO::WorkTimeState::Counting);
    }

    void queueSurvivesARestart()
    {
        CountController *engine = f->engine();
        const Extensions x = install(engine);
        x.starts->setAnswer(FakeExtension::Answer::Hold);
        x.stops->setAnswer(FakeExtension::Answer::Hold);
        TimeRecordMO *kept = engine->startWithItem(nullptr);
        const QString keptBuid = kept->buid();
        engine->stopTimeRecord(kept, StopMode::User);
        TimeRecordMO *deleted = engine->startWithItem(nullptr);
        engine->stopTimeRecord(deleted, StopMode::User);
        // Writes go out, but their answers are held, so no entry leaves the queue.
        f->env().advance(2);
        // Three for each of the two work-times: start and stop for the first extension, stop for
        // the second.
        QCOMPARE(engine->extensionQueue()->entries().size(), 6);
        // Noted now, because the pointer in x does not outlive the restart.
        const QString startsID = x.starts->internalUUID();
        engine->archiveExtensions();
        // The second extension is removed from the list, the second work-time from the store.
        QVariantList stored = defaults()->arrayForKey(CountController::ExtensionsKey);
        stored.removeAt(1);
        defaults()->setObject(stored, CountController::ExtensionsKey);
        // Entries whose work-time or extension is gone have nothing left to report and are to be
        // dropped on reading.
        f->context()->deleteObject(deleted);
        QVERIFY(f->save());

        f->restart();
        engine = f->engine();
        const QList<ExtensionQueue::EntryPointer> entries = engine->extensionQueue()->entries();
        // Of six entries three go with the deleted work-time and one with the removed extension,
        // which leaves the start and stop of the kept pair.
        QCOMPARE(entries.size(), 2);
        for (const ExtensionQueue::EntryPointer &entry : entries) {
            // A write under way at the quit gets no answer any more, so its entry must come back
            // free to be written.
            QVERIFY(!entry->processing);
            QCOMPARE(entry->extensionID, startsID);
            QVERIFY(entry->timeRecord);
            QCOMPARE(entry->timeRecord->buid(), keptBuid);
        }
        // The extension has been built again from its stored form, so it is found by UUID.
        auto starts = qobject_cast<FakeExtension *>(engine->extensionWithUUID(startsID));
        QVERIFY(starts);
        // The new launch starts the wait over: nothing goes out until 2 seconds have passed.
        f->env().advance(1.9);
        QVERIFY(starts->writes.isEmpty());
        f->env().advance(0.1);
        QCOMPARE(modes(starts), (QList<Mode> { Mode::Start, Mode::Stop }));
        QVERIFY(!QFile::exists(queueFile()));
    }

    void damagedQueueFileIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("contents");
        // The length is given because the bytes hold a zero, at which a plain C string would end:
        // 7 letters and 2 more bytes make 9.
        QTest::newRow("not a property list") << QByteArray("garbage\0\1", 9);
        // A well-formed property list, but with a dictionary where the queue needs an array.
        QTest::newRow("not a list") << QByteArray(
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>b</string></dict></plist>");
        // Empty contents tell the test to make a pipe instead of a file.
        QTest::newRow("a pipe") << QByteArray();
    }

    void damagedQueueFileIsSetAside()
    {
        QFETCH(QByteArray, contents);
        if (contents.isEmpty()) {
            // Opening a pipe for reading would wait for a writer for ever.
            QCOMPARE(::mkfifo(QFile::encodeName(queueFile()).constData(), 0600), 0);
        } else {
            QFile file(queueFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
            file.close();
        }

        // The queue file is read when the engine is first asked for, so the damaged one has to be
        // in place by now.
        CountController *engine = f->engine();
        QVERIFY(engine->extensionQueue()->isEmpty());
        QVERIFY(!QFile::exists(queueFile()));
        // QDir::System is needed for the pipe, which does not count as a regular file.
        const QStringList aside
            = QDir(f->applicationFolder())
                  .entryList({ ExtensionQueue::FileName + u".damaged*" }, QDir::Files | QDir::System);
        QCOMPARE(aside.size(), 1);
        // One message to the user for the whole file.
        QCOMPARE(f->store().presenter().errors.size(), 1);
    }

    void unreadableEntryAloneIsSetAside()
    {
        CountController *engine = f->engine();
        const Extensions x = install(engine);
        x.stops->setAnswer(FakeExtension::Answer::Hold);
        x.starts->setAnswer(FakeExtension::Answer::Hold);
        TimeRecordMO *record = engine->startWithItem(nullptr);
        // Start and stop for one extension and stop for the other: three entries that can be read.
        // Held answers keep them queued.
        engine->stopTimeRecord(record, StopMode::User);
        engine->archiveExtensions();
        QVERIFY(f->save());
        QFile file(queueFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray contents = file.readAll();
        file.close();
        // A third entry that names no extension.
        contents.replace("</array>",
            "<dict><key>Mode</key><integer>2</integer><key>TimeRecordBUID</key>"
            "<string>X</string></dict></array>");
        // The changed file is written after the restart and before the engine is asked for, so it
        // is what the new engine reads and not what the old one left.
        f->restart();
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();

        engine = f->engine();
        // The readable entries stay in use; one bad entry does not cost the others.
        QCOMPARE(engine->extensionQueue()->entries().size(), 3);
        const QStringList aside
            = QDir(f->applicationFolder()).entryList({ ExtensionQueue::FileName + u".damaged*" }, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(QDir(f->applicationFolder()).filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The entry that was taken out is kept word for word in the file set aside.
        QVERIFY(kept.readAll().contains("<string>X</string>"));
        QCOMPARE(f->store().presenter().errors.size(), 1);
        // Told once: the file now holds the readable entries only.
        f->restart();
        QCOMPARE(f->engine()->extensionQueue()->entries().size(), 3);
        QCOMPARE(f->store().presenter().errors.size(), 1);
    }

    void oneWorkTimesFailureLeavesTheOthersWritten()
    {
        CountController *engine = f->engine();
        const Extensions x = install(engine);
        // Only work-times with this title fail; the others are written as usual.
        x.stops->setFailingTitle(QStringLiteral("Client A/B"));
        x.starts->setLifeReporting(false);
        TimeRecordMO *refused = engine->startWithItem(nullptr);
        refused->setTitle(QStringLiteral("Client A/B"));
        engine->stopTimeRecord(refused, StopMode::User);
        TimeRecordMO *later = engine->startWithItem(nullptr);
        later->setTitle(QStringLiteral("B"));
        engine->stopTimeRecord(later, StopMode::User);
        f->env().advance(2);
        // The failure comes first in the queue and the second report is still tried in the same
        // pass.
        QCOMPARE(x.stops->writes.size(), 2);
        // The extension as a whole stays in working order. Its problem flag would hold back all
        // its reports, while the failure concerns one entry.
        QVERIFY(!x.stops->problem());
        QCOMPARE(x.stops->problemText(), QStringLiteral("this one failed"));
        const QList<ExtensionQueue::EntryPointer> entries = engine->extensionQueue()->entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first()->timeRecordBuid, refused->buid());
        QCOMPARE(entries.first()->error, QStringLiteral("this one failed"));
        QFile file(queueFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("this one failed"));
        // Tried again with the next periodic run, and kept across a restart with its error.
        engine->publish();
        QCOMPARE(x.stops->writes.size(), 3);
        engine->archiveExtensions();
        QVERIFY(f->save());
        f->restart();
        QCOMPARE(f->engine()->extensionQueue()->entries().size(), 1);
        // The error text is part of the stored entry, so after a restart it is known without a new
        // try.
        QCOMPARE(f->engine()->extensionQueue()->entries().first()->error, QStringLiteral("this one failed"));
    }

    // A report that failed on its own shows on its extension (the list's icon and tool tip, the
    // editor's problem row) until it is written or dropped; the user is told once, not at every
    // try nor at every launch.
    void failedReportsShowUntilWrittenOrDropped()
    {
        CountController *engine = f->engine();
        const Extensions x = install(engine);
        x.starts->setLifeReporting(false);
        x.stops->setFailingTitle(QStringLiteral("Client A/B"));
        TimeRecordMO *refused = engine->startWithItem(nullptr);
        refused->setTitle(QStringLiteral("Client A/B"));
        engine->stopTimeRecord(refused, StopMode::User);
        f->env().advance(2);
        QCOMPARE(x.stops->statusIcon(), QStringLiteral("extensionProblem"));
        QCOMPARE(x.stops->entryFailures().size(), 1);
        QCOMPARE(x.stops->entryFailures().first().timeRecordTitle, QStringLiteral("Client A/B"));
        QVERIFY(x.stops->problemSummary().contains(QStringLiteral("this one failed")));
        // A reference to the presenter's list, so later comparisons see messages added in the
        // meantime.
        const auto &told = f->store().presenter().errors;
        QCOMPARE(told.size(), 1);
        QVERIFY(told.first().description.contains(QStringLiteral("Client A/B")));
        engine->publish();
        f->env().advance(0);
        // The second try fails like the first, but the user is not told again.
        QCOMPARE(x.stops->writes.size(), 2);
        QCOMPARE(told.size(), 1);

        const QString stopsID = x.stops->internalUUID();
        engine->archiveExtensions();
        QVERIFY(f->save());
        f->restart();
        engine = f->engine();
        auto *stops = qobject_cast<FakeExtension *>(engine->extensionWithUUID(stopsID));
        QVERIFY(stops);
        // Rebuilt from the queue file at launch, before any new try.
        QCOMPARE(stops->entryFailures().size(), 1);
        QCOMPARE(stops->statusIcon(), QStringLiteral("extensionProblem"));

        // Dropping gives the report up for good: the entry, the failure on the extension and, as
        // it was the last one, the file all go.
        ExtensionQueueHost::shared()->dropReport(stops->entryFailures().first().entry);
        QVERIFY(engine->extensionQueue()->isEmpty());
        QVERIFY(stops->entryFailures().isEmpty());
        // With no failure left the icon is back to that of a live extension.
        QCOMPARE(stops->statusIcon(), QStringLiteral("lifeReporting"));
        QVERIFY(stops->problemSummary().isEmpty());
        QVERIFY(!QFile::exists(queueFile()));
    }

    // An extension that takes one report at a time gets them in queue order, each after the
    // answer to the one before; a stop report of any kind waits for its work-time's start.
    void reportsGoOutInQueueOrder_data()
    {
        QTest::addColumn<bool>("oneAtATime");
        QTest::newRow("one at a time") << true;
        QTest::newRow("start before stop") << false;
    }
    void reportsGoOutInQueueOrder()
    {
        QFETCH(bool, oneAtATime);
        CountController *engine = f->engine();
        const Extensions x = install(engine);
        x.stops->setLifeReporting(false);
        x.starts->setWritesOneAtATime(oneAtATime);
        x.starts->setAnswer(FakeExtension::Answer::Hold);
        QList<TimeRecordMO *> records;
        // Without the explicit stop each new start ends the work-time before it. That gives 3
        // starts and 2 stops, and the last work-time goes on counting.
        for (int i = 0; i < 3; ++i) {
            records.append(engine->startWithItem(nullptr));
            if (oneAtATime)
                engine->stopTimeRecord(records.last(), StopMode::User);
        }
        f->env().advance(2);
        // The work-times written so far, in order, to be compared next to the modes.
        auto written = [&x] {
            QList<TimeRecordMO *> result;
            for (const FakeExtension::Write &write : x.starts->writes)
                result.append(write.record);
            return result;
        };
        if (oneAtATime) {
            // With six entries due, one is out; the rest wait for its answer.
            QCOMPARE(written(), QList<TimeRecordMO *> { records.at(0) });
            // Each answer releases one more write: after the first answer there are 2, after the
            // fifth all 6.
            for (int answered = 1; answered < 6; ++answered) {
                QVERIFY(x.starts->answerHeld(true));
                f->env().advance(0);
                QCOMPARE(x.starts->writes.size(), answered + 1);
            }
            QCOMPARE(modes(x.starts), (QList<Mode> { Mode::Start, Mode::Stop, Mode::Start, Mode::Stop, Mode::Start,
                                          Mode::Stop }));
            QCOMPARE(written(), (QList<TimeRecordMO *> { records.at(0), records.at(0), records.at(1), records.at(1),
                                    records.at(2), records.at(2) }));
        } else {
            // Each start stopped the one before: its stop waits for its start.
            QCOMPARE(modes(x.starts), (QList<Mode> { Mode::Start, Mode::Start, Mode::Start }));
            // The oldest held write is answered first, here the start of the first work-time,
            // which frees its stop and no other.
            QVERIFY(x.starts->answerHeld(true));
            f->env().advance(0);
            QCOMPARE(modes(x.starts).size(), 4);
            QCOMPARE(x.starts->writes.last().mode, Mode::Stop);
            QCOMPARE(x.starts->writes.last().record.data(), records.at(0));
        }
    }

    // A quit signal ends a pass at the next entry; the rest waits for the next launch.
    void quitSignalEndsAPassAtTheNextEntry()
    {
        CountController *engine = f->engine();
        const Extensions x = install(engine);
        x.starts->setLifeReporting(false);
        for (int i = 0; i < 5; ++i)
            engine->stopTimeRecord(engine->startWithItem(nullptr), StopMode::User);
        // Raises the quit flag in the middle of the first write, as a signal arriving then would.
        x.stops->onWrite = [](TimeRecordMO *) { QuitRequest::set(); };
        f->env().advance(2);
        // The flag belongs to the process and would cut short the passes that follow.
        QuitRequest::clear();
        // The write under way is finished and its entry removed; the other four stay queued and
        // untried.
        QCOMPARE(x.stops->writes.size(), 1);
        QCOMPARE(engine->extensionQueue()->entries().size(), 4);
        x.stops->onWrite = nullptr;
        engine->publish();
        QVERIFY(engine->extensionQueue()->isEmpty());
    }

    // A CSV folder that takes nothing (/proc: no file can be made there, and it has no free
    // blocks) fails the first report with the cause and holds the others back: all of them show
    // as waiting, the user is told once, Drop takes the one named and the queue is worked at
    // once, and the rest can go together.
    void heldReportsShowAndGoTogether()
    {
        CountController *engine = f->engine();
        auto made = ExtensionCSV::itemFromDictionary(
            QVariantMap { { ExtensionCSV::FileModeKey, int(ExtensionCSV::LocalFolder) },
                { ExtensionCSV::PathDataKey, QByteArray("/proc") } });
        made->setLifeReporting(true);
        // Gives the file name hours.csv; the extension adds the ending.
        made->setFilePathTokenArray({ QStringLiteral("hours") });
        // A line is the work-time's title followed by a fixed text, so a title of A becomes "A;x".
        made->setContentTokenArray(
            { QVariantMap { { TokenKeys::Placeholder, QStringLiteral("title") } }, QStringLiteral(";x") });
        // Kept for the checks, as the engine takes over the object in the next step.
        ExtensionCSV *csv = made.get();
        engine->addExtension(std::move(made));
        for (int i = 0; i < 5; ++i)
            engine->stopTimeRecord(engine->startWithItem(nullptr), StopMode::User);
        f->env().advance(2);
        QCOMPARE(engine->extensionQueue()->entries().size(), 5);
        // Reports with one cause show as a single failure, under the first entry, with their
        // number beside it.
        QCOMPARE(csv->entryFailures().size(), 1);
        const Extension::EntryFailure first = csv->entryFailures().first();
        QVERIFY2(first.error.contains(QStringLiteral("/proc")), qPrintable(first.error));
        QCOMPARE(first.sameCause, 5);
        QCOMPARE(csv->waitingReports(), 5);
        // Five are waiting and one is named, which leaves 4 more.
        QVERIFY2(csv->problemSummary().contains(QStringLiteral("(4 more waiting)")), qPrintable(csv->problemSummary()));
        const auto &told = f->store().presenter().notified;
        QCOMPARE(told.size(), 1);

        ExtensionQueueHost::shared()->dropReport(first.entry);
        // Only the named report goes; the others remain, although they wait for the same cause.
        QCOMPARE(engine->extensionQueue()->entries().size(), 4);
        // No delay is needed: the drop makes the queue try the next entry at once.
        f->env().advance(0);
        QCOMPARE(csv->entryFailures().size(), 1);
        // The next report in line has taken the place of the dropped one and stands for the
        // remaining 4.
        QVERIFY(csv->entryFailures().first().entry != first.entry);
        QCOMPARE(csv->entryFailures().first().sameCause, 4);
        QCOMPARE(csv->waitingReports(), 4);
        QCOMPARE(csv->statusIcon(), QStringLiteral("extensionProblem"));
        QVERIFY2(told.size() == 1, "held back for a cause the user was told of: not told again");

        // Takes all reports of this extension that wait with this error text, both the failed one
        // and those held behind it.
        ExtensionQueueHost::shared()->dropReports(csv->internalUUID(), csv->entryFailures().first().error);
        QVERIFY(engine->extensionQueue()->isEmpty());
        QCOMPARE(csv->waitingReports(), 0);
        QCOMPARE(csv->statusIcon(), QStringLiteral("lifeReporting"));
        QVERIFY(!QFile::exists(queueFile()));
    }

    // A folder on a full disk, through every retry: the reports held behind the first one wait
    // for its cause at each moment, so they show and go together, and the one tried after a
    // Drop fails for a cause the user was told of, so nothing new is told. A report queued
    // meanwhile waits for the same cause before it is tried.
    void reportsHeldForOneCauseGoTogetherAtAnyTime()
    {
        // Declared before the full folder and so destroyed after it: the mount is gone by the time
        // the directory is removed.
        QTemporaryDir scratch;
        const QString folder = scratch.filePath(QStringLiteral("full"));
        QVERIFY(QDir().mkpath(folder));
        FullFolder full(folder);
        if (!full.isFull())
            QSKIP("neither a full tmpfs nor a file-size limit can be had here");
        CountController *engine = f->engine();
        auto made = ExtensionCSV::itemFromDictionary(
            QVariantMap { { ExtensionCSV::FileModeKey, int(ExtensionCSV::LocalFolder) },
                { ExtensionCSV::PathDataKey, folder.toUtf8() } });
        made->setLifeReporting(true);
        made->setFilePathTokenArray({ QStringLiteral("hours") });
        made->setContentTokenArray(
            { QVariantMap { { TokenKeys::Placeholder, QStringLiteral("title") } }, QStringLiteral(";x") });
        ExtensionCSV *csv = made.get();
        engine->addExtension(std::move(made));
        for (int i = 0; i < 30; ++i)
            engine->stopTimeRecord(engine->startWithItem(nullptr), StopMode::User);
        const auto &told = f->store().presenter().notified;
        // Both counts have to agree, the one shown with the failure and the one of the whole
        // extension; a difference would mean that some report waits without its cause.
        const auto shows = [&](int sameCause) {
            return !csv->entryFailures().isEmpty() && csv->entryFailures().first().sameCause == sameCause
                && csv->waitingReports() == sameCause;
        };
        f->env().advance(2);
        QVERIFY2(shows(30), qPrintable(csv->problemSummary()));
        // The text serves as the key of the cause: it has to be the same after later tries, and
        // dropReports() finds the reports by it.
        const QString cause = csv->entryFailures().first().error;
        QVERIFY(!cause.isEmpty());
        f->env().advance(ExtensionQueue::FailureRetryDelaySeconds);
        QVERIFY2(shows(30), "after a retry the held reports still wait for the cause");
        QCOMPARE(told.size(), 1);

        // The first report goes, and the next one is tried at once and fails in its turn.
        ExtensionQueueHost::shared()->dropReport(csv->entryFailures().first().entry);
        f->env().advance(0);
        QCOMPARE(engine->extensionQueue()->entries().size(), 29);
        // The delay is asked for anew in each round, as it grows with each failure.
        for (int retry = 0; retry < 2; ++retry)
            f->env().advance(engine->extensionQueue()->secondsUntilFailureRetry());
        QVERIFY(shows(29));
        QCOMPARE(csv->entryFailures().first().error, cause);
        QVERIFY2(told.size() == 1, "held back for a cause the user was told of: not told again");

        // No time is advanced afterwards, so the new report has not been tried and still counts as
        // waiting: 29 + 1 = 30.
        engine->stopTimeRecord(engine->startWithItem(nullptr), StopMode::User);
        QVERIFY2(shows(30), "a report queued behind the failure waits for its cause");
        ExtensionQueueHost::shared()->dropReports(csv->internalUUID(), cause);
        QVERIFY(engine->extensionQueue()->isEmpty());
        QCOMPARE(csv->waitingReports(), 0);
        QVERIFY(!QFile::exists(queueFile()));
        QCOMPARE(told.size(), 1);
    }

    // Reports that wrote nothing are tried again on their own, with nothing counting and no new
    // report, each time later, until they are written; a success starts the delays over. An
    // extension stopped by its own problem waits for the user instead.
    void reportsThatWroteNothingAreTriedAgainLaterAndLater()
    {
        CountController *engine = f->engine();
        const Extensions x = install(engine);
        x.starts->setLifeReporting(false);
        // Fails the entry and not the extension, so the queue goes on trying by itself.
        x.stops->setAnswer(FakeExtension::Answer::FailEntry);
        engine->stopTimeRecord(engine->startWithItem(nullptr), StopMode::User);
        f->env().advance(2);
        QCOMPARE(x.stops->writes.size(), 1);
        double delay = ExtensionQueue::FailureRetryDelaySeconds;
        // With d as the first delay, the second try comes after d, the third after 2d and the
        // fourth after 4d.
        for (int retry = 2; retry <= 4; ++retry) {
            QCOMPARE(engine->extensionQueue()->secondsUntilFailureRetry(), delay);
            // Just before the delay has passed nothing may have been written; the last tenth of a
            // second brings the try.
            f->env().advance(delay - 0.1);
            QCOMPARE(x.stops->writes.size(), retry - 1);
            f->env().advance(0.1);
            QCOMPARE(x.stops->writes.size(), retry);
            delay *= 2;
        }
        x.stops->setAnswer(FakeExtension::Answer::Succeed);
        // The delay has grown to 8d by now, and the try after it succeeds.
        f->env().advance(delay);
        QVERIFY(engine->extensionQueue()->isEmpty());

        x.stops->setAnswer(FakeExtension::Answer::FailEntry);
        engine->stopTimeRecord(engine->startWithItem(nullptr), StopMode::User);
        f->env().advance(2);
        // Back to the first delay: the success in between has cleared the count of failures.
        QCOMPARE(engine->extensionQueue()->secondsUntilFailureRetry(), ExtensionQueue::FailureRetryDelaySeconds);
        const qsizetype writes = x.stops->writes.size();
        x.stops->setProblem(true);
        // Time for the retries due at d and 3d, neither of which may happen while the extension
        // has a problem.
        f->env().advance(ExtensionQueue::FailureRetryDelaySeconds * 4);
        QCOMPARE(x.stops->writes.size(), writes);
    }

    // A backlog goes out in slices: each line once and in order, with one save of the store for
    // many reports, not one for each.
    void aBacklogGoesOutInSlices()
    {
        Extension::registerStandardKinds();
        QTemporaryDir folder;
        auto made = ExtensionCSV::itemFromDictionary(
            QVariantMap { { ExtensionCSV::FileModeKey, int(ExtensionCSV::LocalFolder) },
                { ExtensionCSV::PathDataKey, folder.path().toUtf8() } });
        made->setLifeReporting(true);
        made->setFilePathTokenArray({ QStringLiteral("hours") });
        // The title alone, so the file's contents can be worked out beforehand.
        made->setContentTokenArray({ QVariantMap { { TokenKeys::Placeholder, QStringLiteral("title") } } });
        CountController *engine = f->engine();
        engine->addExtension(std::move(made));
        constexpr int Count = 1500;
        QByteArray expected;
        engine->extensionQueue()->cancelPublish();
        // The clock stands still in this loop, so the whole backlog is there before the first
        // report goes out.
        for (int i = 0; i < Count; ++i) {
            TimeRecordMO *record = engine->startWithItem(nullptr);
            record->setTitle(QStringLiteral("T%1").arg(i));
            engine->stopTimeRecord(record, StopMode::User);
            // Lines are parted by a carriage return with none before the first or after the last:
            // T0, T1 and so on up to T1499.
            expected += (i ? "\r" : "") + QByteArray("T") + QByteArray::number(i);
        }
        // Saved beforehand, so the saves counted from here on come from the publishing.
        QVERIFY(f->save());
        int saves = 0;
        connect(f->context(), &ManagedObjectContext::aboutToSave, this, [&saves] { ++saves; });
        engine->publish();
        // Either work is left after the first slice or a save has already been made.
        QVERIFY(!engine->extensionQueue()->isEmpty() || engine->extensionQueue()->isPassRunning() || saves > 0);
        // Slices follow real time while the engine's clock is moved by hand, so the wait lasts up
        // to a minute and runs the due slices with steps of zero.
        QVERIFY(QTest::qWaitFor(
            [&] {
                f->env().advance(0);
                return engine->extensionQueue()->isEmpty();
            },
            60000));
        QFile file(folder.filePath(QStringLiteral("hours.csv")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), expected);
        // Slices are cut by the time they take, so a slow or busy machine makes more of them; a
        // save for each report would still make Count.
        QVERIFY2(saves < Count / 3, qPrintable(QString::number(saves)));
        // Registered kinds belong to the process and would stay known to the tests that follow.
        Extension::unregisterKind(ExtensionCSV::ClassName);
    }

    // Reports that each hold the thread a while (events written to a calendar on a slow disk)
    // go a few at a time from the first slice on, so that no slice holds the window for long.
    void costlyReportsGoAFewAtATimeFromTheFirstSlice()
    {
        CountController *engine = f->engine();
        const Extensions x = install(engine);
        x.starts->setLifeReporting(false);
        for (int i = 0; i < 40; ++i)
            engine->stopTimeRecord(engine->startWithItem(nullptr), StopMode::User);
        // Takes away the publish that the stops have armed, so the call below begins the first
        // slice.
        engine->extensionQueue()->cancelPublish();
        x.stops->onWrite = [](TimeRecordMO *) {
            QElapsedTimer spent;
            spent.start();
            // Keeps the thread busy on purpose; a sleep or a timer on the fixture's clock would
            // not show what a slow write does to a slice.
            while (spent.elapsed() < 8) { }
        };
        // Counted in reports, not in wall time, which a busy machine stretches: each holds the
        // thread at least 8 ms, so a slice of more than 12 would hold the window over 100 ms.
        engine->publish();
        // The first slice runs inside publish() itself, so it is measured before the loop.
        qsizetype longest = x.stops->writes.size();
        while (engine->extensionQueue()->isPassRunning()) {
            // The growth over one round of the scheduler is the size of that slice.
            const qsizetype before = x.stops->writes.size();
            f->env().scheduler()->runPending();
            longest = std::max(longest, x.stops->writes.size() - before);
        }
        QCOMPARE(x.stops->writes.size(), 40);
        QVERIFY(engine->extensionQueue()->isEmpty());
        QVERIFY2(longest <= 12, qPrintable(QStringLiteral("a slice wrote %1 reports").arg(longest)));
    }

    void progressIsStoredBeforeTheWrite()
    {
        CountController *engine = f->engine();
        const Extensions x = install(engine);
        // Keeps the write open, so the file is seen while the outcome is still unknown.
        x.starts->setAnswer(FakeExtension::Answer::Hold);
        x.starts->setProgressToRecord({ { QStringLiteral("Line"), 7 } });
        engine->startWithItem(nullptr);
        f->env().advance(0.5);
        QCOMPARE(x.starts->writes.size(), 1);
        QFile file(queueFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // What the extension noted for the write is on disk before any answer; after a crash it
        // can tell how far the write had come.
        QVERIFY(file.readAll().contains("<key>Progress</key>"));
        engine->archiveExtensions();
        QVERIFY(f->save());
        f->restart();
        const QList<ExtensionQueue::EntryPointer> entries = f->engine()->extensionQueue()->entries();
        QVERIFY(!entries.isEmpty());
        // The noted value comes back with the entry and is at hand for the next try.
        QCOMPARE(entries.first()->progress.value(QStringLiteral("Line")).toInt(), 7);
    }

    void csvLineIsWrittenOnceAndLinkedAcrossACrash_data()
    {
        QTest::addColumn<bool>("linkSaved");
        QTest::newRow("killed before the link was saved") << false;
        QTest::newRow("killed before the entry was removed") << true;
    }
    void csvLineIsWrittenOnceAndLinkedAcrossACrash()
    {
        QFETCH(bool, linkSaved);
        // The restarts build the CSV extension from its stored form, which works only for a
        // registered kind.
        Extension::registerStandardKinds();
        QTemporaryDir folder;
        {
            auto csv = ExtensionCSV::itemFromDictionary(
                QVariantMap { { ExtensionCSV::FileModeKey, int(ExtensionCSV::LocalFolder) },
                    { ExtensionCSV::PathDataKey, folder.path().toUtf8() } });
            csv->setLifeReporting(true);
            csv->setFilePathTokenArray({ QStringLiteral("hours") });
            csv->setContentTokenArray(
                { QVariantMap { { TokenKeys::Placeholder, QStringLiteral("title") } }, QStringLiteral(";x") });
            f->engine()->addExtension(std::move(csv));
        }
        CountController *engine = f->engine();
        // Stores the extension list now, since the restarts below stand for a kill and not for an
        // orderly quit.
        engine->archiveExtensions();
        TimeRecordMO *record = engine->startWithItem(nullptr);
        record->setTitle(QStringLiteral("A"));
        engine->stopTimeRecord(record, StopMode::User);
        const QString buid = record->buid();
        const QString hours = folder.filePath(QStringLiteral("hours.csv"));
        // Gives an empty array when the file cannot be opened, so a missing file fails the
        // comparison.
        auto readAll = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // The queue as it stands when the link is about to be saved: the line is in the file.
        QByteArray queueAtSave;
        // Keeps the queue file as it was at the first save after the CSV file appeared; later
        // saves leave the copy alone. That is the moment between writing the line and storing its
        // link.
        connect(f->context(), &ManagedObjectContext::aboutToSave, this, [&] {
            if (queueAtSave.isEmpty() && QFile::exists(hours))
                queueAtSave = readAll(queueFile());
        });
        f->env().advance(2);
        QCOMPARE(readAll(hours), QByteArray("A;x"));
        // The entry already carried its progress then, which later shows that the line had been
        // written.
        QVERIFY(queueAtSave.contains("<key>Progress</key>"));

        // Killed at once: no autosave ran, and yet the link is in the store.
        f->restart();
        // Looks the work-time up by its BUID each time, because a restart ends the old pointers. A
        // missing work-time gives an empty list.
        auto links = [this, &buid] {
            QStringList identifiers;
            if (TimeRecordMO *back = f->recordWithBuid(buid)) {
                for (const ExtensionIdentifierMO *link : back->extensionIdentifier())
                    identifiers.append(link->identifier());
            }
            return identifiers;
        };
        QCOMPARE(links(), QStringList { QStringLiteral("LINE:1") });

        // Killed a moment earlier: the entry is still queued, with or without the link saved.
        if (!linkSaved) {
            // Puts the store back to the state before the link was saved.
            f->context()->deleteObject(f->recordWithBuid(buid)->extensionIdentifier().first());
            QVERIFY(f->save());
        }
        f->restart();
        QFile file(queueFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Puts the captured queue back, so the next engine finds the report as if it had not been
        // finished.
        file.write(queueAtSave);
        file.close();
        QCOMPARE(f->engine()->extensionQueue()->entries().size(), 1);
        f->env().advance(2);
        QVERIFY(f->engine()->extensionQueue()->isEmpty());
        // The report was processed again, but the file has one line still: the noted progress kept
        // it from being added twice.
        QCOMPARE(readAll(hours), QByteArray("A;x"));
        f->restart();
        // One link in both cases: made anew where it was lost and not doubled where it had been
        // saved. The restart before it shows that it is in the store.
        QCOMPARE(links(), QStringList { QStringLiteral("LINE:1") });
        Extension::unregisterKind(ExtensionCSV::ClassName);
    }

    void applyingAnEditRetriesOnce()
    {
        CountController *engine = f->engine();
        const Extensions x = install(engine);
        // A publish already armed for 1 s, so that the edit can be seen to replace its time.
        engine->armPublish(1);
        x.stops->setProblem(true);
        x.stops->setEditing(true);
        x.stops->applyChanges();
        QVERIFY(!x.stops->problem());
        // Applying the edit clears the problem and sets the retry delay in place of the 1 s.
        QCOMPARE(engine->extensionQueue()->secondsUntilPublish(), ExtensionQueue::RetryDelaySeconds);
        // Not being edited: the problem stands and no retry is armed for it.
        f->env().advance(5);
        x.starts->setProblem(true);
        x.starts->applyChanges();
        QVERIFY(x.starts->problem());
        // The earlier publish ran during the 5 s, so one armed now could come only from this call.
        QVERIFY(!engine->extensionQueue()->isPublishArmed());
        // A stored extension that does not say whether it is offered for export is not.
        const std::unique_ptr<Extension> read
            = Extension::itemFromDictionary({ { Extension::ExtensionClassKey, FakeExtension::ClassName } });
        // The dictionary names the class and nothing else, so the answer is the default.
        QVERIFY(read && !read->showInExportMenu());
    }

    void extensionsOfUnknownKindsAreKept()
    {
        const QVariantMap future { { Extension::ExtensionClassKey, QStringLiteral("ExtensionFromTheFuture") },
            { Extension::InternalUUIDKey, QStringLiteral("F-1") },
            { QStringLiteral("Setting"), QStringLiteral("kept as it is") } };
        FakeExtension known;
        known.setLifeReporting(true);
        // The unknown one comes first, to show that it keeps its place as well as its contents.
        defaults()->setObject(QVariantList { future, known.convertToDictionary() }, CountController::ExtensionsKey);
        CountController *engine = f->engine();
        QCOMPARE(engine->extensions().size(), 1);
        // A report is queued and an extension edited in between, so the list is written at the
        // quit with real changes beside the unknown entry.
        TimeRecordMO *record = engine->startWithItem(nullptr);
        engine->stopTimeRecord(record, StopMode::User);
        engine->extensions().first()->setExtensionTitle(QStringLiteral("Edited"));
        engine->applicationWillTerminate();
        const QVariantList stored = defaults()->arrayForKey(CountController::ExtensionsKey);
        QCOMPARE(stored.size(), 2);
        // The whole map is compared, including the setting that this run cannot interpret.
        QCOMPARE(stored.first().toMap(), future);
        QCOMPARE(stored.last().toMap().value(Extension::ExtensionTitleKey).toString(), QStringLiteral("Edited"));
    }

    void extensionListKeepsTheUsersChoice()
    {
        // The factory supplies the one extension of a first launch, when no list is stored.
        Extension::setDefaultExtensionFactory([] {
            auto extension = std::make_unique<FakeExtension>();
            extension->setExtensionTitle(QStringLiteral("Template"));
            return extension;
        });
        CountController *engine = f->engine();
        QCOMPARE(engine->extensions().size(), 1);
        QCOMPARE(engine->extensions().first()->extensionTitle(), QStringLiteral("Template"));

        // Emptied by the user: stored empty, and empty at the next launch.
        engine->extensions().first()->setEditing(true);
        engine->removeExtension(engine->extensions().first());
        engine->applicationWillTerminate();
        // An empty list has to be told apart from no list: the first is the user's choice, while
        // the second would bring the template back.
        QVERIFY(defaults()->hasStoredValue(CountController::ExtensionsKey));
        QVERIFY(defaults()->arrayForKey(CountController::ExtensionsKey).isEmpty());
        f->restart();
        QVERIFY(f->engine()->extensions().isEmpty());
    }
};

QTEST_GUILESS_MAIN(ExtensionQueueTest)
#include "ExtensionQueueTest.moc"
