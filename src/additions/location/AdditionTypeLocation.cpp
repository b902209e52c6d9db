/*
 * Turns the current position into a list of nearby places, each held as a LocationItem.
 * updateLocations asks for the position, passes it to the geocoder, rebuilds the items from the
 * answer and then posts a model change. Both steps answer through callbacks, so locationSet shows
 * the old state until the second one has run. The four settings are read and written as one
 * dictionary.
 */
#include "additions/location/AdditionTypeLocation.h"

#include "additions/location/LocationItem.h"
#include "model/LocationInterface.h"
#include "model/PlaceMonitoringInterface.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "store/ModelNotifications.h"

#include <QPointer>

namespace {
// These keys are used for both reading and writing the settings; a renamed key would no longer
// find values stored under the old one.
const QString Activated = QStringLiteral("Activated");
const QString TrackOnStart = QStringLiteral("TrackOnStart");
const QString TrackJourneys = QStringLiteral("TrackJourneys");
const QString ShowInSearch = QStringLiteral("ShowInSearch");

std::unique_ptr<AdditionTypeLocation> &sharedSource()
{
    static std::unique_ptr<AdditionTypeLocation> source;
    return source;
}
} // namespace

AdditionTypeLocation::AdditionTypeLocation()
    : AdditionType(false)
{
    loadSettings();
}

AdditionTypeLocation::~AdditionTypeLocation() = default;

AdditionTypeLocation *AdditionTypeLocation::sharedAdditionType()
{
    std::unique_ptr<AdditionTypeLocation> &source = sharedSource();
    if (!source)
        source = std::make_unique<AdditionTypeLocation>();
    return source.get();
}

void AdditionTypeLocation::setSharedAdditionType(std::unique_ptr<AdditionTypeLocation> source)
{
    sharedSource() = std::move(source);
}

QString AdditionTypeLocation::title() const
{
    return tr("Locations");
}

void AdditionTypeLocation::initFromDictionary(const QVariantMap &dictionary)
{
    setActivatedValue(UserDefaults::toBool(dictionary.value(Activated)));
    m_trackOnStart = UserDefaults::toBool(dictionary.value(TrackOnStart));
    m_trackJourneys = UserDefaults::toBool(dictionary.value(TrackJourneys));
    m_showInSearch = UserDefaults::toBool(dictionary.value(ShowInSearch));
}

QVariantMap AdditionTypeLocation::convertToDictionary() const
{
    return { { Activated, activated() }, { TrackOnStart, m_trackOnStart }, { TrackJourneys, m_trackJourneys },
        { ShowInSearch, m_showInSearch } };
}

std::optional<QList<LocationItem *>> AdditionTypeLocation::locationSet() const
{
    // Nothing until the first look-up has been applied; after that a list, possibly empty. The
    // items belong to this source and are replaced by the next update.
    return m_locationSet;
}

void AdditionTypeLocation::updateLocations()
{
    // Limits how often places are looked up. The time is set only once the geocoder has answered,
    // so a failed position request does not delay the next try.
    if (m_lastUpdate.isValid() && m_lastUpdate.msecsTo(Clock::now()) < qint64(UpdateIntervalSeconds * 1000))
        return;
    const std::shared_ptr<LocationInterface> location = LocationInterface::shared();
    if (!location)
        return;
    // The source can be replaced while a request is under way; the guarded pointer then becomes
    // null and the callbacks stop.
    QPointer<AdditionTypeLocation> self(this);
    location->requestCurrentLocationWithcompletionHandler([self](const Result<GeoPoint> &position) {
        if (!self || !position)
            return;
        const std::shared_ptr<PlaceMonitoringInterface> geocoder = PlaceMonitoringInterface::shared();
        if (!geocoder)
            return;
        geocoder->geocodeLocation(position.value(), [self](const std::optional<QList<Placemark>> &placemarks) {
            if (!self)
                return;
            // A failed look-up is applied as no places, and the next one waits the usual time.
            self->updateLocationsWithPlacemarks(placemarks.value_or(QList<Placemark>()));
            self->m_lastUpdate = Clock::now();
            // Posted last, so that observers who read locationSet find the new items.
            NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, self);
        });
    });
}

void AdditionTypeLocation::updateLocationsWithPlacemarks(const QList<Placemark> &placemarks)
{
    if (m_locationSet) {
        // Deletion is put off to the event loop, because a row may still be in use while this
        // runs.
        for (LocationItem *item : std::as_const(*m_locationSet))
            item->deleteLater();
    }
    QList<LocationItem *> items;
    for (const Placemark &placemark : placemarks)
        items.append(new LocationItem(placemark, this));
    // Assigned even when there are no placemarks, which leaves an empty list and not an unset one.
    m_locationSet = items;
}
