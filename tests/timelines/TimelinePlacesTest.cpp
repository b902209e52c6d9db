/*
 * Runs the timeline list and the locations pane against a location controller whose position comes
 * from a fake source and whose addresses come from a geocoder that answers inline. A test toggles
 * or adds a place, which stays pending until it calls move() on the source. The controller then
 * creates the place, links it to the timeline and monitors its region, and the views follow. Work
 * that the list delays is reached by advancing the fixture's clock, so init() and the 0.2 second
 * steps matter as much as the calls themselves.
 */
#include "location/LocationController.h"
#include "model/TimelineLocationMO.h"
#include "model/TimelineMO.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/ReverseGeocoder.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "support/EngineTestFixture.h"
#include "support/FakePositionSource.h"
#include "timelines/TimelineDetailViewController.h"
#include "timelines/TimelineKeys.h"
#include "timelines/TimelineListViewController.h"
#include "timelines/TimelineLocationsViewController.h"
#include "timelines/TimelineViewController.h"

#include "TimelineTestSupport.h"

#include <QProgressBar>
#include <QTest>

namespace {

const GeoPoint Wien { 48.2082, 16.3738 };

// Answers every address request at once with one place in Vienna.
class ViennaGeocoder : public ReverseGeocoder {
public:
    // The handler runs before this returns, so a test can check the finished place right after
    // move() without waiting.
    void reverseGeocodeLocation(const GeoPoint &location, Handler handler) override
    {
        ++asked;
        Placemark placemark;
        placemark.name = QStringLiteral("Stephansplatz");
        // The place's subtitle is built from these two entries, locality before country: "Wien,
        // Austria".
        placemark.addressDictionary = { { QStringLiteral("Locality"), QStringLiteral("Wien") },
            { QStringLiteral("Country"), QStringLiteral("Austria") } };
        // The answer is centred on the position asked about, so the user counts as inside the new
        // place at once.
        placemark.location = location;
        placemark.regionRadius = 90;
        handler(QList<Placemark> { placemark });
    }
    int asked = 0;
};

} // namespace

// The timeline views tie timelines to the place where the user is through the real location
// controller, engine and store; only the position comes from a fake source.
class TimelinePlacesTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestFixture> m_fixture;
    std::unique_ptr<AnsweringAlerts> m_alerts;
    std::shared_ptr<LocationController> m_controller;
    // Borrowed: the controller owns the source, so this pointer is good just as long as the
    // controller lives, and init() sets it anew.
    FakePositionSource *m_source = nullptr;
    std::unique_ptr<TimelineViewController> m_content;
    TimelineMO *m_timeline = nullptr;
    // Raised by the observer that init() adds. Tests compare it with an earlier reading or a lower
    // bound.
    int m_regionChanges = 0;

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<EngineTestFixture>();
        m_alerts = std::make_unique<AnsweringAlerts>();
        auto source = std::make_unique<FakePositionSource>();
        // The raw pointer has to be taken before ownership moves into the controller.
        m_source = source.get();
        m_controller = std::make_shared<LocationController>(std::move(source), std::make_unique<ViennaGeocoder>());
        // Set before the view controller is built, so the views work with this controller from
        // their first use.
        LocationController::setSharedLocationController(m_controller);
        m_timeline = m_fixture->timeline(QStringLiteral("My Timeline"), 1);
        QVERIFY(m_fixture->save());
        // Called for its effect; the result is not needed here.
        m_fixture->engine();
        m_regionChanges = 0;
        // This test object outlives each single test, so cleanup() has to remove the observer, or
        // every change would be counted once more per test run before.
        NotificationCenter::defaultCenter()->addObserver(this, TimelineKeys::ChangeOfRegionsNotification, nullptr,
            [this](const Notification &) { ++m_regionChanges; });
        m_content = std::make_unique<TimelineViewController>();
        m_content->show();
        // The list selects its timeline after this delay. Without the wait, toggleLocation() would
        // have no selected timeline to act on.
        m_fixture->env().advance(TimelineListViewController::SelectDelaySeconds);
    }
    void cleanup()
    {
        // The views go first, because they use the alerts, the controller and the fixture's
        // objects that are released below.
        m_content.reset();
        NotificationCenter::defaultCenter()->removeObserver(this);
        // Drops the shared reference too; otherwise the controller and its fake source would
        // outlive the reset on the next line.
        LocationController::setSharedLocationController(nullptr);
        m_controller.reset();
        m_alerts.reset();
        m_fixture.reset();
    }

    void tileTiesAndUntiesTheCurrentPlace()
    {
        TimelineListViewController *list = m_content->listViewController();
        QCOMPARE(m_timeline->locationImageTipText(), u"Add to current location"_qs);
        list->toggleLocation();
        // No position has arrived yet, so the timeline reports a lookup in progress. The move()
        // below completes it.
        QVERIFY(m_timeline->refreshInformation());
        m_source->move(Wien);
        QVERIFY(!m_timeline->refreshInformation());
        QCOMPARE(m_timeline->locations().size(), 1);
        TimelineLocationMO *place = m_timeline->locations().first();
        QCOMPARE(place->insideLocation(), 1);
        QCOMPARE(place->title(), u"Stephansplatz"_qs);
        QCOMPARE(place->displayTitleSub(), u"Wien, Austria"_qs);
        QVERIFY(m_controller->monitoredRegionIdentifiers().contains(place->buid()));
        QVERIFY(m_regionChanges >= 1);
        QCOMPARE(m_timeline->locationImageTipText(), u"Remove from current location"_qs);
        QVERIFY(m_alerts->messages.isEmpty());

        // The list reselects the current timeline a moment after the place change.
        m_fixture->env().advance(0.2);
        QCOMPARE(list->selectedTimeline(), m_timeline);
        // Read after the delay, so notifications from adding the place are already counted and the
        // removal has to account for exactly one more.
        const int changes = m_regionChanges;
        // Unlinking needs no position, so its result can be checked without another move().
        list->toggleLocation();
        QVERIFY(m_timeline->locations().isEmpty());
        QCOMPARE(m_regionChanges, changes + 1);
        // Unlinked only: the place and its monitoring stay.
        QVERIFY(!place->isDeleted());
        QVERIFY(m_controller->monitoredRegionIdentifiers().contains(place->buid()));

        // Deleting the place stops its monitoring first.
        m_fixture->context()->deleteObject(place);
        QVERIFY(!m_controller->monitoredRegionIdentifiers().contains(place->buid()));
    }

    void locationServicesOffShowTheMessage()
    {
        m_source->enabled = false;
        m_content->listViewController()->toggleLocation();
        // Compares the whole list, so a second alert for the same toggle would fail as well.
        QCOMPARE(m_alerts->messages, QStringList { u"Location services are not enabled"_qs });
        QVERIFY(!m_timeline->refreshInformation());
        QVERIFY(m_timeline->locations().isEmpty());
    }

    void locationsPaneAddsTheCurrentPlaceOnce()
    {
        // The detail view has to be brought up first; its mode button then puts the locations pane
        // in place.
        m_content->navigateForward();
        m_content->detailViewController()->viewModeButtonAction(TimelineDetailViewController::Locations);
        auto *pane = qobject_cast<TimelineLocationsViewController *>(
            m_content->detailViewController()->currentViewController());
        QVERIFY(pane);
        pane->addLocation();
        // isVisibleTo() asks about the indicator relative to the pane, so the result does not
        // depend on whether the windows above it are showing.
        QVERIFY(pane->progressIndicator()->isVisibleTo(pane));
        m_source->move(Wien);
        QVERIFY(!pane->progressIndicator()->isVisibleTo(pane));
        QCOMPARE(pane->tableSourceArray().size(), 1);
        // The same spot again finds the same place and selects its row.
        pane->addLocation();
        QCOMPARE(pane->tableSourceArray().size(), 1);
        QCOMPARE(pane->selectedRow(), 0);
        // Counts the places in the store, not the rows, so a duplicate left without a link would
        // be noticed too.
        QCOMPARE(TimelineLocationMO::allTimelineLocationsInContext().size(), 1);
    }

    void placesFilterFollowsTheUserAcrossPlaces()
    {
        // Has no place of its own, so the filter must hide it while the user is at the place of
        // the other timeline.
        TimelineMO *other = m_fixture->timeline(QStringLiteral("Elsewhere"), 2);
        UserDefaults::standardUserDefaults()->setBool(true, TimelineKeys::ShowLocationTimelines);
        TimelineListViewController *list = m_content->listViewController();
        list->toggleLocationOfTimeline(m_timeline);
        m_source->move(Wien);
        m_fixture->env().advance(0.2);
        QCOMPARE(list->arrangedObjects(), QList<TimelineMO *> { m_timeline });
        QCOMPARE(list->locationSegmentImage(), u"timelineLocationButtonOn"_qs);
        // Leaving the place lists every timeline again.
        m_source->move({ Wien.latitude + 0.05, Wien.longitude });
        m_fixture->env().advance(0.2);
        QCOMPARE(list->arrangedObjects().size(), 2);
        QVERIFY(list->arrangedObjects().contains(other));
    }
};

QTEST_MAIN(TimelinePlacesTest)
#include "TimelinePlacesTest.moc"
