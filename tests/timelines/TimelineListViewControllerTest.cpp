/*
 * Qt tests for the list of timelines: which tile is selected, which timeline is current and what
 * is stored as the default after opening, choosing, adding, filtering, archiving, removing and
 * dropping contact cards. init() gives every test a fresh fixture with three timelines, one of
 * them archived, and the test then builds the view controller, usually through open(). The list
 * selects its tile only after a delay, so the fixture's clock has to be moved on before the
 * selection is looked at. Many checks compare the list's selection, the current timeline of the
 * shared CountController and the DefaultTimeline string separately, because one can change while
 * the others stay.
 */
#include "timelines/TimelineListViewController.h"
#include "model/ClientMO.h"
#include "model/ReportMO.h"
#include "model/ReportResultRow.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineLocationMO.h"
#include "model/TimelineMO.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "support/EngineTestFixture.h"
#include "timelines/TimelineCollectionView.h"
#include "timelines/TimelineDetailViewController.h"
#include "timelines/TimelineKeys.h"
#include "timelines/TimelinePane.h"
#include "timelines/TimelineViewController.h"
#include "widgets/FieldNotice.h"

#include "TimelineTestSupport.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

class TimelineListViewControllerTest : public QObject {
    Q_OBJECT

private:
    // The stored value is compared with a timeline's buid() throughout, so it holds an identifier
    // and not a title.
    QString defaultTimeline() const
    {
        return UserDefaults::standardUserDefaults()->stringForKey(QStringLiteral("DefaultTimeline"));
    }
    // Keeps the order of the list, so a title's index here also serves as its row in the
    // collection view's model.
    QStringList listedTitles() const
    {
        QStringList titles;
        for (TimelineMO *timeline : m_content->listViewController()->arrangedObjects())
            titles.append(timeline->title());
        return titles;
    }
    TimelineListViewController *list() const { return m_content->listViewController(); }
    // Opens the popover's content as the counter band does, and lets the list select.
    void open()
    {
        m_content = std::make_unique<TimelineViewController>();
        // Without this step the list would have its tiles but no selection yet, and checks on
        // selectedTimeline() would come too early.
        m_fixture->env().advance(TimelineListViewController::SelectDelaySeconds);
    }
    // Makes a place that counts as one the user is in and ties it to each given timeline. The
    // centre is the same for every place made here, so two places in one test differ only in
    // radius and in their timelines.
    TimelineLocationMO *placeInside(const QList<TimelineMO *> &timelines, double radius)
    {
        auto *place = m_fixture->context()->insertNewObject<TimelineLocationMO>(TimelineLocationMO::EntityName);
        place->setLatitude(48.2);
        place->setLongitude(16.37);
        place->setRadius(radius);
        place->setInsideLocation(1);
        for (TimelineMO *timeline : timelines)
            timeline->addLocationsObject(place);
        return place;
    }

    std::unique_ptr<EngineTestFixture> m_fixture;
    // Shared with SystemBeepInterface, while the test keeps its own hold on the object to read how
    // often it beeped.
    std::shared_ptr<CountingBeep> m_beep;
    std::unique_ptr<AnsweringAlerts> m_alerts;
    std::unique_ptr<TimelineViewController> m_content;
    // Plain pointers to objects the fixture makes. init() sets them anew for each test, and they
    // are not to be used once cleanup() has reset the fixture.
    TimelineMO *m_work = nullptr;
    TimelineMO *m_home = nullptr;
    TimelineMO *m_old = nullptr;

private Q_SLOTS:
    // Qt Test calls this before each test function, and before each row of one with a _data slot,
    // so no row depends on what an earlier one changed.
    void init()
    {
        m_fixture = std::make_unique<EngineTestFixture>();
        m_beep = std::make_shared<CountingBeep>();
        SystemBeepInterface::setShared(m_beep);
        m_alerts = std::make_unique<AnsweringAlerts>();
        // The expected lists run My Timeline, Home, Old, which is the order of the falling numbers
        // 3, 2, 1 given here. Changing a number can therefore change the expected titles in many
        // tests.
        m_work = m_fixture->timeline(QStringLiteral("My Timeline"), 3);
        m_home = m_fixture->timeline(QStringLiteral("Home"), 2);
        m_old = m_fixture->timeline(QStringLiteral("Old"), 1);
        // Being archived keeps Old out of the list until a test turns on the archive or places
        // filter.
        m_old->setArchived(true);
        QVERIFY(m_fixture->save());
        m_fixture->engine();
    }
    // Takes things down from the user inwards: the view controller goes first because it works on
    // the fixture's objects, and the fixture goes last.
    void cleanup()
    {
        m_content.reset();
        m_alerts.reset();
        SystemBeepInterface::setShared(nullptr);
        m_fixture.reset();
    }

    void openingSelectsTheCurrentTimelineWithoutWritingIt()
    {
        // Home is the second tile, so a list that merely selected its first row would fail here.
        CountController::sharedCountController()->setCurrentTimeline(m_home);
        const QString before = defaultTimeline();
        // Set up after setCurrentTimeline(), so the expected count of 0 covers only what opening
        // the list does.
        QSignalSpy changes(CountController::sharedCountController(), &CountController::currentTimelineChanged);
        m_content = std::make_unique<TimelineViewController>();
        // False before the delay and true after it: the tiles are already listed at this point,
        // but the selection has not been made.
        QVERIFY(!list()->updateSelection());
        QCOMPARE(listedTitles(), (QStringList { u"My Timeline"_qs, u"Home"_qs }));
        m_fixture->env().advance(TimelineListViewController::SelectDelaySeconds);
        QCOMPARE(list()->selectedTimeline(), m_home);
        QVERIFY(list()->updateSelection());
        QCOMPARE(defaultTimeline(), before);
        QCOMPARE(changes.count(), 0);
    }

    void clickingATileMakesItCurrentAndReturnCloses()
    {
        open();
        // Confirms the starting point, so that choosing m_home next is a real change and not a
        // repeat of the current timeline.
        QCOMPARE(list()->selectedTimeline(), m_work);
        list()->selectTimeline(m_home);
        QCOMPARE(CountController::sharedCountController()->currentTimeline(), m_home);
        QCOMPARE(defaultTimeline(), m_home->buid());

        QSignalSpy closing(m_content.get(), &TimelineViewController::closeRequested);
        // The key goes to the collection view, while the close request is expected from the
        // content controller that holds the list.
        QTest::keyClick(list()->collectionView(), Qt::Key_Return);
        QCOMPARE(closing.count(), 1);
    }

    // On a busy machine a click on a tile can be handled before the list's own delayed selection
    // of the current timeline: the click is the user's choice, and that selection must not undo it.
    void aTileClickedBeforeTheListSelectsItsTimelineIsKept_data()
    {
        QTest::addColumn<bool>("backFromDetails");
        QTest::newRow("just opened") << false;
        QTest::newRow("back from the details") << true;
    }
    void aTileClickedBeforeTheListSelectsItsTimelineIsKept()
    {
        QFETCH(bool, backFromDetails);
        CountController::sharedCountController()->setCurrentTimeline(m_work);
        m_content = std::make_unique<TimelineViewController>();
        // The click position below comes from visualRect(), which needs the view to have laid out
        // its tiles.
        m_content->show();
        if (backFromDetails) {
            m_fixture->env().advance(TimelineListViewController::SelectDelaySeconds);
            m_content->navigateForward();
            // The clock is not moved after going back, so the click lands while the list's delayed
            // selection is still to come.
            m_content->navigateBack();
        }
        TimelineCollectionView *view = list()->collectionView();
        // Home is row 1 here. Were the title not listed, indexOf() would give -1, and the check on
        // the rectangle is there to stop the test before it clicks.
        const QRect home = view->visualRect(view->model()->index(listedTitles().indexOf(u"Home"_qs), 0));
        QVERIFY(home.isValid());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, home.topLeft() + QPoint(40, 20));
        // Lets the delayed selection fall due after the click; m_work was current before it, so a
        // selection that ignored the click would bring m_work back.
        m_fixture->env().advance(TimelineListViewController::SelectDelaySeconds);
        QCOMPARE(list()->selectedTimeline(), m_home);
        QCOMPARE(CountController::sharedCountController()->currentTimeline(), m_home);
        QCOMPARE(defaultTimeline(), m_home->buid());
    }

    void choosingAtAPlaceRecordsTheChoiceOnThePlace()
    {
        // Set before open(), so the list already takes places into account when it makes its first
        // selection.
        UserDefaults::standardUserDefaults()->setBool(true, TimelineKeys::ShowLocationTimelines);
        TimelineLocationMO *place = placeInside({ m_work, m_home }, 80);
        // Read before opening, so the later comparison covers both the opening and the choice.
        const QString stored = defaultTimeline();
        open();
        list()->selectTimeline(m_home);
        QCOMPARE(place->currentTimeline(), m_home->buid());
        // The stored default stays for when the user is elsewhere.
        QCOMPARE(defaultTimeline(), stored);
        QCOMPARE(CountController::sharedCountController()->currentTimeline(), m_home);
    }

    void addingNumbersTheTimelineMakesItCurrentAndShowsItsDefaults()
    {
        open();
        list()->addTimeline();
        TimelineMO *added = list()->selectedTimeline();
        QVERIFY(added);
        // The fixture already has a "My Timeline", so the new one gets that title with the number
        // 1 after it.
        QCOMPARE(added->title(), u"My Timeline 1"_qs);
        QCOMPARE(listedTitles().first(), u"My Timeline 1"_qs);
        QCOMPARE(CountController::sharedCountController()->currentTimeline(), added);
        QCOMPARE(defaultTimeline(), added->buid());
        // The new timeline is selected and current at once, but the list page (0) stays until the
        // clock has moved; the details page (1) follows within 0.1 seconds.
        QCOMPARE(m_content->currentPage(), 0);
        m_fixture->env().advance(0.1);
        QCOMPARE(m_content->currentPage(), 1);
        TimelineDetailViewController *detail = m_content->detailViewController();
        QCOMPARE(detail->timeline(), added);
        QCOMPARE(detail->currentViewController()->objectName(), u"timelineDefaultsViewController"_qs);
    }

    void addingAtAPlaceGivesTheSmallerPlace()
    {
        UserDefaults::standardUserDefaults()->setBool(true, TimelineKeys::ShowLocationTimelines);
        placeInside({ m_work }, 300);
        // The user is inside both places, with radii 300 and 60. The new timeline must be tied to
        // the one of 60 alone, although the current timelines differ in which place they belong
        // to.
        TimelineLocationMO *small = placeInside({ m_home }, 60);
        open();
        list()->addTimeline();
        TimelineMO *added = list()->selectedTimeline();
        QVERIFY(added);
        QCOMPARE(added->locations(), QList<TimelineLocationMO *> { small });
    }

    void filtersNeverChangeTheCurrentTimeline_data()
    {
        QTest::addColumn<int>("segment");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("image");
        // Segment 1 is the archive filter and segment 0 the places filter. The second row has no
        // place to filter by, so the list stays as it was and only the button's image tells that
        // the filter found no location.
        QTest::newRow("archived shown") << 1 << QStringList { u"My Timeline"_qs, u"Home"_qs, u"Old"_qs }
                                        << u"timelineArchiveButtonOn"_qs;
        QTest::newRow("places, inside none")
            << 0 << QStringList { u"My Timeline"_qs, u"Home"_qs } << u"timelineLocationButtonNoLocation"_qs;
    }
    void filtersNeverChangeTheCurrentTimeline()
    {
        QFETCH(int, segment);
        QFETCH(QStringList, listed);
        QFETCH(QString, image);
        CountController::sharedCountController()->setCurrentTimeline(m_home);
        open();
        // Watches from after the opening, so only the filter's own effect is counted.
        QSignalSpy changes(CountController::sharedCountController(), &CountController::currentTimelineChanged);
        list()->segmentetControlAction(segment);
        QCOMPARE(listedTitles(), listed);
        QCOMPARE(segment == 0 ? list()->locationSegmentImage() : list()->archiveSegmentImage(), image);
        // The filter may rebuild the list around Home, yet the selection has to stay on it without
        // being reported as a new choice.
        QCOMPARE(list()->selectedTimeline(), m_home);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(defaultTimeline(), m_home->buid());
    }

    void placesFilterListsTheTimelinesOfThePlaceArchivedIncluded()
    {
        UserDefaults::standardUserDefaults()->setBool(true, TimelineKeys::ShowArchivedTimelines);
        UserDefaults::standardUserDefaults()->setBool(true, TimelineKeys::ShowLocationTimelines);
        // With the filter on, only timelines tied to the place are listed: My Timeline drops out
        // although it is not archived, and Old stays although it is.
        placeInside({ m_home, m_old }, 80);
        CountController::sharedCountController()->setCurrentTimeline(m_home);
        open();
        QCOMPARE(listedTitles(), (QStringList { u"Home"_qs, u"Old"_qs }));
        QCOMPARE(list()->locationSegmentImage(), u"timelineLocationButtonOn"_qs);
    }

    void archivingTheCurrentTimelineKeepsItCurrent()
    {
        CountController::sharedCountController()->setCurrentTimeline(m_home);
        open();
        QSignalSpy changes(CountController::sharedCountController(), &CountController::currentTimelineChanged);
        list()->toggleArchived();
        QVERIFY(m_home->archived());
        QCOMPARE(listedTitles(), QStringList { u"My Timeline"_qs });
        // The archived timeline has left the list, so nothing is selected, while the engine goes
        // on with m_home as current. Selection and current timeline are allowed to differ here.
        QCOMPARE(list()->selectedTimeline(), nullptr);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(CountController::sharedCountController()->currentTimeline(), m_home);
        // Showing archived timelines brings the tile and its selection back, which the next toggle
        // needs, since it acts on the selected timeline.
        list()->segmentetControlAction(1);
        QCOMPARE(list()->selectedTimeline(), m_home);
        list()->toggleArchived();
        QVERIFY(!m_home->archived());
        QCOMPARE(changes.count(), 0);
    }

    void removingSoftDeletesAndAsksWhenWorkTimesExist_data()
    {
        QTest::addColumn<bool>("withWorkTime");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("removed");
        // The answer is set to no on purpose: the timeline is removed all the same, which shows
        // that no question decided it.
        QTest::newRow("no work-times, no question") << false << false << true;
        QTest::newRow("work-times, confirmed") << true << true << true;
        QTest::newRow("work-times, declined") << true << false << false;
    }
    void removingSoftDeletesAndAsksWhenWorkTimesExist()
    {
        QFETCH(bool, withWorkTime);
        QFETCH(bool, answer);
        QFETCH(bool, removed);
        TimeRecordMO *record = withWorkTime
            ? m_fixture->finished(m_work, QDateTime(QDate(2026, 1, 5), QTime(8, 0), Qt::UTC), 600)
            : nullptr;
        QVERIFY(m_fixture->save());
        m_alerts->answer = answer;
        open();
        QCOMPARE(list()->selectedTimeline(), m_work);
        QTest::keyClick(list()->collectionView(), Qt::Key_Delete);
        QCOMPARE(m_alerts->questions.size(), withWorkTime ? 1 : 0);
        // Removal only marks the timeline as defunct. The object stays in the context, so the
        // work-time can go on pointing at it.
        QCOMPARE(m_work->defunct(), removed);
        QVERIFY(!m_work->isDeleted());
        if (record)
            QCOMPARE(record->timeline(), m_work);
        if (removed) {
            QCOMPARE(listedTitles(), QStringList { u"Home"_qs });
            // The first listed timeline took over, through the engine.
            QCOMPARE(CountController::sharedCountController()->currentTimeline(), m_home);
            QCOMPARE(defaultTimeline(), m_home->buid());
            QCOMPARE(list()->selectedTimeline(), m_home);
        } else {
            QCOMPARE(CountController::sharedCountController()->currentTimeline(), m_work);
        }
    }

    // The question before a removal says what becomes of the timeline's work-times, and it holds:
    // they stay in the list of recent work-times and the reports still count them.
    void theRemovalQuestionSaysWhatBecomesOfTheWorkTimes()
    {
        const QDateTime start(QDate(2026, 1, 5), QTime(8, 0), Qt::UTC);
        TimeRecordMO *record = m_fixture->finished(m_work, start, 600);
        QVERIFY(m_fixture->save());
        open();
        QCOMPARE(list()->selectedTimeline(), m_work);
        // The answer is not set in this test; the removal that follows shows that AnsweringAlerts
        // confirms unless told otherwise.
        list()->removeTimeline();
        QVERIFY(m_work->defunct());
        QCOMPARE(m_alerts->details.size(), 1);
        const QString detail = m_alerts->details.constFirst();
        QVERIFY2(
            detail.contains(u"still show"_qs) && detail.contains(u"reports still count them"_qs), qPrintable(detail));

        QVERIFY(TimeRecordMO::arrayWithNewestTimeRecordsInContext(m_fixture->context(), 0, 5).contains(record));
        ReportMO *day = ReportMO::createReportType(1, m_fixture->context());
        // The range is taken from the work-time's own start and set before the results are
        // gathered. The single record of 600 must then give a count of 1 and a total of 600,
        // although its timeline is defunct.
        day->updateFromToForDate(start, 0);
        day->reportResultArrayInContext(m_fixture->context());
        QCOMPARE(day->recordCount(), 1);
        QCOMPARE(day->totalDuration(), 600.0f);
    }

    void removingTheLastTimelineMakesANewOne()
    {
        // Both are taken out before opening, which leaves m_work as the last one that can be
        // removed.
        m_home->markDefunct();
        m_old->markDefunct();
        open();
        list()->removeTimeline();
        QVERIFY(m_work->defunct());
        QCOMPARE(listedTitles().size(), 1);
        TimelineMO *current = CountController::sharedCountController()->currentTimeline();
        // The pointer is tested first, so defunct() is not called on null. The replacement has to
        // be a different timeline that is not itself marked as removed.
        QVERIFY(current && current != m_work && !current->defunct());
        QCOMPARE(defaultTimeline(), current->buid());
    }

    void droppedCardMakesAClientTimeline_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<qint64>("padding");
        QTest::addColumn<bool>("created");
        // Said below the tiles when the card is refused, where the desktop sounds no beep.
        QTest::addColumn<QString>("refusal");
        QTest::newRow("card data") << u"data"_qs << u"A-1"_qs << qint64(0) << true << QString();
        QTest::newRow("card file") << u"file"_qs << u"A-2"_qs << qint64(0) << true << QString();
        QTest::newRow("card without identifier")
            << u"data"_qs << QString() << qint64(0) << false
            << u"The card has no UID, so it names no address-book entry and cannot become a client."_qs;
        // The padding alone is 1024 * 1024 = 1048576 line breaks, so together with the card's own
        // text the file is certain to be over the limit.
        QTest::newRow("card file over 1 MiB")
            << u"file"_qs << u"A-3"_qs << qint64(1024 * 1024) << false
            << u"The drop holds no contact card that can be read: a card file may hold at most 1 MB."_qs;
    }
    void droppedCardMakesAClientTimeline()
    {
        QFETCH(QString, how);
        QFETCH(QString, uid);
        QFETCH(qint64, padding);
        QFETCH(bool, created);
        QFETCH(QString, refusal);
        open();
        QByteArray card = vCard(uid, u"Huber;Anna"_qs);
        card.append(QByteArray(padding, '\n'));
        QMimeData data;
        // Lives until the function returns, so the card file is still there when acceptDrop()
        // reads it.
        QTemporaryDir dir;
        if (how == u"data") {
            data.setData(QStringLiteral("text/vcard"), card);
        } else {
            QFile file(dir.filePath(QStringLiteral("anna.vcf")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(card);
            // Closing writes out what is still buffered, so the drop finds the whole card on disk.
            file.close();
            data.setUrls({ QUrl::fromLocalFile(file.fileName()) });
        }
        // True for all four rows, even the two refused below: a missing UID or too large a file
        // shows up only when the drop is accepted, not while it is judged.
        QVERIFY(list()->validateDrop(&data));
        const qsizetype before = listedTitles().size();
        QCOMPARE(list()->acceptDrop(&data), created);
        QCOMPARE(m_beep->beeps, created ? 0 : 1);
        const FieldNotice *notice = FieldNotice::current();
        // Without a notice both sides are empty strings, so the same comparison also proves that a
        // successful drop says nothing.
        QCOMPARE(notice ? notice->text() : QString(), refusal);
        if (notice)
            QCOMPARE(notice->field(), list()->collectionView());
        // The current notice is reached through a static call and not through this test's objects,
        // so it is put away before the next row looks for one.
        FieldNotice::hide();
        if (!created) {
            // A refused card must leave neither a timeline nor a client behind.
            QCOMPARE(listedTitles().size(), before);
            QVERIFY(ClientMO::allClientsInContext().isEmpty());
            return;
        }
        TimelineMO *timeline = list()->selectedTimeline();
        QVERIFY(timeline);
        // The card gives the name as "Huber;Anna", family name first, and the title turns it
        // round.
        QCOMPARE(timeline->title(), u"Anna Huber"_qs);
        QVERIFY(timeline->client());
        QCOMPARE(timeline->client()->title(), u"Anna Huber"_qs);
        QCOMPARE(CountController::sharedCountController()->currentTimeline(), timeline);
        // Checked without moving the clock, so it speaks for the moment right after the drop.
        QCOMPARE(m_content->currentPage(), 0);
    }

    void aCardDroppedOnTheTilesGoesThroughTheView()
    {
        open();
        QMimeData data;
        data.setData(QStringLiteral("text/vcard"), vCard(u"D-1"_qs, u"Dorn;Dora"_qs));
        // Drag events for an item view arrive at its viewport, so sending them there exercises the
        // view's own handling instead of calling validateDrop() and acceptDrop() directly.
        QWidget *viewport = list()->collectionView()->viewport();
        const QPoint at(20, 20);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(list()->selectedTimeline()->title(), u"Dora Dorn"_qs);
        QCOMPARE(CountController::sharedCountController()->currentTimeline(), list()->selectedTimeline());
    }

    void otherDropsAreRefused()
    {
        open();
        QMimeData text;
        // The text begins like a card but is offered as plain text, and that is not enough to be
        // taken for one.
        text.setText(QStringLiteral("BEGIN:VCARD"));
        QVERIFY(!list()->validateDrop(&text));
        QMimeData picture;
        picture.setUrls({ QUrl::fromLocalFile(QStringLiteral("/tmp/picture.png")) });
        QVERIFY(!list()->validateDrop(&picture));
    }

    void placeToggleUntiesThePlacesTheUserIsIn()
    {
        TimelineLocationMO *place = placeInside({ m_work }, 80);
        open();
        QCOMPARE(m_work->locationImageTipText(), u"Remove from current location"_qs);
        int regions = 0;
        // The callback counts into a local variable through a reference, so the registration must
        // not outlast this function. It is made after open(), so only the toggle's notification is
        // counted.
        NotificationCenter::defaultCenter()->addObserver(
            this, TimelineKeys::ChangeOfRegionsNotification, nullptr, [&regions](const Notification &) { ++regions; });
        list()->toggleLocation();
        QVERIFY(m_work->locations().isEmpty());
        // Only the tie between timeline and place is undone; the place itself stays in the
        // context.
        QVERIFY(!place->isDeleted());
        QCOMPARE(regions, 1);
        QCOMPARE(m_work->locationImageTipText(), u"Add to current location"_qs);
        NotificationCenter::defaultCenter()->removeObserver(this);
    }

    void menusFollowTheSelection()
    {
        open();
        // Called by hand because the menu is never shown here. It has to run again after the
        // timeline changes, since the action texts are brought up to date at that point.
        list()->menuWillOpen(list()->contextMenu());
        QStringList texts;
        for (QAction *action : list()->contextMenu()->actions())
            texts.append(action->text());
        QVERIFY(texts.contains(u"Archive Timeline"_qs));
        QVERIFY(texts.contains(u"Add to current location"_qs));
        m_work->setArchived(true);
        list()->menuWillOpen(list()->contextMenu());
        texts.clear();
        for (QAction *action : list()->contextMenu()->actions())
            texts.append(action->text());
        QVERIFY(texts.contains(u"Unarchive Timeline"_qs));
    }
};

// Provides main() with the application object that the widgets need. The moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TimelineListViewControllerTest)
#include "TimelineListViewControllerTest.moc"
