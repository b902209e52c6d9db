/*
 * Tests the path from a position to a named place: the location controller with its adapter, the
 * places it monitors, and the desktop sources for positions and addresses. The controller tests
 * replace both sources with fakes, so a test decides when a position arrives and when an address
 * is answered, and moves time forward through the store fixture. The HTTP and NMEA tests use the
 * real desktop classes with a local server and a file. Controller tests call makeController first,
 * and places that it should find at its start have to be saved before that.
 */
#include "location/LocationController.h"
#include "location/LocationControllerAdapter.h"
#include "model/TimelineLocationMO.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/HttpReverseGeocoder.h"
#include "platform/desktop/QtPositionSource.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "support/FakeHttpServer.h"
#include "support/FakePositionSource.h"
#include "support/ModelStoreFixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

#include <memory>

namespace {

const GeoPoint Home { 48.2, 16.37 };

// The point `metres` north of `from`.
GeoPoint north(const GeoPoint &from, double metres)
{
    // A step of 111195 m is one degree of latitude, so 40 m adds about 0.00036 degrees. The
    // longitude stays the same, which makes the distance from the start equal to the metres given.
    return { from.latitude + metres / 111195.0, from.longitude };
}

// Holds each request open until the test calls answer, so the state before an address arrives can
// be checked too. The list of asked points keeps growing and serves as the count of requests made.
class FakeGeocoder : public ReverseGeocoder {
public:
    void reverseGeocodeLocation(const GeoPoint &location, Handler handler) override
    {
        asked.append(location);
        pending.append(std::move(handler));
    }
    void answer(const std::optional<QList<Placemark>> &placemarks)
    {
        // The oldest request is answered first, and one has to be waiting. It leaves the list
        // before its handler runs, so a handler that asks again adds a new entry without
        // disturbing this one.
        const auto handler = pending.takeFirst();
        handler(placemarks);
    }
    QList<GeoPoint> asked;
    QList<Handler> pending;
};

} // namespace

class LocationControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test and every data row, so each begins with a fresh store and a count of
    // 0.
    void init()
    {
        m_store = std::make_unique<ModelStoreFixture>();
        m_changes = 0;
        NotificationCenter::defaultCenter()->addObserver(this, LocationController::ChangeOfRegionsNotification, nullptr,
            [this](const Notification &) { ++m_changes; });
    }
    // Takes things down in the reverse order of their making: the shared controller, the
    // controller, the store. Tests that made no controller pass through here as well, with nothing
    // to release.
    void cleanup()
    {
        LocationController::setSharedLocationController(nullptr);
        m_controller.reset();
        m_store.reset();
    }

    // An empty result means the request was accepted; a refusal would be returned as text. The
    // second request joins the update already running, so the source is started once, and both
    // handlers run in the order they were added.
    void waitingRequestsShareOneUpdate()
    {
        makeController();
        QStringList calls;
        QVERIFY(
            m_controller->requestCurrentLocationWithcompletionHandler([&] { calls.append(u"first"_qs); }).isEmpty());
        QVERIFY(
            m_controller->requestCurrentLocationWithcompletionHandler([&] { calls.append(u"second"_qs); }).isEmpty());
        QCOMPARE(m_source->starts, 1);
        QVERIFY(calls.isEmpty());
        m_source->move(Home);
        QCOMPARE(calls, (QStringList { u"first"_qs, u"second"_qs }));
        QVERIFY(m_controller->locationValide());
        QCOMPARE(m_controller->currentRegion()->radius, LocationController::CurrentRegionRadius);

        // Within 50 m the fix stays valid: the answer comes at once, with no new update.
        m_source->move(north(Home, 40));
        // The handler runs inside this call, which is why the count can be checked on the next
        // line without moving the source.
        m_controller->requestCurrentLocationWithcompletionHandler([&] { calls.append(u"third"_qs); });
        QCOMPARE(calls.size(), 3);
        QVERIFY(!m_controller->isUpdatingLocation());

        // Leaving the 50 m circle ends the validity; the next request updates again.
        m_source->move(north(Home, 60));
        QVERIFY(!m_controller->locationValide());
        QVERIFY(!m_controller->currentRegion());
        m_controller->requestCurrentLocationWithcompletionHandler([&] { calls.append(u"fourth"_qs); });
        QCOMPARE(calls.size(), 3);
        // The waiting request is completed by the next position, and that position, 70 m from
        // Home, becomes the current location.
        m_source->move(north(Home, 70));
        QCOMPARE(calls.size(), 4);
        QCOMPARE(m_controller->currentLocation()->latitude, north(Home, 70).latitude);
    }

    // Three ways to get no position: refused at once, failed by the source, or timed out. A caller
    // waiting for an answer must not be left hanging in any of them.
    void everyRequestCompletes_data()
    {
        QTest::addColumn<bool>("servicesOn");
        QTest::addColumn<bool>("sourceFails");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("services off") << false << false << u"Location services are not enabled"_qs;
        QTest::newRow("update fails") << true << true << QString();
        QTest::newRow("no fix in time") << true << false << QString();
    }
    void everyRequestCompletes()
    {
        QFETCH(bool, servicesOn);
        QFETCH(bool, sourceFails);
        QFETCH(QString, refusal);
        makeController();
        m_source->enabled = servicesOn;
        int called = 0;
        QCOMPARE(m_controller->requestCurrentLocationWithcompletionHandler([&] { ++called; }), refusal);
        // The adapter asks while the controller's own request may still be waiting, so both are
        // completed by the same failure or timeout.
        LocationControllerAdapter adapter(m_controller.get(), {});
        QList<Result<GeoPoint>> answers;
        adapter.requestCurrentLocationWithcompletionHandler(
            [&](const Result<GeoPoint> &answer) { answers.append(answer); });
        if (sourceFails)
            m_source->fail(u"refused"_qs);
        // In the timeout row this completes the requests. In the other two they are already
        // settled, and the full wait shows that no second answer follows.
        m_store->env().advance(LocationController::UpdateTimeoutSeconds);
        // The controller's own handler is not called with services off; the adapter answers anyway.
        QCOMPARE(called, servicesOn ? 1 : 0);
        QCOMPARE(answers.size(), 1);
        QVERIFY(!answers[0]);
        QVERIFY(!answers[0].error().description.isEmpty());
        QVERIFY(!m_controller->locationValide());
        QVERIFY(!m_controller->isUpdatingLocation());
    }

    void adapterAnswersThePosition()
    {
        makeController();
        LocationControllerAdapter adapter(m_controller.get(), {});
        QList<Result<GeoPoint>> answers;
        adapter.requestCurrentLocationWithcompletionHandler(
            [&](const Result<GeoPoint> &answer) { answers.append(answer); });
        m_source->move(Home);
        // The timeout passes after the answer has been given; the count of 1 shows that it does
        // not add an error afterwards.
        m_store->env().advance(LocationController::UpdateTimeoutSeconds);
        QCOMPARE(answers.size(), 1);
        QVERIFY(answers[0]);
        QCOMPARE(answers[0].value().latitude, Home.latitude);
    }

    // At 5 m the earlier address is used again and one request is enough; at 15 m a second one
    // goes out.
    void geocodingIsCachedWithinTenMetres_data()
    {
        QTest::addColumn<double>("distance");
        QTest::addColumn<int>("requests");
        QTest::newRow("5 m") << 5.0 << 1;
        QTest::newRow("15 m") << 15.0 << 2;
    }
    void geocodingIsCachedWithinTenMetres()
    {
        QFETCH(double, distance);
        QFETCH(int, requests);
        makeController();
        int called = 0;
        m_controller->geocodeLocation(Home, std::function<void()>([&] { ++called; }));
        m_geocoder->answer(QList<Placemark> { Placemark { u"Stephansplatz"_qs, {}, Home, 80 } });
        m_controller->geocodeLocation(north(Home, distance), std::function<void()>([&] { ++called; }));
        QCOMPARE(m_geocoder->asked.size(), requests);
        // The second request is answered with a failure. That must still call the handler, and it
        // clears the old placemarks, which belong to another spot. In the cached case the handler
        // has run already and the placemarks remain.
        if (requests == 2)
            m_geocoder->answer(std::nullopt);
        QCOMPARE(called, 2);
        QCOMPARE(m_controller->placemarks().has_value(), requests == 1);
    }

    // A place is handed over after its address request is answered, whether or not an address was
    // found. Its radius and title come from the placemark, and the subtitle here uses the locality
    // and the country, not the city.
    void placesAreMadeOnceAndMonitored()
    {
        makeController();
        QList<TimelineLocationMO *> handed;
        TimelineLocationMO::timelineLocationForLocation(
            Home, m_store->context(), [&](TimelineLocationMO *place) { handed.append(place); });
        QVERIFY(handed.isEmpty());
        Placemark mark { u"Stephansplatz"_qs,
            { { u"Locality"_qs, u"Innere Stadt"_qs }, { u"City"_qs, u"Wien"_qs }, { u"Country"_qs, u"Austria"_qs } },
            Home, 120 };
        m_geocoder->answer(QList<Placemark> { mark });
        QCOMPARE(handed.size(), 1);
        TimelineLocationMO *place = handed[0];
        QCOMPARE(place->radius(), 120.0);
        QCOMPARE(place->title(), u"Stephansplatz"_qs);
        QCOMPARE(place->displayTitleSub(), u"Innere Stadt, Austria"_qs);
        QCOMPARE(place->insideLocation(), 1);
        QVERIFY(m_controller->monitoredRegionIdentifiers().contains(place->buid()));

        // The same spot again: the existing place, at once, without geocoding.
        TimelineLocationMO::timelineLocationForLocation(
            north(Home, 100), m_store->context(), [&](TimelineLocationMO *found) { handed.append(found); });
        QCOMPARE(handed.size(), 2);
        QCOMPARE(handed[1], place);
        QCOMPARE(m_geocoder->asked.size(), 1);

        // Without an address the place keeps 50 m and no subtitle, and is still monitored.
        TimelineLocationMO::timelineLocationForLocation(
            north(Home, 5000), m_store->context(), [&](TimelineLocationMO *made) { handed.append(made); });
        m_geocoder->answer(std::nullopt);
        QCOMPARE(handed.size(), 3);
        QCOMPARE(handed[2]->radius(), TimelineLocationMO::DefaultRadius);
        QCOMPARE(handed[2]->displayTitleSub(), QString());
        QCOMPARE(handed[2]->region().radius, TimelineLocationMO::DefaultRadius);
        QVERIFY(m_controller->monitoredRegionIdentifiers().contains(handed[2]->buid()));
        const auto current = TimelineLocationMO::currentTimelineLocationsInContext(m_store->context());
        // Both places count as current although they are 5 km apart: the source reports no
        // movement in this test, so neither has been left.
        QCOMPARE(current, (QList<TimelineLocationMO *> { handed[2], place }));
    }

    void enteringAndLeavingPlaces()
    {
        TimelineLocationMO *small = makePlace(north(Home, 30), 60);
        TimelineLocationMO *large = makePlace(Home, 200);
        TimelineLocationMO *gone = makePlace(Home, 300);
        gone->setDefunct(true);
        // The places are saved before the controller exists, because this test checks what it
        // takes up from the store at its start.
        QVERIFY(m_store->save());
        makeController();
        // Left-over monitoring of a removed place is not taken up; the live places are watched.
        QStringList monitored = m_controller->monitoredRegionIdentifiers();
        // Both lists are sorted, as the order of the identifiers is not part of what is tested.
        monitored.sort();
        QStringList expected { small->buid(), large->buid() };
        expected.sort();
        QCOMPARE(monitored, expected);
        QVERIFY(!TimelineLocationMO::timelineLocationWithBUID(gone->buid(), m_store->context()));
        // Nobody has asked for a position yet; the places to watch are enough to keep the source
        // running.
        QVERIFY(m_source->running);

        m_source->move(north(Home, 1000));
        m_store->env().advance(1);
        // The baseline is taken a second after a position outside both places, so that a
        // notification still due from the start does not count below.
        const int afterFirstFix = m_changes;
        // 20 m north of Home is 10 m from the small place's centre and 20 m from the large one's,
        // so both are entered by one movement.
        m_source->move(north(Home, 20));
        QCOMPARE(small->insideLocation(), 1);
        QCOMPARE(large->insideLocation(), 1);
        // The two entries are gathered into one notification. After 0.09 s it has not been sent
        // yet; after 0.11 s it has, and the count rises by one, not two.
        m_store->env().advance(0.09);
        QCOMPARE(m_changes, afterFirstFix);
        m_store->env().advance(0.02);
        QCOMPARE(m_changes, afterFirstFix + 1);

        // 150 m north of Home is 120 m from the small place's centre, beyond its 60 m, but still
        // within the large place's 200 m.
        m_source->move(north(Home, 150));
        QCOMPARE(small->insideLocation(), 0);
        QCOMPARE(large->insideLocation(), 1);
        m_store->env().advance(0.2);
        QCOMPARE(m_changes, afterFirstFix + 2);

        small->prepareForDeletion();
        QVERIFY(!m_controller->monitoredRegionIdentifiers().contains(small->buid()));
    }

    // The count is the number of placemarks read, or -1 where the request has to fail. In the
    // array, the number and the object with neither name nor address are skipped, which leaves
    // two. The oversized body is well-formed JSON, and its size alone makes it fail.
    void httpGeocoderReadsTheService_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("count");
        QTest::newRow("one object") << QByteArray(
            R"({"name":"Stephansplatz","radius":90,"address":{"City":"Wien","Country":"Austria","Bad":7}})")
                                    << 200 << 1;
        QTest::newRow("array, junk skipped")
            << QByteArray(R"([{"name":"A"}, 5, {"radius":"x"}, {"address":{"City":"B"}}])") << 200 << 2;
        QTest::newRow("not json") << QByteArray("<html>") << 200 << -1;
        QTest::newRow("server error") << QByteArray("{}") << 500 << -1;
        QTest::newRow("oversized") << QByteArray(R"({"name":")")
                + QByteArray(HttpReverseGeocoder::MaximumAnswerSize, 'a') + QByteArray(R"("})")
                                   << 200 << -1;
    }
    void httpGeocoderReadsTheService()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(int, count);
        FakeHttpServer server;
        server.setResponse({ status, body, QByteArrayLiteral("application/json") });
        UserDefaults::standardUserDefaults()->setObject(
            QString(server.url().toString() + u"/reverse"_qs), HttpReverseGeocoder::ServiceAddressKey);
        HttpReverseGeocoder geocoder;
        // The outer optional tells whether the handler has run, the inner one whether it received
        // placemarks. A failure is therefore an outer value with an empty inner one, which the
        // comparison below turns into -1.
        std::optional<std::optional<QList<Placemark>>> answer;
        geocoder.reverseGeocodeLocation(
            Home, [&](const std::optional<QList<Placemark>> &placemarks) { answer = placemarks; });
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(server.requests().size(), 1);
        // The coordinates are sent with seven decimals, so 48.2 becomes 48.2000000. Comparing just
        // the beginning leaves room for further parameters.
        QVERIFY(server.requests()[0].target.startsWith("/reverse?lat=48.2000000&lon=16.3700000"));
        QCOMPARE(answer->has_value() ? int((*answer)->size()) : -1, count);
        if (count == 1) {
            const Placemark &first = (*answer)->first();
            QCOMPARE(first.name, u"Stephansplatz"_qs);
            QCOMPARE(first.regionRadius, 90.0);
            // The address entry whose value is the number 7 is dropped, and the two text entries
            // are kept.
            QCOMPARE(first.addressDictionary,
                (QVariantMap { { u"City"_qs, u"Wien"_qs }, { u"Country"_qs, u"Austria"_qs } }));
        }
    }

    // A failure known at once is still delivered later from the event loop, so a caller can finish
    // its own setup before the handler runs.
    void httpGeocoderWithoutServiceFails()
    {
        HttpReverseGeocoder geocoder;
        std::optional<std::optional<QList<Placemark>>> answer;
        geocoder.reverseGeocodeLocation(
            Home, [&](const std::optional<QList<Placemark>> &placemarks) { answer = placemarks; });
        QVERIFY(!answer.has_value()); // never before returning
        QTRY_VERIFY(answer.has_value());
        QVERIFY(!answer->has_value());
    }

    void nmeaFileGivesPositions()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"position.nmea"_qs);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Both sentences give the same position in degrees and minutes: 4812.0000 N is 48 + 12/60
        // = 48.2, and 01622.2000 E is 16 + 22.2/60 = 16.37.
        file.write("$GPRMC,090000.00,A,4812.0000,N,01622.2000,E,0.0,0.0,050126,,,A*5D\r\n"
                   "$GPGGA,090000.00,4812.0000,N,01622.2000,E,1,08,0.9,170.0,M,0.0,M,,*58\r\n");
        file.close();
        UserDefaults::standardUserDefaults()->setObject(path, QtPositionSource::NMEAFileKey);
        // Qt's positioning library comes with the position module, once positions are first needed.
        const auto positioningLoaded = [] {
            // With RTLD_NOLOAD the call finds the library if it is already in the process and does
            // not load it. A successful call still adds a reference, so it is closed again;
            // otherwise the check itself would keep the library loaded.
            void *handle = ::dlopen("libQt6Positioning.so.6", RTLD_LAZY | RTLD_NOLOAD);
            if (handle)
                ::dlclose(handle);
            return handle != nullptr;
        };
        QtPositionSource source;
        QVERIFY(!positioningLoaded());
        // The spies are connected before the start, so the first position cannot be missed.
        QSignalSpy positions(&source, &PositionSource::positionUpdated);
        QSignalSpy failures(&source, &PositionSource::updateFailed);
        source.stopUpdates();
        QVERIFY(!positioningLoaded());
        // Started before anything asked about the services, as the places watched at the launch
        // are: the module comes a moment later, once the window is up.
        source.startUpdates();
        QVERIFY(!positioningLoaded());
        // Moves the fixture's time past the start delay; up to here neither creating, stopping nor
        // starting the source has loaded the library.
        m_store->env().advance(QtPositionSource::FirstStartDelaySeconds);
        QVERIFY(positioningLoaded());
        QVERIFY(source.servicesEnabled());
        QTRY_VERIFY(!positions.isEmpty());
        const auto position = positions.first().first().value<GeoPoint>();
        QCOMPARE(position.latitude, 48.2);
        QCOMPARE(position.longitude, 16.37);
        QVERIFY(failures.isEmpty());
        source.stopUpdates();
        UserDefaults::standardUserDefaults()->removeObjectForKey(QtPositionSource::NMEAFileKey);
    }

private:
    // Builds the controller on the two fakes and makes it the shared one, which is how
    // TimelineLocationMO reaches the fake geocoder without being handed a controller. The plain
    // pointers are taken before the fakes are moved into the controller, since the unique pointers
    // are empty afterwards.
    void makeController()
    {
        auto source = std::make_unique<FakePositionSource>();
        auto geocoder = std::make_unique<FakeGeocoder>();
        m_source = source.get();
        m_geocoder = geocoder.get();
        m_controller = std::make_shared<LocationController>(std::move(source), std::move(geocoder));
        LocationController::setSharedLocationController(m_controller);
    }
    // Inserts a place without saving it; the caller saves once all its places are made.
    TimelineLocationMO *makePlace(const GeoPoint &centre, double radius)
    {
        auto *place = m_store->context()->insertNewObject<TimelineLocationMO>(TimelineLocationMO::EntityName);
        place->setLatitude(centre.latitude);
        place->setLongitude(centre.longitude);
        place->setRadius(radius);
        return place;
    }

    // Declared before the controller, so it would also be destroyed after it.
    std::unique_ptr<ModelStoreFixture> m_store;
    std::shared_ptr<LocationController> m_controller;
    // The controller receives ownership of both fakes, so these two pointers can be used from
    // makeController until cleanup and not beyond.
    FakePositionSource *m_source = nullptr;
    FakeGeocoder *m_geocoder = nullptr;
    int m_changes = 0;
};

QTEST_MAIN(LocationControllerTest)
#include "LocationControllerTest.moc"
