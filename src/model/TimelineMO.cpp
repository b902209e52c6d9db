/*
 * Holds a timeline's attributes and relations, derives the texts and images shown for it, and
 * decides which timeline is current. Listing the live timelines makes one when the store has none;
 * the look-up of the current timeline falls back on that list and saves its first entry as the
 * default. Derived values are read by key through computedValue, and describeDerivedKeys ties the
 * texts and images to the values they depend on. Adding the current location waits for a position
 * and then for a place, with a pending flag raised meanwhile. Totals are computed from the
 * work-times on each call.
 */
#include "model/TimelineMO.h"

#include "model/ClientMO.h"
#include "model/ColorString.h"
#include "model/ModelLog.h"
#include "model/PlaceMonitoringInterface.h"
#include "model/RateProvider.h"
#include "model/ReportMO.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineLocationMO.h"
#include "model/WorkTimeTotals.h"
#include "platform/ErrorPresenter.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/EntityDescription.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "services/AmountLimits.h"
#include "services/CurrencyCodes.h"
#include "services/FormatOptions.h"
#include "services/Formatting.h"
#include "store/CoreDataController.h"
#include "store/ManagedObjectExtended.h"
#include "store/ModelNotifications.h"

#include <QPainter>
#include <QPointer>

namespace K = ModelKeys;

namespace {

const QString RefreshInformationKey = QStringLiteral("refreshInformation");
const QString LocationUpdatedKey = QStringLiteral("locationUpdated");
const QString TitleSubKey = QStringLiteral("titleSub");
const QString ColorImageKey = QStringLiteral("colorImage");
const QString ArchivedImageKey = QStringLiteral("archivedImage");
const QString ArchivedImageTipTextKey = QStringLiteral("archivedImageTipText");
const QString LocationImageKey = QStringLiteral("locationImage");
const QString LocationImageTipTextKey = QStringLiteral("locationImageTipText");

// Repeated failures of the same kind are shown once, until a fetch succeeds again.
bool s_fetchFailurePresented = false;

// The context must not be null; both callers resolve it first. An error is returned as such, not
// as an empty list, because allTimelinesInContext may make a timeline only when the store is known
// to hold no live one.
Result<QList<TimelineMO *>> fetchLiveTimelines(ManagedObjectContext *context)
{
    auto found = context->executeFetchRequest(FetchRequest::forEntity(
        TimelineMO::EntityName, Predicate::equal(K::defunct, false), {{K::displayPosition, SortOrder::Descending}}));
    if (!found)
        return found.error();
    QList<TimelineMO *> result;
    for (ManagedObject *object : found.value()) {
        if (auto timeline = qobject_cast<TimelineMO *>(object))
            result.append(timeline);
    }
    return result;
}

// Chooses the identity of an automatically made timeline: a fresh store gets the fixed buid, a
// store that was there before gets a new one.
bool storeExistedBefore()
{
    return CoreDataController::sharedCoreDataController()->storeExisted();
}

QString currencyText(double amount, const QString &currencyCode, int decimals = -1)
{
    QVariantMap options{{FormatOptions::CurrenctSymbol, currencyCode}};
    if (decimals >= 0) {
        options.insert(FormatOptions::Decimals, decimals);
        options.insert(FormatOptions::ThousandsSeperator, true);
    }
    return Formatting::stringForRevenue(amount, options);
}

// The work-times a timeline's totals cover.
Predicate totalsPredicate(const TimelineMO *timeline)
{
    return Predicate::equal(ModelKeys::timeline, QVariant::fromValue(timeline->objectID()));
}

} // namespace

// Work-times and reports are left out, while client and locations are in. A new attribute is not
// part of the list until it is named here.
QStringList TimelineMO::iCloudAttributeNames()
{
    return {K::buid,  K::defunct, K::archived, K::revenuePerHour, K::displayColor, K::displayPosition,
            K::counterNotifications, K::label, K::title, K::notes, K::currency, K::goalPerDay,
            K::goalPerMonth, K::client, K::locations};
}

void TimelineMO::describeDerivedKeys(EntityDescription &entity)
{
    // Whether the user is inside a place is stored in the place, so a change there touches no
    // attribute of this timeline. setLocationUpdated announces its key instead, and this
    // dependency makes image and tip text follow.
    entity.setKeyPathsForValuesAffecting(LocationImageKey, {K::locations, LocationUpdatedKey});
    entity.setKeyPathsForValuesAffecting(LocationImageTipTextKey, {K::locations, LocationUpdatedKey});
    entity.setKeyPathsForValuesAffecting(TitleSubKey, {K::revenuePerHour, K::currency, K::client});
    entity.setKeyPathsForValuesAffecting(ColorImageKey, {K::displayColor});
    entity.setKeyPathsForValuesAffecting(ArchivedImageKey, {K::archived});
    entity.setKeyPathsForValuesAffecting(ArchivedImageTipTextKey, {K::archived});
}

TimelineMO *TimelineMO::createInitialTimeline(InitialIdentity identity, ManagedObjectContext *context)
{
    context = contextOrMain(context);
    if (!context)
        return nullptr;
    auto timeline = context->insertNewObject<TimelineMO>(EntityName);
    if (!timeline)
        return nullptr;

    // The list includes the new, still untitled timeline, which so comes first.
    const auto listed = fetchLiveTimelines(context);
    // If the fetch fails, the new timeline stands for the whole list: it gets position 1 and the
    // plain initial title.
    const QList<TimelineMO *> timelines = listed ? listed.value() : QList<TimelineMO *>{timeline};
    // The count includes the new timeline, so beside two others it gets position 3. Lists are
    // sorted by falling position.
    timeline->setDisplayPosition(static_cast<int>(timelines.size()));
    // Counts the titles that begin with the initial title, in exact case: none gives the plain
    // title, one gives the suffix 1, two the suffix 2. The title is set only afterwards, so the
    // new timeline does not count itself.
    const auto numbered = std::count_if(timelines.cbegin(), timelines.cend(), [](const TimelineMO *t) {
        return t->title().startsWith(InitialTitle, Qt::CaseSensitive);
    });
    timeline->setTitle(numbered > 0 ? QStringLiteral("%1 %2").arg(InitialTitle).arg(numbered) : InitialTitle);
    // awakeFromInsert has already assigned a new buid; the fixed one replaces it before the
    // timeline goes to sync.
    if (identity == InitialIdentity::Fixed)
        timeline->setBuid(InitialTimelineBuid);
    qCDebug(lcModel) << "initial timeline made, fixed identity:" << (identity == InitialIdentity::Fixed);
    ManagedObjectExtended::sync(timeline);
    return timeline;
}

QList<TimelineMO *> TimelineMO::allTimelinesInContext(ManagedObjectContext *context)
{
    context = contextOrMain(context);
    if (!context)
        return {};
    auto listed = fetchLiveTimelines(context);
    if (!listed) {
        // A store we cannot read is not an empty one: making a timeline here would add one to
        // a store that may well have many.
        qCWarning(lcModel) << "timelines could not be fetched:" << listed.error().nativeCode;
        if (!s_fetchFailurePresented) {
            s_fetchFailurePresented = true;
            ErrorPresenter::shared()->presentError(listed.error());
        }
        return {};
    }
    s_fetchFailurePresented = false;
    if (!listed.value().isEmpty())
        return listed.value();
    // Soft-deleted timelines do not count as live, so after the last one is marked defunct the
    // next listing makes another.
    TimelineMO *initial =
        createInitialTimeline(storeExistedBefore() ? InitialIdentity::New : InitialIdentity::Fixed, context);
    if (!initial)
        return {};
    return {initial};
}

TimelineMO *TimelineMO::currentTimeline()
{
    return timelineForBuid(UserDefaults::standardUserDefaults()->stringForKey(ModelDefaultsKeys::DefaultTimeline));
}

TimelineMO *TimelineMO::timelineForBuid(const QString &buid)
{
    ManagedObjectContext *context = contextOrMain(nullptr);
    if (!context)
        return nullptr;
    if (!buid.isEmpty()) {
        // The look-up sees soft-deleted records too; a deleted timeline is no current one.
        auto found = qobject_cast<TimelineMO *>(ManagedObjectExtended::getItemWithName(EntityName, buid, context));
        if (found && !found->defunct())
            return found;
    }
    // An empty, unknown or deleted buid falls back to the first live timeline, the one with the
    // highest display position. The choice is saved, so this look-up can change the default and,
    // where no timeline is live, even create one.
    const QList<TimelineMO *> timelines = allTimelinesInContext(context);
    if (timelines.isEmpty())
        return nullptr;
    setCurrentTimeline(timelines.first());
    return timelines.first();
}

void TimelineMO::setCurrentTimeline(TimelineMO *timeline)
{
    if (!timeline)
        return;
    UserDefaults::standardUserDefaults()->setObject(timeline->buid(), ModelDefaultsKeys::DefaultTimeline);
}

TimelineMO::TimelineMO() = default;

// The returned text is empty when the request was started and otherwise says why it was not.
// Without a monitoring service the handler is not called, so a caller must heed the text as well
// as the handler.
QString TimelineMO::addCurrentLocationWithcompletionHandler(LocationCompletion handler)
{
    // Raised before the request, so that an answer arriving during the call can already lower it.
    // Each way out that finds the timeline alive must lower it again, or the timeline stays
    // pending.
    setRefreshInformation(true);
    const std::shared_ptr<PlaceMonitoringInterface> monitoring = PlaceMonitoringInterface::shared();
    if (!monitoring) {
        setRefreshInformation(false);
        return PlaceMonitoringInterface::locationServicesOffText();
    }
    QPointer<TimelineMO> guard(this);
    const QString refusal = monitoring->requestCurrentLocation([guard, handler](const Result<GeoPoint> &location) {
        if (!guard)
            return;
        if (!location) {
            guard->setRefreshInformation(false);
            handler(nullptr, location.error());
            return;
        }
        // Geocoding can make this a second wait, so the timeline is checked once more in the inner
        // handler. If no place could be made, the caller's handler gets neither a place nor an
        // error.
        TimelineLocationMO::timelineLocationForLocation(
            location.value(), guard->managedObjectContext(), [guard, handler](TimelineLocationMO *place) {
                if (!guard)
                    return;
                if (place)
                    guard->addLocationsObject(place);
                // Lowered once the place is added and before the handler runs, so the handler
                // finds the finished state.
                guard->setRefreshInformation(false);
                handler(place, std::nullopt);
            });
    });
    if (!refusal.isEmpty())
        setRefreshInformation(false);
    return refusal;
}

void TimelineMO::setArchived(bool archived)
{
    setValueIfChanged(K::archived, archived);
}

void TimelineMO::setTitle(const QString &title)
{
    setValueIfChanged(K::title, title);
}

void TimelineMO::setNotes(const QString &notes)
{
    setOptionalString(K::notes, notes);
}

void TimelineMO::setLabel(const QString &label)
{
    setOptionalString(K::label, label);
}

void TimelineMO::setRevenuePerHour(float rate)
{
    setValueIfChanged(K::revenuePerHour, rate);
}

void TimelineMO::setCurrency(const QString &code)
{
    setOptionalString(K::currency, code);
}

QColor TimelineMO::displayColor() const
{
    // The store may hold a colour or its text. The text is parsed again only when it differs from
    // the last one parsed, so a change made by key, past setDisplayColor, is noticed too.
    const QVariant stored = value(K::displayColor);
    if (stored.metaType().id() == QMetaType::QColor)
        return stored.value<QColor>();
    const QString text = stored.toString();
    if (text != m_colorText) {
        m_color = ColorString::toColor(text);
        m_colorText = text;
    }
    return m_color;
}

void TimelineMO::setDisplayColor(const QColor &color)
{
    setValue(K::displayColor, color.isValid() ? QVariant(ColorString::fromColor(color)) : QVariant());
}

void TimelineMO::setDisplayPosition(int position)
{
    setValueIfChanged(K::displayPosition, position);
}

void TimelineMO::setCounterNotifications(bool enabled)
{
    setValueIfChanged(K::counterNotifications, enabled);
}

void TimelineMO::setGoalPerDay(float hours)
{
    setValueIfChanged(K::goalPerDay, hours);
}

void TimelineMO::setGoalPerMonth(float hours)
{
    setValueIfChanged(K::goalPerMonth, hours);
}

QList<TimeRecordMO *> TimelineMO::timeRecords() const
{
    QList<TimeRecordMO *> result;
    for (ManagedObject *object : toMany(K::timeRecords)) {
        if (auto record = qobject_cast<TimeRecordMO *>(object))
            result.append(record);
    }
    return result;
}

QList<ReportMO *> TimelineMO::reports() const
{
    QList<ReportMO *> result;
    for (ManagedObject *object : toMany(K::reports)) {
        if (auto report = qobject_cast<ReportMO *>(object))
            result.append(report);
    }
    return result;
}

ClientMO *TimelineMO::client() const
{
    return qobject_cast<ClientMO *>(toOne(K::client));
}

void TimelineMO::setClient(ClientMO *client)
{
    if (toOne(K::client) != client)
        setToOne(K::client, client);
}

QList<TimelineLocationMO *> TimelineMO::locations() const
{
    QList<TimelineLocationMO *> result;
    for (ManagedObject *object : toMany(K::locations)) {
        if (auto place = qobject_cast<TimelineLocationMO *>(object))
            result.append(place);
    }
    return result;
}

void TimelineMO::addLocationsObject(TimelineLocationMO *location)
{
    // Compared by object ID, so adding a place twice changes nothing.
    // addCurrentLocationWithcompletionHandler needs this, since the place it finds may be attached
    // already.
    if (location && !toManyIDs(K::locations).contains(location->objectID()))
        addObject(K::locations, location);
}

void TimelineMO::removeLocationsObject(TimelineLocationMO *location)
{
    if (location)
        removeObject(K::locations, location);
}

void TimelineMO::setRefreshInformation(bool pending)
{
    // Announced only on a real change, unlike setLocationUpdated, which announces each call.
    if (m_refreshInformation == pending)
        return;
    m_refreshInformation = pending;
    notifyValueChanged(RefreshInformationKey);
}

void TimelineMO::setLocationUpdated(bool updated)
{
    m_locationUpdated = updated;
    // Set to make the place image be read again, even when it was set before.
    notifyValueChanged(LocationUpdatedKey);
}

QString TimelineMO::titleSub() const
{
    QStringList parts{tr("%1/h").arg(currencyText(revenuePerHour(), currency()))};
    // A client without a title adds nothing, so the text is then the hourly rate alone, with no
    // separator left over.
    if (const ClientMO *owner = client(); owner && !owner->title().isEmpty())
        parts.append(owner->title());
    return parts.join(QStringLiteral(" - "));
}

QImage TimelineMO::colorImage() const
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen outline(Qt::black);
    outline.setWidthF(0.5);
    painter.setPen(outline);
    const QColor color = displayColor();
    // The circle spans 3 to 37 of the 40 pixels, which leaves room for its outline. Without a
    // valid colour only the outline shows.
    painter.setBrush(color.isValid() ? color : QColor(Qt::transparent));
    painter.drawEllipse(QRectF(3, 3, 34, 34));
    return image;
}

QString TimelineMO::archivedImage() const
{
    return archived() ? QStringLiteral("timelineArchiveButtonOn") : QStringLiteral("timelineArchiveButton");
}

QString TimelineMO::archivedImageTipText() const
{
    return archived() ? tr("Unarchive Timeline") : tr("Archive Timeline");
}

bool TimelineMO::isAtCurrentLocation() const
{
    // A timeline without places gives false. The comparison with 1 matches the one in
    // currentTimelineLocationsInContext, so the two must change together.
    const QList<TimelineLocationMO *> places = locations();
    return std::any_of(places.cbegin(), places.cend(),
                       [](const TimelineLocationMO *place) { return place->insideLocation() == 1; });
}

QString TimelineMO::locationImage() const
{
    return isAtCurrentLocation() ? QStringLiteral("timelineLocationButtonOn") : QStringLiteral("timelineLocationButton");
}

QString TimelineMO::locationImageTipText() const
{
    // Rests on the same test as locationImage, so the "On" image goes with the text that offers
    // removal.
    return isAtCurrentLocation() ? tr("Remove from current location") : tr("Add to current location");
}

double TimelineMO::totalDuration() const
{
    // Nothing is kept between calls: each of the total methods runs the computation again, so
    // reading several in a row repeats the work.
    return WorkTimeTotals::compute(managedObjectContext(), totalsPredicate(this)).seconds();
}

std::optional<double> TimelineMO::totalRevenueInCurrency(const QString &currencyCode, RateProvider &rates) const
{
    return WorkTimeTotals::compute(managedObjectContext(), totalsPredicate(this))
        .revenueInCurrency(currencyCode, rates);
}

QString TimelineMO::totalRevenueString(RateProvider &rates) const
{
    return WorkTimeTotals::compute(managedObjectContext(), totalsPredicate(this)).revenueText(rates);
}

QString TimelineMO::totalRevenue() const
{
    // This provider serves one call. A caller with several timelines can pass a shared one to
    // totalRevenueString instead.
    CurrencyRateProvider rates;
    return totalRevenueString(rates);
}

QString TimelineMO::totalWorkingHours() const
{
    return WorkTimeTotals::compute(managedObjectContext(), totalsPredicate(this)).workingHoursText();
}

void TimelineMO::markDefunct()
{
    // A second call does nothing, so the notification and the sync are not repeated.
    if (defunct())
        return;
    // The record stays in the store and only drops out of the live lists. The flag is set first,
    // so observers of the notification already find the timeline defunct.
    setDefunct(true);
    NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, this);
    ManagedObjectExtended::sync(this);
}

void TimelineMO::awakeFromInsert()
{
    assignNewBuid();
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    // The settings file may hold anything; a rate beyond any real one is none.
    setRevenuePerHour(static_cast<float>(
        AmountLimits::amountOrNone(defaults->doubleForKey(ModelDefaultsKeys::DefaultRevenuePerHour))));
    // Rate and currency are copied from the defaults at insertion, so a later change of the
    // defaults leaves existing timelines alone.
    setCurrency(defaults->stringForKey(ModelDefaultsKeys::DefaultCurrency));
    setDisplayColor(InitialColor);
}

void TimelineMO::awakeFromFetch()
{
    // As for work-times: older stores kept a locale identifier here; an unknown value stays.
    const QString stored = primitiveValue(K::currency).toString();
    const QString code = CurrencyCodes::currencyCodeForStoredValue(stored);
    // Written only when the code differs, so loading a record that already holds a code does not
    // change it.
    if (code != stored)
        setValue(K::currency, code);
}

std::optional<QVariant> TimelineMO::computedValue(const QString &key) const
{
    if (key == RefreshInformationKey)
        return QVariant(m_refreshInformation);
    if (key == LocationUpdatedKey)
        return QVariant(m_locationUpdated);
    if (key == TitleSubKey)
        return QVariant(titleSub());
    if (key == ColorImageKey)
        return QVariant::fromValue(colorImage());
    if (key == ArchivedImageKey)
        return QVariant(archivedImage());
    if (key == ArchivedImageTipTextKey)
        return QVariant(archivedImageTipText());
    if (key == LocationImageKey)
        return QVariant(locationImage());
    if (key == LocationImageTipTextKey)
        return QVariant(locationImageTipText());
    return ModelObject::computedValue(key);
}

bool TimelineMO::setComputedValue(const QString &key, const QVariant &value)
{
    // Of the derived keys only the two flags are settable here, and true tells the caller that the
    // value was taken. The texts and images are made from other values, so their keys go on to the
    // base class.
    if (key == RefreshInformationKey) {
        setRefreshInformation(value.toBool());
        return true;
    }
    if (key == LocationUpdatedKey) {
        setLocationUpdated(value.toBool());
        return true;
    }
    return ModelObject::setComputedValue(key, value);
}
