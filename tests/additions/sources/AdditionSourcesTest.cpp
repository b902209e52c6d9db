/*
 * Checks three addition sources through what they list, store in the user defaults and announce by
 * notification. A fake location service, installed as the shared instance before each test,
 * answers positions and geocoding before the call returns, so results can be compared straight
 * away. Time moves only when a test advances the fixture's clock, which is how the throttling of
 * places is measured. Recording on a place goes through the model store, and new rows are then
 * made to see whether they find what was stored.
 */
#include "additions/context/AdditionTypeContext.h"
#include "additions/document/AdditionTypeDocument.h"
#include "additions/document/DocumentItem.h"
#include "additions/location/AdditionTypeLocation.h"
#include "additions/location/LocationItem.h"
#include "model/AdditionContextMO.h"
#include "model/AdditionLocationMO.h"
#include "model/LocationInterface.h"
#include "model/LocationMO.h"
#include "model/PlaceMonitoringInterface.h"
#include "model/TimeRecordMO.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "services/FormatOptions.h"
#include "services/Formatting.h"
#include "store/ModelNotifications.h"
#include "support/ModelStoreFixture.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The location controller as the places source sees it: positions and geocoding answered by
// the test.
class FakeLocation : public LocationInterface, public PlaceMonitoringInterface {
public:
    // Counts every request, including those that end in an error or get no answer.
    int requests = 0;
    // Has three states: a position, an error, or no value, in which case the handler is never
    // called.
    std::optional<Result<GeoPoint>> answer = GeoPoint { 52.52, 13.40 };
    QList<Placemark> placemarks;

    bool activated() const override { return true; }
    bool trackOnStart() const override { return false; }
    bool trackJourneys() const override { return false; }
    void requestCurrentLocationWithcompletionHandler(LocationInterface::LocationHandler handler) override
    {
        ++requests;
        if (answer)
            handler(*answer);
    }
    AdditionLocationMO *additionForLocation(const GeoPoint &, ManagedObjectContext *) override { return nullptr; }
    AdditionJourneyMO *journeyForLocation(const GeoPoint &, ManagedObjectContext *) override { return nullptr; }
    // Ignores the position and hands over whatever placemarks the test has set, before returning.
    void geocodeLocation(const GeoPoint &, GeocodeHandler handler) override { handler(placemarks); }
    // Passes through the other request method, so both ways of asking share one counter and one
    // answer. No request identifier is given back.
    QString requestCurrentLocation(PlaceMonitoringInterface::LocationHandler handler) override
    {
        requestCurrentLocationWithcompletionHandler(std::move(handler));
        return {};
    }
    void startMonitoringForRegion(const CircularRegion &) override { }
    void stopMonitoringForRegion(const CircularRegion &) override { }
};

// The name is taken from the address, so an address without "Name" gives a placemark without one.
// The default position equals the fake's default answer.
Placemark placemark(const QVariantMap &address, GeoPoint at = { 52.52, 13.40 })
{
    Placemark mark;
    mark.name = address.value(u"Name"_s).toString();
    mark.addressDictionary = address;
    mark.location = at;
    mark.regionRadius = 80;
    return mark;
}

} // namespace

// The places, contexts and documents sources: settings, throttling and the items they offer.
class AdditionSourcesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<ModelStoreFixture>();
        m_location = std::make_shared<FakeLocation>();
        // One object stands behind both interfaces, so a test controls everything the source asks
        // for in one place.
        LocationInterface::setShared(m_location);
        PlaceMonitoringInterface::setShared(m_location);
    }
    void cleanup()
    {
        LocationInterface::setShared(nullptr);
        m_location.reset();
        m_store.reset();
    }

    void placesUpdateAtMostEveryFiveSeconds()
    {
        AdditionTypeLocation places;
        m_location->placemarks = { placemark({ { u"Name"_s, u"Office"_s }, { u"City"_s, u"Berlin"_s } }) };
        int posts = 0;
        // Only posts sent by this source are counted. The callback refers to a local counter,
        // which is why the observer is removed at the end of the test.
        NotificationCenter::defaultCenter()->addObserver(
            this, ModelNotifications::ModelChangedNotification, &places, [&posts](const auto &) { ++posts; });
        // Before the first update there is no set at all, as opposed to an empty one.
        QVERIFY(!places.locationSet());
        places.updateLocations();
        QCOMPARE(m_location->requests, 1);
        QCOMPARE(posts, 1);
        QCOMPARE(places.locationSet()->size(), 1);
        const QString firstRow = places.locationSet()->first()->internalUUID();
        // Three seconds after the first request the update is dropped; three more make six, past
        // the limit of five, and the second request goes out.
        m_store->env().advance(3);
        places.updateLocations();
        QCOMPARE(m_location->requests, 1);
        m_store->env().advance(3);
        places.updateLocations();
        QCOMPARE(m_location->requests, 2);
        QCOMPARE(posts, 2);
        // Every update makes new rows.
        QVERIFY(places.locationSet()->first()->internalUUID() != firstRow);

        // A failed fix keeps the old rows and holds nothing back.
        m_store->env().advance(6);
        m_location->answer = Result<GeoPoint>(Error::make(u"VorloLocation"_s, 1, u"no fix"_s));
        places.updateLocations();
        QCOMPARE(places.locationSet()->size(), 1);
        QCOMPARE(posts, 2);
        // The clock has not moved since the failed request, which was number 3. This one still
        // goes out as number 4, because a failure does not start a new waiting time.
        places.updateLocations();
        QCOMPARE(m_location->requests, 4);
        NotificationCenter::defaultCenter()->removeObserver(this);
    }

    void placeRowTexts_data()
    {
        QTest::addColumn<QVariantMap>("address");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subText2");
        QTest::newRow("locality wins over city") << QVariantMap { { u"Name"_s, u"Office"_s },
            { u"Locality"_s, u"Mitte"_s }, { u"City"_s, u"Berlin"_s }, { u"Country"_s, u"Germany"_s } }
                                                 << u"Office"_s << u"Mitte, Germany"_s;
        QTest::newRow("city and country")
            << QVariantMap { { u"Name"_s, u"Office"_s }, { u"City"_s, u"Berlin"_s }, { u"Country"_s, u"Germany"_s } }
            << u"Office"_s << u"Berlin, Germany"_s;
        // Without a locality or city the country stands alone, with no comma before it, and a
        // missing name leaves the title empty.
        QTest::newRow("country alone") << QVariantMap { { u"Country"_s, u"Germany"_s } } << QString() << u"Germany"_s;
    }
    void placeRowTexts()
    {
        QFETCH(QVariantMap, address);
        QFETCH(QString, title);
        QFETCH(QString, subText2);
        LocationItem item(placemark(address));
        QCOMPARE(item.title(), title);
        QCOMPARE(item.listTitle(), title);
        QCOMPARE(item.sortString(), title);
        QCOMPARE(item.subText2(), subText2);
        QCOMPARE(item.shortTitle(), subText2);
        QCOMPARE(item.subText1(), u"Current Location"_s);
        QCOMPARE(item.cellIdentifier(), u"listCell"_s);
    }

    void countingOnAPlaceRecordsIt()
    {
        const Placemark office
            = placemark({ { u"Name"_s, u"Office"_s }, { u"City"_s, u"Berlin"_s }, { u"Country"_s, u"Germany"_s } });
        LocationItem item(office);
        // A row for a place that was never recorded has no stored addition; starting to count on
        // it creates one.
        QVERIFY(!item.addition());
        QCOMPARE(item.subText3(), QString());
        TimeRecordMO *record = TimeRecordMO::startCountingWithAddition(&item, m_store->context());
        QVERIFY(record);
        QCOMPARE(record->mainAdditionType(), int(TimeRecordMO::MainAdditionType::Location));
        // The record holds its addition by a general type, so the cast yields null unless a
        // location addition was made.
        auto *place = qobject_cast<AdditionLocationMO *>(record->mainAddition());
        QVERIFY(place);
        QVERIFY(place->location());
        // The stored title joins the row's title and its second line: "Office" and "Berlin,
        // Germany".
        QCOMPARE(place->location()->title(), u"Office, Berlin, Germany"_s);
        QCOMPARE(record->title(), u"Office, Berlin, Germany"_s);
        // The report shows the place's short title.
        QCOMPARE(place->value(u"title"_s).toString(), u"Berlin, Germany"_s);
        // Saved first, because the rows made below are to find the addition in the store and not
        // through the row that created it.
        QVERIFY(m_store->save());
        // A new row for the same place finds the stored addition; one further away does not.
        QCOMPARE(LocationItem(office).addition(), place);
        QVERIFY(!LocationItem(placemark({ { u"Name"_s, u"Far"_s } }, { 48.1, 11.6 })).addition());
        // The row shows the time recorded on the place, and nothing while none is.
        record->setCState(TimeRecordMO::WorkTimeState::Stopped);
        // Stopped and given a duration by hand, so the row's text depends on nothing but the
        // number set here. Zero seconds leave the text empty, while 5400 seconds, an hour and a
        // half, must show.
        record->setCDuration(0);
        QCOMPARE(LocationItem(office).subText3(), QString());
        record->setCDuration(5400);
        // The expected text is built with the formatter itself, so these options have to match the
        // ones the row uses.
        const QVariantMap units { { FormatOptions::CustomUnits, 0 }, { FormatOptions::Style, 1 },
            { FormatOptions::UnitsFormat, u"wk:day:hr:min:sec"_s } };
        QCOMPARE(LocationItem(office).subText3(), Formatting::stringForDuration(5400, units));
        // A deleted work-time no longer counts.
        record->setDefunct(true);
        // The record keeps its 5400 seconds; the flag alone takes them out of the row.
        QCOMPARE(LocationItem(office).subText3(), QString());
    }

    void placeSettings()
    {
        {
            // The inner block destroys the first source before the defaults are read, so the
            // second one can know the setting only from storage.
            AdditionTypeLocation places;
            QVERIFY(!places.activated());
            QVERIFY(places.trackOnStart());
            QVERIFY(places.trackJourneys());
            QVERIFY(!places.showInSearch());
            // Building a source that is off by default writes nothing. The dictionary appears only
            // once the settings are archived.
            QVERIFY(!UserDefaults::standardUserDefaults()->hasStoredValue(places.defaultsKey()));
            places.setShowInSearch(true);
            places.archiveAdditionType();
        }
        const QVariantMap stored
            = UserDefaults::standardUserDefaults()->dictionaryForKey(u"AdditionTypeLocationSettings"_s);
        // The whole dictionary is compared: all four switches are written, not just the changed
        // one.
        QCOMPARE(stored,
            (QVariantMap { { u"Activated"_s, false }, { u"TrackOnStart"_s, true }, { u"TrackJourneys"_s, true },
                { u"ShowInSearch"_s, true } }));
        AdditionTypeLocation again;
        QVERIFY(again.showInSearch());
    }

    void contextsAreListedFavouritesFirst()
    {
        auto add = [this](const QString &title, bool favorite, bool defunct = false) {
            auto *context = m_store->context()->insertNewObject<AdditionContextMO>(AdditionContextMO::EntityName);
            context->setTitle(title);
            context->setFavorite(favorite);
            context->setDefunct(defunct);
            return context;
        };
        // B is added before A, so a list in order of insertion would fail the comparison.
        AdditionContextMO *favoriteB = add(u"B"_s, true);
        AdditionContextMO *favoriteA = add(u"A"_s, true);
        AdditionContextMO *plainA = add(u"A"_s, false);
        // A favourite that is also defunct has to be missing from both lists.
        add(u"Gone"_s, true, true);
        QVERIFY(m_store->save());
        AdditionTypeContext contexts;
        // Titles are ordered within each group, so the plain A comes after the favourite B.
        QCOMPARE(contexts.settingsDisplayArray(), (QList<AdditionContextMO *> { favoriteA, favoriteB, plainA }));
        QList<AdditionContextMO *> offered = contexts.arrayWithContextsInContext(nullptr).value();
        // The order of the offered contexts is not part of the check. Sorting by title settles it,
        // since the two favourites have different titles.
        std::sort(offered.begin(), offered.end(), [](auto *a, auto *b) { return a->title() < b->title(); });
        QCOMPARE(offered, (QList<AdditionContextMO *> { favoriteA, favoriteB }));
    }

    void sourcesOnByDefaultStoreAtOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("key");
        QTest::newRow("contexts") << u"context"_s << u"AdditionTypeContextSettings"_s;
        QTest::newRow("documents") << u"document"_s << u"AdditionTypeDocumentSettings"_s;
    }
    void sourcesOnByDefaultStoreAtOnce()
    {
        QFETCH(QString, kind);
        QFETCH(QString, key);
        int posts = 0;
        // Listens to any sender, because the post is made while the source is being constructed,
        // before there is an object to name.
        NotificationCenter::defaultCenter()->addObserver(
            this, ModelNotifications::ModelChangedNotification, nullptr, [&posts](const auto &) { ++posts; });
        std::unique_ptr<AdditionType> source;
        if (kind == u"context")
            source = std::make_unique<AdditionTypeContext>();
        else
            source = std::make_unique<AdditionTypeDocument>();
        QVERIFY(source->activated());
        // A source that is on by default writes its setting during construction, unlike the places
        // source, which waits to be archived.
        QCOMPARE(UserDefaults::standardUserDefaults()->objectForKey(key),
            QVariant(QVariantMap { { u"Activated"_s, true } }));
        QCOMPARE(posts, 1);
        // Loading a stored dictionary stores nothing again.
        UserDefaults::standardUserDefaults()->setObject(QVariantMap { { u"Activated"_s, false } }, key);
        posts = 0;
        // The new source is built before the assignment destroys the old one, so the count of zero
        // below covers both the loading and the destruction. Both branches are converted to the
        // base pointer because the conditional needs one common type.
        source = kind == u"context" ? std::unique_ptr<AdditionType>(std::make_unique<AdditionTypeContext>())
                                    : std::unique_ptr<AdditionType>(std::make_unique<AdditionTypeDocument>());
        QVERIFY(!source->activated());
        QCOMPARE(posts, 0);
        NotificationCenter::defaultCenter()->removeObserver(this);
    }

    void documentItem()
    {
        DocumentItem item;
        // Null is stricter than empty: a title that was never set has no value at all, and the
        // third line stays null even after the title is set.
        QVERIFY(item.title().isNull());
        item.setTitle(u"Offer.pdf"_s);
        QCOMPARE(item.listTitle(), u"Offer.pdf"_s);
        QCOMPARE(item.subText1(), u"App Name"_s);
        QVERIFY(item.subText3().isNull());
        QCOMPARE(item.shortTitle(), QString(u""_s));
        QVERIFY(!item.internalUUID().isEmpty());
        // Identifiers belong to the row object, so two items with equal content still differ.
        QVERIFY(item.internalUUID() != DocumentItem().internalUUID());
    }

private:
    std::unique_ptr<ModelStoreFixture> m_store;
    // Shared with the two interfaces; the test keeps its own handle to change answers and read the
    // counter.
    std::shared_ptr<FakeLocation> m_location;
};

QTEST_MAIN(AdditionSourcesTest)
#include "AdditionSourcesTest.moc"
