/*
 * Runs the place objects, the additions bound to them and the timeline places against a fake of
 * the location services. init() gives each test a new store and registers a new fake as the shared
 * monitoring before any model call is made. Model code hands the fake its callbacks, which wait in
 * two queues until the test answers them, so a test can check an object both while a request is
 * open and after its answer. Starting and stopping of monitoring is only recorded, for the tests
 * to compare.
 */
#include "model/AdditionJourneyMO.h"
#include "model/AdditionLocationMO.h"
#include "model/LocationMO.h"
#include "model/PlaceMonitoringInterface.h"
#include "model/ReportMO.h"
#include "model/ReportResultRow.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineLocationMO.h"
#include "model/TimelineMO.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "support/ModelStoreFixture.h"

#include <QTest>

namespace {

const GeoPoint Wien { 48.2082, 16.3738 };

// 1 metre north is about 1/111195 of a degree.
GeoPoint north(const GeoPoint &from, double metres)
{
    // Moving along the meridian keeps the conversion independent of the latitude: 45 metres add 45
    // / 111195, about 0.000405 degrees. An eastward step would need the cosine of the latitude as
    // well.
    return { from.latitude + metres / 111195.0, from.longitude };
}

// Answers geocoding and position requests when the test says so, and records the monitoring.
class FakePlaceMonitoring : public PlaceMonitoringInterface {
public:
    // The handler is queued and not called, so the place can be checked while its address is still
    // open. The point is ignored: answers are matched to requests by order alone.
    void geocodeLocation(const GeoPoint &, GeocodeHandler handler) override { geocodes.append(handler); }
    QString requestCurrentLocation(LocationHandler handler) override
    {
        // A refusal is the returned text, and the handler is dropped without being called. An
        // empty string tells the caller that the request is queued.
        if (!servicesOn)
            return locationServicesOffText();
        positions.append(handler);
        return {};
    }
    void startMonitoringForRegion(const CircularRegion &region) override { started.append(region); }
    // The identifier is all that is kept of a stopped region;
    // deletingAPlaceStopsItsMonitoringFirst() compares it with the buid of the place.
    void stopMonitoringForRegion(const CircularRegion &region) override { stopped.append(region.identifier); }

    void answerGeocode(const std::optional<QList<Placemark>> &placemarks)
    {
        // A failing QVERIFY leaves this helper only, not the test that called it. It keeps
        // takeFirst() from running on an empty list.
        QVERIFY(!geocodes.isEmpty());
        // The handler leaves the queue before it is called, so it runs once at most, and a request
        // made from inside it is queued as a new one.
        geocodes.takeFirst()(placemarks);
    }
    void answerPosition(const Result<GeoPoint> &position)
    {
        QVERIFY(!positions.isEmpty());
        // Answering a position can put a geocoding request into the other queue, as
        // addingTheCurrentPlace() shows; that one needs its own answerGeocode().
        positions.takeFirst()(position);
    }

    bool servicesOn = true;
    QList<GeocodeHandler> geocodes;
    QList<LocationHandler> positions;
    QList<CircularRegion> started;
    QStringList stopped;
};

// The default radius of 120 lies above the fifty metre minimum, so a test can tell a radius taken
// from the placemark from the minimum.
Placemark wienPlacemark(double radius = 120)
{
    Placemark placemark;
    placemark.name = QStringLiteral("Stephansplatz");
    placemark.addressDictionary = { { QStringLiteral("City"), QStringLiteral("Wien") },
        { QStringLiteral("Country"), QStringLiteral("Austria") } };
    placemark.location = Wien;
    placemark.regionRadius = radius;
    return placemark;
}

} // namespace

// Places and their additions, timeline places at the current position, and the monitoring
// that a deleted place gives up.
class PlacesMOTest : public QObject {
    Q_OBJECT

private:
    // Without a radius the attribute stays unset, which is not the same as zero. The place is not
    // saved, so lookups have to find inserted objects too.
    LocationMO *place(const GeoPoint &at, std::optional<double> radius)
    {
        auto *p = m_store->context()->insertNewObject<LocationMO>(LocationMO::EntityName);
        p->setLatitude(at.latitude);
        p->setLongitude(at.longitude);
        if (radius)
            p->setRadius(*radius);
        return p;
    }
    int count(const QString &entity)
    {
        // A failed count becomes -1, which equals no expected count, so an error cannot pass for
        // an empty entity.
        return m_store->context()->countForFetchRequest(FetchRequest::forEntity(entity)).valueOr(-1);
    }

    std::unique_ptr<ModelStoreFixture> m_store;
    std::shared_ptr<FakePlaceMonitoring> m_monitoring;

private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<ModelStoreFixture>();
        m_monitoring = std::make_shared<FakePlaceMonitoring>();
        // The new fake takes the place of the last test's, so no queued handler or recorded region
        // is carried over.
        PlaceMonitoringInterface::setShared(m_monitoring);
    }
    void cleanup()
    {
        m_monitoring.reset();
        m_store.reset();
    }

    void circleIsAtLeastFiftyMetres_data()
    {
        QTest::addColumn<std::optional<double>>("radius");
        QTest::addColumn<double>("distance");
        QTest::addColumn<bool>("found");
        // A radius of 20 counts as 50, so 45 metres are inside and 60 outside. 120 is above the
        // minimum and stays, so 110 metres are inside. A missing radius counts as 50 too.
        QTest::newRow("radius 20, 45 m away") << std::optional<double>(20) << 45.0 << true;
        QTest::newRow("radius 20, 60 m away") << std::optional<double>(20) << 60.0 << false;
        QTest::newRow("radius 120, 110 m away") << std::optional<double>(120) << 110.0 << true;
        QTest::newRow("no radius, 45 m away") << std::optional<double>() << 45.0 << true;
    }
    void circleIsAtLeastFiftyMetres()
    {
        QFETCH(std::optional<double>, radius);
        QFETCH(double, distance);
        QFETCH(bool, found);
        LocationMO *p = place(Wien, radius);
        // With the other arguments left out the call only looks: a point outside gives null and no
        // new place.
        QCOMPARE(LocationMO::getLocationForLocation(north(Wien, distance)), found ? p : nullptr);
    }

    void smallestCircleWins()
    {
        // The point asked for is 10 metres from the centre of the large circle and 20 metres from
        // that of the small one. Both contain it, so choosing the nearest centre, or the first
        // place inserted, would give the wrong one.
        place(Wien, 500);
        LocationMO *small = place(north(Wien, 30), 80);
        QCOMPARE(LocationMO::getLocationForLocation(north(Wien, 10)), small);
    }

    void newPlaceTakesItsAddressWhenGeocodingAnswers()
    {
        // The place is returned at once, still bare; title and radius are filled in by the
        // geocoding handler that waits in the fake.
        LocationMO *p = LocationMO::getLocationForLocation(Wien, nullptr, LocationMO::Create::IfNeeded);
        QVERIFY(p);
        QVERIFY(p->title().isEmpty());
        QVERIFY(!p->radius());
        m_monitoring->answerGeocode(QList<Placemark> { wienPlacemark() });
        QCOMPARE(p->title(), u"Stephansplatz, Wien, Austria"_qs);
        QCOMPARE(p->radius(), std::optional<double>(120));
        QCOMPARE(p->shortTitle(), u"Wien, Austria"_qs);
        // The same spot finds it again.
        QCOMPARE(LocationMO::getLocationForLocation(north(Wien, 30), nullptr, LocationMO::Create::IfNeeded), p);
        // 30 metres are well inside the radius of 120, so asking with IfNeeded finds the place and
        // must not insert another beside it.
        QCOMPARE(count(LocationMO::EntityName), 1);
    }

    void noGeocodingAnswerLeavesThePlaceBare()
    {
        LocationMO *p = LocationMO::createLocationWithLocation(Wien);
        m_monitoring->answerGeocode(std::nullopt);
        QVERIFY(p->title().isEmpty());
        QVERIFY(p->shortTitle().isEmpty());
        // The radius is still unset, so the region falls back to the minimum.
        QCOMPARE(p->region().radius, 50.0);
    }

    void placeAdditionsAreSharedPerKind()
    {
        // Makes the place as well as the addition. Its geocoding is never answered in this test,
        // so the place has no radius, and the 20 metres of the next lookup are judged against the
        // minimum of 50.
        AdditionLocationMO *start = AdditionLocationMO::additionForLocation(Wien);
        QVERIFY(start);
        QVERIFY(!qobject_cast<AdditionJourneyMO *>(start));
        QCOMPARE(AdditionLocationMO::additionForLocation(north(Wien, 20)), start);
        LocationMO *p = start->location();
        // The class name has to match exactly: the plain addition at this place does not answer
        // for a journey, and onlyAJourneyAnswersNoStartPlace() checks the reverse.
        QCOMPARE(p->additionWithClassName(u"AdditionJourneyMO"_qs), nullptr);
        AdditionJourneyMO *journey = AdditionJourneyMO::additionForLocation(Wien);
        QVERIFY(journey);
        QVERIFY(journey != start);
        QVERIFY(journey->endLocation());
        QVERIFY(!start->endLocation());
        QCOMPARE(journey->location(), p);
        QCOMPARE(AdditionJourneyMO::additionForLocation(Wien), journey);
        QCOMPARE(p->additionWithClassName(u"AdditionLocationMO"_qs), start);
        QCOMPARE(p->additionWithClassName(QString()), nullptr);
        QCOMPARE(count(LocationMO::EntityName), 1);
    }

    void onlyAJourneyAnswersNoStartPlace()
    {
        AdditionJourneyMO *journey = AdditionJourneyMO::additionForLocation(Wien);
        QCOMPARE(journey->location()->additionWithClassName(u"AdditionLocationMO"_qs), nullptr);
    }

    void placemarkAdditionsAreMadeOnlyWhenAsked()
    {
        QCOMPARE(AdditionLocationMO::additionForPlacemark(wienPlacemark(), nullptr, AdditionLocationMO::Create::Never),
            nullptr);
        // A lookup that finds nothing must not leave a place behind either.
        QCOMPARE(count(LocationMO::EntityName), 0);
        AdditionLocationMO *made
            = AdditionLocationMO::additionForPlacemark(wienPlacemark(), nullptr, AdditionLocationMO::Create::IfNeeded);
        QVERIFY(made);
        // A place from a placemark has its address at once.
        QCOMPARE(made->location()->title(), u"Stephansplatz, Wien, Austria"_qs);
        QCOMPARE(AdditionLocationMO::additionForPlacemark(wienPlacemark(), nullptr, AdditionLocationMO::Create::Never),
            made);
    }

    void additionIsTitledByTownAndCountry()
    {
        AdditionLocationMO *start
            = AdditionLocationMO::additionForPlacemark(wienPlacemark(), nullptr, AdditionLocationMO::Create::IfNeeded);
        QCOMPARE(start->title(), u"Wien, Austria"_qs);
        // What lists and report groups read.
        QCOMPARE(start->value(ModelKeys::title).toString(), u"Wien, Austria"_qs);
        // The title is read through the place and not kept in the addition, so it goes when the
        // link is cut; a missing place has to be handled.
        start->setLocation(nullptr);
        QCOMPARE(start->title(), QString());
    }

    void reportGroupsReadThePlace()
    {
        TimelineMO *timeline = TimelineMO::createInitialTimeline(TimelineMO::InitialIdentity::New);
        AdditionLocationMO *start
            = AdditionLocationMO::additionForPlacemark(wienPlacemark(), nullptr, AdditionLocationMO::Create::IfNeeded);
        auto *record = m_store->context()->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        record->setTimeline(timeline);
        record->setCStartDate(QDateTime(QDate(2026, 1, 5), QTime(8, 0), Qt::UTC));
        record->setCDuration(600);
        // Reports take finished work-times only, so a record that is still counting would give no
        // row.
        record->setCState(TimeRecordMO::WorkTimeState::Stopped);
        record->addAdditionsObject(start);
        record->setMainAdditionType(TimeRecordMO::MainAdditionType::Location);
        ReportMO *report = ReportMO::createReportType(1, m_store->context());
        report->setGroupBy(1);
        QVERIFY(m_store->save());
        const QList<ReportResultRow> rows = report->reportResultArrayInContext();
        QCOMPARE(rows.size(), 1);
        // A group's title joins the timeline's title and the title of the addition.
        QCOMPARE(rows.first().title(), u"My Timeline, Wien, Austria"_qs);
    }

    void addingTheCurrentPlace_data()
    {
        QTest::addColumn<bool>("servicesOn");
        QTest::addColumn<bool>("fails");
        QTest::newRow("services off") << false << false;
        QTest::newRow("position fails") << true << true;
        QTest::newRow("position found") << true << false;
    }
    void addingTheCurrentPlace()
    {
        QFETCH(bool, servicesOn);
        QFETCH(bool, fails);
        m_monitoring->servicesOn = servicesOn;
        TimelineMO *timeline = TimelineMO::createInitialTimeline(TimelineMO::InitialIdentity::New);
        int calls = 0;
        std::optional<Error> error;
        TimelineLocationMO *answered = nullptr;
        // The handler refers to locals of this test, so it may only be answered while the test
        // runs.
        const QString refusal = timeline->addCurrentLocationWithcompletionHandler(
            [&](TimelineLocationMO *p, const std::optional<Error> &e) {
                ++calls;
                answered = p;
                error = e;
            });
        if (!servicesOn) {
            QCOMPARE(refusal, u"Location services are not enabled"_qs);
            // refreshInformation() is true while an answer is awaited. It has to be false again
            // after a refusal, an error and a success.
            QVERIFY(!timeline->refreshInformation());
            QVERIFY(m_monitoring->positions.isEmpty());
            QCOMPARE(calls, 0);
            return;
        }
        QVERIFY(refusal.isEmpty());
        QVERIFY(timeline->refreshInformation());
        if (fails) {
            m_monitoring->answerPosition(Error::make(u"VorloLocation"_qs, 1, u"no fix"_qs));
            QCOMPARE(calls, 1);
            QVERIFY(error);
            QCOMPARE(error->description, u"no fix"_qs);
            QVERIFY(timeline->locations().isEmpty());
            QVERIFY(!timeline->refreshInformation());
            return;
        }
        m_monitoring->answerPosition(Wien);
        // A position alone is not enough for a new place: the caller is answered only when the
        // placemark has arrived too.
        QCOMPARE(calls, 0);
        m_monitoring->answerGeocode(QList<Placemark> { wienPlacemark(80) });
        QCOMPARE(calls, 1);
        QVERIFY(answered);
        QVERIFY(!error);
        QCOMPARE(timeline->locations(), QList<TimelineLocationMO *> { answered });
        QCOMPARE(answered->insideLocation(), 1);
        QCOMPARE(answered->title(), u"Stephansplatz"_qs);
        QCOMPARE(m_monitoring->started.size(), 1);
        // 80 is the placemark's radius; the minimum would show here as 50.
        QCOMPARE(m_monitoring->started.first().radius, 80.0);
        QVERIFY(!timeline->refreshInformation());
        QCOMPARE(timeline->locationImageTipText(), u"Remove from current location"_qs);

        // The same spot again: the same place, at once, without a second monitoring.
        TimelineMO *other = TimelineMO::createInitialTimeline(TimelineMO::InitialIdentity::New);
        TimelineLocationMO *again = nullptr;
        (void)other->addCurrentLocationWithcompletionHandler(
            [&again](TimelineLocationMO *p, const std::optional<Error> &) { again = p; });
        // 10 metres away is inside the circle of 80, so the known place answers straight from the
        // position, with no geocoding in between.
        m_monitoring->answerPosition(north(Wien, 10));
        QCOMPARE(again, answered);
        QCOMPARE(count(TimelineLocationMO::EntityName), 1);
        QCOMPARE(m_monitoring->started.size(), 1);
        QCOMPARE(answered->timelines().size(), 2);
    }

    void deletingAPlaceStopsItsMonitoringFirst()
    {
        auto *p = m_store->context()->insertNewObject<TimelineLocationMO>(TimelineLocationMO::EntityName);
        p->setLatitude(Wien.latitude);
        p->setLongitude(Wien.longitude);
        TimelineMO *timeline = TimelineMO::createInitialTimeline(TimelineMO::InitialIdentity::New);
        timeline->addLocationsObject(p);
        QVERIFY(m_store->save());
        // The buid identifies the monitored region. It is read before the deletion, while the
        // object can still be asked.
        const QString identifier = p->buid();
        m_store->context()->deleteObject(p);
        // Checked before the save: the stop belongs to deleteObject() itself.
        QCOMPARE(m_monitoring->stopped, QStringList { identifier });
        QVERIFY(m_store->save());
        QVERIFY(timeline->locations().isEmpty());
        // Unlinking only keeps the place and its monitoring.
        auto *kept = m_store->context()->insertNewObject<TimelineLocationMO>(TimelineLocationMO::EntityName);
        timeline->addLocationsObject(kept);
        timeline->removeLocationsObject(kept);
        // Still the one stop from the deletion above.
        QCOMPARE(m_monitoring->stopped.size(), 1);
    }
};

QTEST_MAIN(PlacesMOTest)
#include "PlacesMOTest.moc"
