#include "extensions/calendar/ExtensionCalendar.h"

#include "extensions/ExtensionPublishEntry.h"
#include "model/ExtensionIdentifierMO.h"
#include "model/TimeRecordMO.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/calendar/ICalendarFolderStore.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "support/CalendarFixture.h"
#include "support/FileSizeLimit.h"
#include "support/ModelStoreFixture.h"

#include <QDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

TokenDictionary token(const QString &placeholder)
{
    return { { TokenKeys::Placeholder, placeholder } };
}

QDateTime local(int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 1, 8), QTime(hour, minute));
}

ExtensionPublishEntry entry(ExtensionPublishMode mode)
{
    ExtensionPublishEntry published;
    published.mode = mode;
    published.extensionID = u"queued"_qs;
    return published;
}

} // namespace

class ExtensionCalendarTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ModelStoreFixture> m_model;
    std::unique_ptr<CalendarFixture> m_calendars;
    std::unique_ptr<ICalendarFolderStore> m_store;
    std::unique_ptr<ExtensionCalendar> m_extension;

    TimeRecordMO *record(const QString &title, const QDateTime &start, float minutes, bool counting = false)
    {
        auto *record = m_model->context()->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        record->setTitle(title);
        record->setCStartDate(start);
        record->setCDuration(minutes * 60);
        record->setCState(counting ? TimeRecordMO::WorkTimeState::Counting : TimeRecordMO::WorkTimeState::Stopped);
        return record;
    }

    // One report as the queue sends it, waiting for the commit that answers it.
    bool write(TimeRecordMO *record, ExtensionPublishMode mode,
        Extension::WriteMode writeMode = Extension::WriteMode::Background)
    {
        ExtensionPublishEntry published = entry(mode);
        return write(record, published, writeMode);
    }

    bool write(TimeRecordMO *record, ExtensionPublishEntry &published,
        Extension::WriteMode writeMode = Extension::WriteMode::Background)
    {
        if (!published.recordProgress) {
            published.recordProgress = [&published](const QVariantMap &progress) -> Result<void> {
                published.progress = progress;
                return {};
            };
        }
        int answers = 0;
        bool answer = false;
        m_extension->writeCounterItem(record, published, writeMode, [&](bool success) {
            ++answers;
            answer = success;
        });
        m_model->env().advance(CalendarStore::MaximumCommitDelaySeconds);
        if (answers != 1)
            qWarning() << "answered" << answers << "times";
        return answers == 1 && answer;
    }

    // The program ends and starts again: what was not committed is gone, and so is what the
    // work-times' context did not save.
    void restartStore(TimeRecordMO *record)
    {
        for (ExtensionIdentifierMO *link : record->extensionIdentifier()) {
            if (link->isInserted())
                m_model->context()->deleteObject(link);
        }
        CalendarStore::setShared(nullptr);
        m_store = std::make_unique<ICalendarFolderStore>(QStringList { m_calendars->root() }, m_calendars->trash());
        m_store->waitForLoad();
        CalendarStore::setShared(m_store.get());
    }

    QList<CalendarEvent> onDisk(const QString &title) const
    {
        ICalendarFolderStore reread({ m_calendars->root() }, m_calendars->trash());
        reread.waitForLoad();
        QList<CalendarEvent> found;
        for (const CalendarEvent &event : reread.events(local(0), local(23, 59), {}))
            if (event.title.startsWith(title))
                found.append(event);
        return found;
    }

    QList<CalendarEvent> written() const
    {
        const QString work = m_store->calendars(CalendarStore::EntityType::Event).first().identifier;
        return m_store->events(local(0), local(23, 59), { work });
    }

    ExtensionIdentifierMO *onlyLink(TimeRecordMO *record) const
    {
        const QList<ExtensionIdentifierMO *> links = record->extensionIdentifier();
        return links.size() == 1 ? links.first() : nullptr;
    }

    // The extension writes into a calendar of its own file, which holds one event of another
    // program's; it is written on a worker once the store edits it an item at a time.
    QString useFileCalendar(bool onAWorker)
    {
        const QString path = m_calendars->root() + u"/large.ics"_qs;
        CalendarFixture::writeFile(path, CalendarFixture::event("large-1", "Large", "DTSTART:20260108T060000Z\r\n"));
        if (onAWorker)
            m_store->setExcerptBytes(0);
        m_store->reload();
        const QString calendar = m_store->eventsWithExternalIdentifier(u"large-1"_qs, {}).value(0).calendarIdentifier;
        m_extension->setCalendarTokenArray({ TokenDictionary {
            { TokenKeys::Placeholder, TokenKeys::FixedCalendar }, { TokenKeys::CalendarID, calendar } } });
        return calendar.isEmpty() ? QString() : path;
    }

    // How often the user was told that an export failed (a full disk tells of the store too).
    qsizetype exportFailuresTold() const
    {
        return std::count_if(m_model->presenter().notified.cbegin(), m_model->presenter().notified.cend(),
            [](const Error &error) { return error.description.startsWith(u"The report could not be exported"); });
    }

    // Every commit the store has started or armed has ended.
    void settleCommits()
    {
        for (int round = 0; round < 5 && m_store->hasPendingChanges(); ++round) {
            m_store->waitForCommit();
            m_model->env().advance(CalendarStore::MaximumCommitDelaySeconds);
        }
        m_store->waitForCommit();
        // A file whose write failed is read again.
        m_store->waitForLoad();
    }

private Q_SLOTS:
    void init()
    {
        m_model = std::make_unique<ModelStoreFixture>();
        m_model->env().clock()->setDateTime(local(10));
        m_calendars = std::make_unique<CalendarFixture>();
        m_store = std::make_unique<ICalendarFolderStore>(QStringList { m_calendars->root() }, m_calendars->trash());
        m_store->waitForLoad();
        CalendarStore::setShared(m_store.get());
        m_extension = ExtensionCalendar::itemFromDictionary(std::nullopt);
        m_extension->setLifeReporting(true);
        m_extension->setNotesTokenArray({ token(u"note"_qs) });
    }

    void cleanup()
    {
        m_extension.reset();
        CalendarStore::setShared(nullptr);
        m_store.reset();
        m_calendars.reset();
        m_model.reset();
    }

    void templateAndDictionary()
    {
        QCOMPARE(m_extension->extensionTitle(), u"Calendar Extension"_qs);
        QVERIFY(!m_extension->titleTokenArray().isEmpty());
        QVERIFY(m_extension->granted());
        const QVariantMap stored = m_extension->convertToDictionary();
        QCOMPARE(stored.value(u"ExtensionClass"_qs).toString(), u"ExtensionCalendar"_qs);
        for (const QString &key :
            { u"Calendar"_qs, u"Title"_qs, u"Notes"_qs, u"Location"_qs, u"URL"_qs, u"RecogniseEventChanges"_qs })
            QVERIFY2(stored.contains(key), qPrintable(key));
        const QVariantList rows = m_extension->parameterArray();
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows.at(3).toMap().value(u"fieldBinding"_qs).toString(), u"notesTokenArray"_qs);
        QCOMPARE(rows.at(3).toMap().value(u"defaultHeight"_qs).toInt(), 114);
        Extension::registerStandardKinds();
        QVERIFY(Extension::itemFromDictionary(stored));
    }

    // A start makes one placeholder, a repeated start reuses it, the stop turns the same UID
    // into the final event; notes with "," ";" and line breaks come back as they were.
    void startThenStopIsOneEvent()
    {
        TimeRecordMO *counting = record(u"Design"_qs, local(10), 0, true);
        counting->setNote(u"a, b; c\nd\\e"_qs);
        QVERIFY(write(counting, ExtensionPublishMode::Start));
        m_model->env().advance(60);
        QVERIFY(write(counting, ExtensionPublishMode::Start));
        QList<CalendarEvent> events = written();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().title, u"Design - Working..."_qs);
        QCOMPARE(events.first().startDate, local(10));
        QCOMPARE(events.first().endDate, local(10, 30));
        ExtensionIdentifierMO *link = onlyLink(counting);
        QVERIFY(link);
        QVERIFY(link->current());
        QCOMPARE(link->identifier(),
            events.first().calendarItemIdentifier + u':' + events.first().calendarItemExternalIdentifier);

        counting->setCState(TimeRecordMO::WorkTimeState::Stopped);
        counting->setCDuration(45 * 60);
        QVERIFY(write(counting, ExtensionPublishMode::Stop));
        m_model->env().advance(0.6);
        QVERIFY(!m_store->hasPendingChanges());
        ICalendarFolderStore reread({ m_calendars->root() }, m_calendars->trash());
        reread.waitForLoad();
        const auto final = reread.eventsWithExternalIdentifier(events.first().calendarItemExternalIdentifier, {});
        QCOMPARE(final.size(), 1);
        QCOMPARE(final.first().title, u"Design"_qs);
        QCOMPARE(final.first().endDate, local(10, 45));
        QCOMPARE(final.first().notes, u"a, b; c\nd\\e"_qs);
        QVERIFY(!link->current());
    }

    // The store reads its folders in the background. A report that comes before that read is in
    // waits for it: it then finds the placeholder it wrote in an earlier run, instead of failing
    // on a calendar not yet read or writing a second event.
    void reportsWaitForTheStoresFirstRead()
    {
        TimeRecordMO *counting = record(u"Design"_qs, local(10), 0, true);
        QVERIFY(write(counting, ExtensionPublishMode::Start));
        QVERIFY(m_model->context()->save());

        CalendarStore::setShared(nullptr);
        m_store = std::make_unique<ICalendarFolderStore>(QStringList { m_calendars->root() }, m_calendars->trash());
        CalendarStore::setShared(m_store.get());
        counting->setCState(TimeRecordMO::WorkTimeState::Stopped);
        counting->setCDuration(45 * 60);
        ExtensionPublishEntry queued = entry(ExtensionPublishMode::Stop);
        queued.recordProgress = [&queued](const QVariantMap &progress) -> Result<void> {
            queued.progress = progress;
            return {};
        };
        int answers = 0;
        bool answer = false;
        m_extension->writeCounterItem(counting, queued, Extension::WriteMode::Background, [&](bool success) {
            ++answers;
            answer = success;
        });
        QCOMPARE(answers, 0);
        m_store->waitForLoad();
        m_model->env().advance(CalendarStore::MaximumCommitDelaySeconds);
        QCOMPARE(answers, 1);
        QVERIFY(answer);
        QVERIFY(!m_extension->problem());
        const QList<CalendarEvent> events = onDisk(u"Design"_qs);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().title, u"Design"_qs);
        QCOMPARE(events.first().endDate, local(10, 45));
    }

    // A live report is answered once its event is on disk, not when it is staged. Killed before
    // the commit, or after it but before the link was saved, the report is sent again after the
    // restart and the one event gets its final title and times.
    void liveReportsAnswerOnceTheEventIsOnDisk_data()
    {
        QTest::addColumn<bool>("committed");
        QTest::newRow("killed before the commit") << false;
        QTest::newRow("killed before the link was saved") << true;
    }
    void liveReportsAnswerOnceTheEventIsOnDisk()
    {
        QFETCH(bool, committed);
        TimeRecordMO *counting = record(u"Design"_qs, local(10), 0, true);
        QVERIFY(write(counting, ExtensionPublishMode::Start));
        QVERIFY(m_model->context()->save());
        counting->setCState(TimeRecordMO::WorkTimeState::Stopped);
        counting->setCDuration(45 * 60);

        ExtensionPublishEntry queued = entry(ExtensionPublishMode::Stop);
        queued.recordProgress = [&queued](const QVariantMap &progress) -> Result<void> {
            queued.progress = progress;
            return {};
        };
        int answers = 0;
        m_extension->writeCounterItem(
            counting, queued, Extension::WriteMode::Background, [&answers](bool) { ++answers; });
        QCOMPARE(answers, 0);
        if (committed) {
            m_model->env().advance(CalendarStore::CommitDelaySeconds);
            QCOMPARE(answers, 1);
        }
        restartStore(counting);

        QVERIFY(write(counting, queued));
        const QList<CalendarEvent> events = onDisk(u"Design"_qs);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().title, u"Design"_qs);
        QCOMPARE(events.first().endDate, local(10, 45));
        QVERIFY(onlyLink(counting));
        QVERIFY(!onlyLink(counting)->current());
    }

    // The first report of a work-time makes its event under a UID noted in the queue first, so a
    // report sent again after a crash finds that event instead of making another.
    void newEventsAreMadeOnceAcrossACrash()
    {
        TimeRecordMO *counting = record(u"Write"_qs, local(11), 0, true);
        ExtensionPublishEntry queued = entry(ExtensionPublishMode::Start);
        QVERIFY(write(counting, queued));
        QVERIFY(!queued.progress.isEmpty());
        restartStore(counting);
        QVERIFY(write(counting, queued));
        QCOMPARE(onDisk(u"Write"_qs).size(), 1);
        QVERIFY(onlyLink(counting));
    }

    // A disk that refuses the commit answers the waiting reports with a failure of their own: they
    // stay queued, nothing is linked, and the next try writes them.
    void aFailedCommitKeepsItsReportsQueued()
    {
        TimeRecordMO *done = record(u"Full"_qs, local(12), 30);
        ExtensionPublishEntry queued = entry(ExtensionPublishMode::Stop);
        QString error;
        queued.reportError = [&error](const QString &text) { error = text; };
        FileSizeLimit full;
        QVERIFY(full.isOn());
        const bool answer = write(done, queued);
        full.lift();
        QVERIFY(!answer);
        QVERIFY2(!error.isEmpty(), "the report keeps why it failed");
        QVERIFY(!m_extension->problem());
        QVERIFY(done->extensionIdentifier().isEmpty());
        QVERIFY(!m_store->hasPendingChanges());
        QVERIFY(onDisk(u"Full"_qs).isEmpty());

        QVERIFY(write(done, queued));
        QCOMPARE(onDisk(u"Full"_qs).size(), 1);
        QVERIFY(onlyLink(done));
    }

    void missingTitleGivesNoPlaceholderText()
    {
        TimeRecordMO *untitled = record(QString(), local(11), 0, true);
        QVERIFY(write(untitled, ExtensionPublishMode::Start));
        QCOMPARE(written().size(), 1);
        QCOMPARE(written().first().title, u" - Working..."_qs);
    }

    void editsMoveAndDeletionsRemove()
    {
        TimeRecordMO *done = record(u"Review"_qs, local(13), 30);
        QVERIFY(write(done, ExtensionPublishMode::Stop));
        done->setCStartDate(local(14));
        m_extension->updateItemWithIdentifier(onlyLink(done));
        QCOMPARE(written().size(), 1);
        QCOMPARE(written().first().startDate, local(14));
        QCOMPARE(written().first().endDate, local(14, 30));
        m_extension->removeItemWithIdentifier(onlyLink(done));
        QVERIFY(written().isEmpty());
        QVERIFY(!QDir(m_calendars->trash()).entryList(QDir::Files).isEmpty());
        // The delete question names the extension by its title.
        QVERIFY(!m_extension->extensionTitle().isEmpty());
        QCOMPARE(m_extension->removesItemsAs(), m_extension->extensionTitle());

        // The deletion undone: the event is there again as the work-time now is, and the one
        // link follows it, so that the next edit moves it.
        m_extension->restoreItemWithIdentifier(onlyLink(done));
        QCOMPARE(onDisk(u"Review"_qs).size(), 1);
        QCOMPARE(written().first().startDate, local(14));
        QVERIFY(onlyLink(done));
        done->setCStartDate(local(15));
        m_extension->updateItemWithIdentifier(onlyLink(done));
        QCOMPARE(onDisk(u"Review"_qs).size(), 1);
        QCOMPARE(onDisk(u"Review"_qs).first().startDate, local(15));
        m_extension->removeItemWithIdentifier(onlyLink(done));

        // Split at the first ":" only, and nothing without one.
        onlyLink(done)->setIdentifier(u"no-colon"_qs);
        QVERIFY(!m_extension->eventFor(onlyLink(done), m_store.get()));
    }

    void linkFindsTheEventByItsUid()
    {
        TimeRecordMO *done = record(u"Call"_qs, local(15), 10);
        QVERIFY(write(done, ExtensionPublishMode::Stop));
        ExtensionIdentifierMO *link = onlyLink(done);
        const QString uid = link->identifier().section(u':', 1);
        link->setIdentifier(u"gone:"_qs + uid);
        const auto found = m_extension->eventFor(link, m_store.get());
        QVERIFY(found);
        QCOMPARE(found->calendarItemExternalIdentifier, uid);
    }

    void exportWritesEveryWorkTime()
    {
        m_extension->setFlagAsBilled(true);
        QList<TimeRecordMO *> items { record(u"One"_qs, local(8), 30), record(u"Two"_qs, local(9), 20) };
        bool answer = false;
        m_extension->exportManualWithItems(items, [&answer](bool success) { answer = success; });
        QVERIFY(answer);
        QCOMPARE(written().size(), 2);
        QVERIFY(items.at(0)->billed().isValid());
    }

    // An export made while the store still reads its folders (just after the launch) waits for
    // the read, then writes and bills each work-time as it would have at once.
    void anExportWaitsForTheStoresFirstRead()
    {
        m_extension->setFlagAsBilled(true);
        CalendarStore::setShared(nullptr);
        m_store = std::make_unique<ICalendarFolderStore>(QStringList { m_calendars->root() }, m_calendars->trash());
        CalendarStore::setShared(m_store.get());
        TimeRecordMO *early = record(u"Early"_qs, local(8), 30);
        int answers = 0;
        bool answer = false;
        m_extension->exportManualWithItems({ early }, [&](bool success) {
            ++answers;
            answer = success;
        });
        QCOMPARE(answers, 0);
        m_store->waitForLoad();
        QCOMPARE(answers, 1);
        QVERIFY(answer);
        QVERIFY(m_model->presenter().notified.isEmpty());
        QVERIFY(early->billed().isValid());
        QVERIFY(onlyLink(early));
        QCOMPARE(onDisk(u"Early"_qs).size(), 1);
    }

    // An export into a file that the store writes on a worker answers at once; a write that then
    // fails is told as an export's failure is.
    void anExportWrittenOnAWorkerTellsItsFailure()
    {
        const QString path = m_calendars->root() + u"/large.ics"_qs;
        CalendarFixture::writeFile(path, CalendarFixture::event("large-1", "Large", "DTSTART:20260108T060000Z\r\n"));
        m_store->setExcerptBytes(0);
        QVERIFY(m_store->reload());
        const QString large = m_store->eventsWithExternalIdentifier(u"large-1"_qs, {}).value(0).calendarIdentifier;
        QVERIFY(!large.isEmpty());
        m_extension->setCalendarTokenArray({ TokenDictionary {
            { TokenKeys::Placeholder, TokenKeys::FixedCalendar }, { TokenKeys::CalendarID, large } } });
        const QByteArray before = CalendarFixture::read(path);
        TimeRecordMO *exported = record(u"Exported"_qs, local(8), 30);
        FileSizeLimit full;
        QVERIFY(full.isOn());
        bool answer = false;
        m_extension->exportManualWithItems({ exported }, [&](bool success) { answer = success; });
        const bool toldAtOnce = !m_model->presenter().notified.isEmpty();
        m_store->waitForCommit();
        full.lift();
        QVERIFY(answer);
        QVERIFY(!toldAtOnce);
        QCOMPARE(m_model->presenter().notified.size(), 1);
        QCOMPARE(CalendarFixture::read(path), before);
    }

    // A batch of live reports into a file that the store writes on a worker returns before the
    // write, and each report is answered once its event is on disk. A write that fails answers
    // each with a failure and takes back what the batch changed of the links: a new one goes, and
    // a placeholder's link is current again, as of its own write.
    void aBatchIntoALargeFileIsAnsweredOnceWritten_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("written") << false;
        QTest::newRow("the write fails") << true;
    }
    void aBatchIntoALargeFileIsAnsweredOnceWritten()
    {
        QFETCH(bool, full);
        useFileCalendar(false);
        TimeRecordMO *started = record(u"Batched two"_qs, local(9), 30);
        QVERIFY(write(started, ExtensionPublishMode::Start));
        const QDateTime startWritten = onlyLink(started)->timestamp();
        const QString path = useFileCalendar(true);
        QVERIFY(!path.isEmpty());
        const QByteArray before = CalendarFixture::read(path);
        m_model->env().advance(60);

        Extension::ReportBatch batch;
        QList<bool> answers;
        TimeRecordMO *fresh = record(u"Batched one"_qs, local(8), 30);
        for (TimeRecordMO *item : { fresh, started }) {
            auto published = std::make_shared<ExtensionPublishEntry>(entry(ExtensionPublishMode::Stop));
            batch.items.append({ item, published, [&answers](bool success) { answers.append(success); } });
        }
        batch.recordProgress = [](const QList<std::pair<qsizetype, QVariantMap>> &) -> Result<void> { return {}; };
        FileSizeLimit limit(full);
        QCOMPARE(limit.isOn(), full);
        m_extension->writeCounterItemBatch(batch);
        QVERIFY(answers.isEmpty());
        QVERIFY(m_store->hasPendingChanges());
        settleCommits();
        limit.lift();
        QCOMPARE(answers, (QList<bool> { !full, !full }));
        ExtensionIdentifierMO *link = onlyLink(started);
        QVERIFY(link);
        if (!full) {
            QCOMPARE(onDisk(u"Batched"_qs).size(), 2);
            QVERIFY(onlyLink(fresh));
            QVERIFY(!link->current());
            return;
        }
        QCOMPARE(CalendarFixture::read(path), before);
        QVERIFY(fresh->extensionIdentifier().isEmpty());
        QVERIFY(link->current());
        QCOMPARE(link->timestamp(), startWritten);
    }

    // An export whose write fails after it answered (a file the store writes on a worker) takes
    // back what it set: the billed dates it gave and the links it made or moved, but no billed
    // date the work-time had or that the user set since; the user is told once, and undo does
    // not set them again. A small file fails before the answer and sets nothing. Then, with
    // room on the disk, the next export writes each event once.
    void aFailedExportWriteTakesBackWhatItSet_data()
    {
        QTest::addColumn<bool>("onAWorker");
        QTest::newRow("large file, written on a worker") << true;
        QTest::newRow("small file, written at once") << false;
    }
    void aFailedExportWriteTakesBackWhatItSet()
    {
        QFETCH(bool, onAWorker);
        m_extension->setFlagAsBilled(true);
        useFileCalendar(false);
        // A work-time billed before, whose placeholder a start report wrote.
        TimeRecordMO *placeholder = record(u"Placeholder"_qs, local(7), 30);
        const QDateTime billedBefore = local(6);
        placeholder->setBilled(billedBefore);
        QVERIFY(write(placeholder, ExtensionPublishMode::Start));
        ExtensionIdentifierMO *link = onlyLink(placeholder);
        QVERIFY(link);
        const QString linked = link->identifier();
        const QDateTime startWritten = link->timestamp();
        const QString path = useFileCalendar(onAWorker);
        QVERIFY(!path.isEmpty());
        const QByteArray before = CalendarFixture::read(path);
        TimeRecordMO *fresh = record(u"Fresh"_qs, local(8), 30);
        TimeRecordMO *edited = record(u"Edited"_qs, local(9), 30);
        QVERIFY(m_model->context()->save());
        m_model->env().advance(60);

        FileSizeLimit full;
        QVERIFY(full.isOn());
        bool answer = false;
        m_extension->exportManualWithItems({ fresh, placeholder, edited }, [&](bool success) { answer = success; });
        QCOMPARE(answer, onAWorker);
        m_model->env().advance(0.01);
        // The user bills a work-time of the export before its write is in.
        const QDateTime billedByTheUser = local(9, 45);
        edited->setBilled(billedByTheUser);
        m_model->env().advance(0.01);
        settleCommits();
        m_model->env().advance(0.01);
        full.lift();

        QCOMPARE(CalendarFixture::read(path), before);
        QCOMPARE(exportFailuresTold(), 1);
        QVERIFY(!fresh->billed().isValid());
        QVERIFY(fresh->extensionIdentifier().isEmpty());
        QCOMPARE(placeholder->billed(), billedBefore);
        QCOMPARE(onlyLink(placeholder), link);
        QCOMPARE(link->identifier(), linked);
        QCOMPARE(link->timestamp(), startWritten);
        QVERIFY(link->current());
        QCOMPARE(edited->billed(), billedByTheUser);
        m_model->context()->undoManager()->undo();
        QVERIFY(!fresh->billed().isValid());
        QVERIFY(fresh->extensionIdentifier().isEmpty());

        m_extension->setProblem(false);
        m_extension->exportManualWithItems({ fresh, placeholder, edited }, [&](bool success) { answer = success; });
        settleCommits();
        QVERIFY(answer);
        QCOMPARE(exportFailuresTold(), 1);
        QVERIFY(fresh->billed().isValid());
        for (const QString &title : { u"Fresh"_qs, u"Placeholder"_qs, u"Edited"_qs })
            QCOMPARE(onDisk(title).size(), 1);
    }

    // The first event of an export starts the write on a worker, the rest go with the next one:
    // when only the first write fails, only the first work-time loses what the export set.
    void onlyTheWorkTimesOfAFailedWriteLoseTheirFlags()
    {
        m_extension->setFlagAsBilled(true);
        QVERIFY(!useFileCalendar(true).isEmpty());
        TimeRecordMO *first = record(u"First"_qs, local(8), 30);
        TimeRecordMO *second = record(u"Second"_qs, local(9), 30);
        FileSizeLimit full;
        QVERIFY(full.isOn());
        bool answer = false;
        m_extension->exportManualWithItems({ first, second }, [&](bool success) { answer = success; });
        QVERIFY(answer);
        m_store->waitForCommit();
        full.lift();
        settleCommits();
        QCOMPARE(exportFailuresTold(), 1);
        QVERIFY(!first->billed().isValid());
        QVERIFY(first->extensionIdentifier().isEmpty());
        QVERIFY(onDisk(u"First"_qs).isEmpty());
        QVERIFY(second->billed().isValid());
        QVERIFY(onlyLink(second));
        QCOMPARE(onDisk(u"Second"_qs).size(), 1);
    }

    void problemsAreReported_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("calendarIdentifier");
        QTest::addColumn<QString>("problemText");
        QTest::newRow("read-only") << true << QString() << u"Calendar Work does not allow modifications."_qs;
        QTest::newRow("gone") << false << u"missing"_qs << u"Calendar not available."_qs;
    }

    void problemsAreReported()
    {
        QFETCH(bool, readOnly);
        QFETCH(QString, calendarIdentifier);
        QFETCH(QString, problemText);
        const QString work = m_store->calendars(CalendarStore::EntityType::Event).first().identifier;
        if (readOnly) {
            QFile::setPermissions(m_calendars->workFolder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            m_store->reload();
        }
        m_extension->setCalendarTokenArray({ TokenDictionary { { TokenKeys::Placeholder, TokenKeys::FixedCalendar },
            { TokenKeys::CalendarID, calendarIdentifier.isEmpty() ? work : calendarIdentifier } } });
        const bool answer = write(record(u"X"_qs, local(16), 10), ExtensionPublishMode::Stop);
        QFile::setPermissions(
            m_calendars->workFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(!answer);
        QVERIFY(m_extension->problem());
        QCOMPARE(m_extension->problemText(), problemText);
        // While the problem stands nothing is written.
        QVERIFY(!write(record(u"Y"_qs, local(17), 10), ExtensionPublishMode::Stop));
    }

    void notLiveDropsQueuedReports()
    {
        m_extension->setLifeReporting(false);
        QVERIFY(write(record(u"Quiet"_qs, local(18), 10), ExtensionPublishMode::Stop));
        QVERIFY(written().isEmpty());
    }
};

QTEST_GUILESS_MAIN(ExtensionCalendarTest)
#include "ExtensionCalendarTest.moc"
