/*
 * Gives a stored work-time its typed accessors and the values derived from them. Stored values
 * pass through the key-based calls of the base class, while view state such as the edit mode lives
 * in plain members whose setters notify by hand. While the work-time counts, its duration is
 * measured from the start to the clock, and end date and revenue follow from that. computedValue()
 * and setComputedValue() open the derived values and the view state to access by key, and
 * describeDerivedKeys() declares which stored keys the derived ones depend on.
 */
#include "model/TimeRecordMO.h"

#include "model/AdditionMO.h"
#include "model/ExtensionIdentifierMO.h"
#include "model/HostInformation.h"
#include "model/KeywordMO.h"
#include "model/ModelLog.h"
#include "model/TimelineMO.h"
#include "platform/Clock.h"
#include "platform/objectstore/EntityDescription.h"
#include "services/CurrencyCodes.h"

#include <algorithm>

namespace {

namespace K = ModelKeys;

// Turns a relationship's untyped objects into a new typed list in the same order. Nulls and
// objects of another class are left out, so the result can be shorter than the input.
template<typename T>
QList<T *> castList(const QList<ManagedObject *> &objects)
{
    QList<T *> result;
    result.reserve(objects.size());
    for (ManagedObject *object : objects) {
        if (auto typed = qobject_cast<T *>(object))
            result.append(typed);
    }
    return result;
}

// Keys of the view state kept in members, not in the store. The setters notify under the same keys
// that computedValue() and setComputedValue() answer to, so the two must stay in step.
const QString DateEditModeKey = QStringLiteral("dateEditMode");
const QString SubText1Key = QStringLiteral("subText1");
const QString IsShowingDetailsKey = QStringLiteral("isShowingDetails");
const QString RefreshInformationKey = QStringLiteral("refreshInformation");
const QString AdditionsVisibleKey = QStringLiteral("additionsVisible");

} // namespace

QStringList TimeRecordMO::iCloudAttributeNames()
{
    // Mixes plain attributes with the relationships additions and timeline. Keywords, parent,
    // children and extension identifiers are not in the list.
    return {K::buid,        K::defunct,    K::cStartDate,       K::cDuration, K::cState,   K::deviceNameStart,
            K::revenueBase, K::revenueFixed, K::mainAdditionType, K::billed,    K::title,    K::note,
            K::url,         K::additions,  K::timeline,         K::additionalInfo, K::currency};
}

// Declares for each derived key which other keys its value is computed from. A derived value that
// gains a new input needs that input added here, or its observers are not told when the input
// changes.
void TimeRecordMO::describeDerivedKeys(EntityDescription &entity)
{
    const QStringList startAndDuration{K::cStartDate, K::cDuration};
    const auto affecting = [&entity](const QStringList &keys, const QStringList &sources) {
        for (const QString &key : keys)
            entity.setKeyPathsForValuesAffecting(key, sources);
    };
    affecting({QStringLiteral("duration"), QStringLiteral("durationHours"), QStringLiteral("durationMinutes")},
              {K::cDuration});
    affecting({QStringLiteral("startDate"), QStringLiteral("startDateDate"), QStringLiteral("startDateDateString")},
              {K::cStartDate});
    // Names the derived startDate as its source, which in turn rests on cStartDate; revenueString
    // leans on revenue in the same way.
    affecting({QStringLiteral("startTimeString")}, {QStringLiteral("startDate")});
    affecting({QStringLiteral("endDate"), QStringLiteral("endDateDateString"), QStringLiteral("subText3"),
               QStringLiteral("durationHMSString"), QStringLiteral("fromToTimeString"), QStringLiteral("startDateMax"),
               QStringLiteral("endDateMin")},
              startAndDuration);
    affecting({QStringLiteral("widthTick"), QStringLiteral("endTick")}, {K::cDuration, K::cStartDate});
    affecting({QStringLiteral("startDateModeImage"), QStringLiteral("endDateModeImage")},
              {K::cStartDate, K::cDuration, DateEditModeKey});
    affecting({QStringLiteral("counting"), QStringLiteral("imageRightButton")}, {K::cState});
    // The start belongs here because a counting work-time takes its duration, and so its hourly
    // revenue, from the start.
    affecting({QStringLiteral("revenue")}, {K::revenueFixed, K::revenueBase, K::currency, K::cDuration, K::cStartDate});
    affecting({QStringLiteral("revenueString")}, {QStringLiteral("revenue")});
    affecting({QStringLiteral("revenueBaseString")}, {K::revenueBase, K::currency});
    affecting({QStringLiteral("revenueLabelString")}, {K::revenueFixed, K::currency});
    affecting({QStringLiteral("billedString"), QStringLiteral("billedLabel")}, {K::billed});
    affecting({QStringLiteral("listTitle")}, {K::title});
}

QString TimeRecordMO::additionClassNameForType(int mainAdditionType)
{
    // The switches have no default case, which lets a compiler warn about an enumerator left out.
    // A number that matches no case falls out of the switch and gets the same answer as None, here
    // the empty text that additionWithClassName() answers with null.
    switch (static_cast<MainAdditionType>(mainAdditionType)) {
    case MainAdditionType::Reminder:
        return QStringLiteral("AdditionReminderMO");
    case MainAdditionType::Event:
        return QStringLiteral("AdditionEventMO");
    case MainAdditionType::Location:
        return QStringLiteral("AdditionLocationMO");
    case MainAdditionType::Journey:
        return QStringLiteral("AdditionJourneyMO");
    case MainAdditionType::Context:
        return QStringLiteral("AdditionContextMO");
    case MainAdditionType::Things:
        return QStringLiteral("AdditionThingsMO");
    case MainAdditionType::None:
        break;
    }
    return {};
}

// The kind is a fixed text that is not translated, and it does not always repeat the enumerator:
// Journey gives "Trip". None and unknown numbers give "Interruption".
QString TimeRecordMO::timeRecordKindForType(int mainAdditionType)
{
    switch (static_cast<MainAdditionType>(mainAdditionType)) {
    case MainAdditionType::Reminder:
        return QStringLiteral("Reminder");
    case MainAdditionType::Event:
        return QStringLiteral("Event");
    case MainAdditionType::Location:
        return QStringLiteral("Location");
    case MainAdditionType::Journey:
        return QStringLiteral("Trip");
    case MainAdditionType::Context:
        return QStringLiteral("Context");
    case MainAdditionType::Things:
        return QStringLiteral("Things");
    case MainAdditionType::None:
        break;
    }
    return QStringLiteral("Interruption");
}

QString TimeRecordMO::imageNameForType(int mainAdditionType)
{
    switch (static_cast<MainAdditionType>(mainAdditionType)) {
    case MainAdditionType::Reminder:
        return QStringLiteral("additionReminder");
    case MainAdditionType::Event:
        return QStringLiteral("additionEvent");
    case MainAdditionType::Location:
        return QStringLiteral("additionLocation");
    case MainAdditionType::Journey:
        return QStringLiteral("additionJourey");
    case MainAdditionType::Context:
        return QStringLiteral("additionContext");
    case MainAdditionType::Things:
        return QStringLiteral("additionThings");
    case MainAdditionType::None:
        break;
    }
    // Shared by None and by numbers outside the cases, so an image name is always returned.
    return QStringLiteral("additionInterruption");
}

QVariantMap TimeRecordMO::currentAdditionalInfo()
{
    const HostInformation *host = HostInformation::shared();
    QVariantMap info;
    // Unknown names are left out, not stored as empty texts. If all five are unknown the map is
    // empty, and setAdditionalInfo() turns that into a null value.
    const auto put = [&info](const QString &key, const QString &value) {
        if (!value.isEmpty())
            info.insert(key, value);
    };
    put(UserNameKey, host->userName());
    put(FullUserNameKey, host->fullUserName());
    put(HostNameKey, host->hostName());
    put(FullHostNameKey, host->fullHostName());
    put(WLANNameKey, host->wLANName());
    return info;
}

TimeRecordMO::TimeRecordMO() = default;

void TimeRecordMO::setCStartDate(const QDateTime &date)
{
    // Stored in UTC whatever zone the caller used; an invalid date clears the value.
    setValueIfChanged(K::cStartDate, date.isValid() ? QVariant(date.toUTC()) : QVariant());
}

// Keeps the two inputs of the live duration, so that repeated reads need not fetch and convert the
// stored values. The copy is renewed when the revision of the stored values has moved on.
const TimeRecordMO::LiveBase &TimeRecordMO::liveBase() const
{
    const quint64 revision = storedValuesRevision();
    // The known flag covers the first call, when the default revision could happen to equal the
    // current one.
    if (!m_liveBase.known || m_liveBase.revision != revision) {
        const QDateTime start = cStartDate();
        m_liveBase.known = true;
        m_liveBase.revision = revision;
        m_liveBase.counting = cState() == WorkTimeState::Counting;
        // An optional, because 0 ms is a real moment (the start of 1970) and cannot stand for a
        // missing start.
        m_liveBase.startMSecs = start.isValid() ? std::optional<qint64>(start.toMSecsSinceEpoch()) : std::nullopt;
    }
    return m_liveBase;
}

float TimeRecordMO::cDuration() const
{
    const LiveBase &live = liveBase();
    // A counting work-time without a start has nothing to measure from and falls back to the
    // stored duration.
    if (!live.counting || !live.startMSecs)
        return storedDuration();
    // Started at 10:00:00 and read at 10:01:30.500, the difference is 90500 ms, which gives 90.5
    // s. A start in the future gives a negative duration.
    return static_cast<float>((Clock::now().toMSecsSinceEpoch() - *live.startMSecs) / 1000.0);
}

void TimeRecordMO::setCDuration(float seconds)
{
    // Always set while counting: observers of the duration learn of the live value this way.
    setValue(K::cDuration, seconds);
}

void TimeRecordMO::setCState(WorkTimeState state)
{
    // Stored as the enumerator's number, so renumbering the states would change the meaning of
    // existing records.
    setValueIfChanged(K::cState, static_cast<int>(state));
}

void TimeRecordMO::setTitle(const QString &title)
{
    setValueIfChanged(K::title, title);
}

void TimeRecordMO::setNote(const QString &note)
{
    setOptionalString(K::note, note);
}

void TimeRecordMO::setUrl(const QString &url)
{
    setOptionalString(K::url, url);
}

void TimeRecordMO::setRevenueBase(float amount)
{
    setValueIfChanged(K::revenueBase, amount);
}

void TimeRecordMO::setRevenueFixed(bool fixed)
{
    setValueIfChanged(K::revenueFixed, fixed);
}

void TimeRecordMO::setCurrency(const QString &code)
{
    setOptionalString(K::currency, code);
}

void TimeRecordMO::setBilled(const QDateTime &date)
{
    setValueIfChanged(K::billed, date.isValid() ? QVariant(date.toUTC()) : QVariant());
}

void TimeRecordMO::setMainAdditionType(int type)
{
    setValueIfChanged(K::mainAdditionType, type);
}

void TimeRecordMO::setAdditionalInfo(const QVariantMap &info)
{
    // An empty map is stored as null, so there is one form for having no information.
    setValueIfChanged(K::additionalInfo, info.isEmpty() ? QVariant() : QVariant(info));
}

void TimeRecordMO::setDeviceNameStart(const QString &name)
{
    setOptionalString(K::deviceNameStart, name);
}

TimelineMO *TimeRecordMO::timeline() const
{
    return qobject_cast<TimelineMO *>(toOne(K::timeline));
}

void TimeRecordMO::setTimeline(TimelineMO *timeline)
{
    // Setting the timeline it already has touches nothing.
    if (toOne(K::timeline) != timeline)
        setToOne(K::timeline, timeline);
}

QList<AdditionMO *> TimeRecordMO::additions() const
{
    // A new list on each call: changing it does not change the relationship, which goes through
    // the add and remove methods.
    return castList<AdditionMO>(toMany(K::additions));
}

void TimeRecordMO::addAdditionsObject(AdditionMO *addition)
{
    if (addition)
        addObject(K::additions, addition);
}

void TimeRecordMO::removeAdditionsObject(AdditionMO *addition)
{
    if (addition)
        removeObject(K::additions, addition);
}

QList<ExtensionIdentifierMO *> TimeRecordMO::extensionIdentifier() const
{
    return castList<ExtensionIdentifierMO>(toMany(K::extensionIdentifier));
}

void TimeRecordMO::addExtensionIdentifierObject(ExtensionIdentifierMO *link)
{
    if (link)
        addObject(K::extensionIdentifier, link);
}

void TimeRecordMO::removeExtensionIdentifierObject(ExtensionIdentifierMO *link)
{
    if (link)
        removeObject(K::extensionIdentifier, link);
}

QList<KeywordMO *> TimeRecordMO::keywords() const
{
    return castList<KeywordMO>(toMany(K::keywords));
}

TimeRecordMO *TimeRecordMO::parentRecord() const
{
    return qobject_cast<TimeRecordMO *>(toOne(K::parent));
}

QList<TimeRecordMO *> TimeRecordMO::children() const
{
    return castList<TimeRecordMO>(toMany(K::children));
}

// Computed from start and duration, not stored. While counting it moves with the clock; without a
// start it is invalid.
QDateTime TimeRecordMO::endDate() const
{
    const QDateTime start = cStartDate();
    if (!start.isValid())
        return {};
    // 09:00:00 with 5400.5 s gives 5400500 ms, so 10:30:00.500. The product is taken in double
    // because a float holds whole numbers exactly only up to 16777216, which in milliseconds is
    // under five hours.
    return start.addMSecs(qRound64(static_cast<double>(cDuration()) * 1000.0));
}

// A fixed amount ignores the duration. Otherwise the base is an hourly rate: 60 for 5400 s gives
// 60 * 5400 / 3600 = 90.
float TimeRecordMO::revenueForDuration(float seconds) const
{
    if (revenueFixed())
        return revenueBase();
    return static_cast<float>(static_cast<double>(revenueBase()) * static_cast<double>(seconds) / 3600.0);
}

// The type number picks a class name and the additions are searched for it. Null when the type is
// None or unknown, or when no addition of that class is attached.
AdditionMO *TimeRecordMO::mainAddition() const
{
    return additionWithClassName(additionClassNameForType(mainAdditionType()));
}

AdditionMO *TimeRecordMO::additionWithClassName(const QString &className) const
{
    if (className.isEmpty())
        return nullptr;
    // Held in a local so that both iterators come from one list; two calls of additions() would
    // give two lists. The first match wins if several additions share the class.
    const QList<AdditionMO *> all = additions();
    const auto it = std::find_if(all.cbegin(), all.cend(),
                                 [&className](const AdditionMO *a) { return a->nameOfClass() == className; });
    return it == all.cend() ? nullptr : *it;
}

void TimeRecordMO::billedAction()
{
    // A switch: a billed work-time loses its date, an unbilled one gets the current time.
    setBilled(billed().isValid() ? QDateTime() : Clock::now());
}

QList<KeywordMO *> TimeRecordMO::keywordArray() const
{
    QList<KeywordMO *> sorted = keywords();
    // Sorts by label, upper case before lower case, since QString compares code units. Being
    // stable, it leaves equal labels in the order of the relationship.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const KeywordMO *a, const KeywordMO *b) { return a->label() < b->label(); });
    return sorted;
}

void TimeRecordMO::setKeywordArray(const QList<KeywordMO *> &keywords)
{
    QList<ManagedObject *> objects;
    for (KeywordMO *keyword : keywords) {
        // Null entries are skipped; duplicates are passed on as they come.
        if (keyword)
            objects.append(keyword);
    }
    setToMany(K::keywords, objects);
}

// Lists the tags in relationship order, not in the sorted order of keywordArray(). Without tags it
// gives a translated prompt in place of an empty text.
QString TimeRecordMO::keywordTitleString() const
{
    const QList<KeywordMO *> all = keywords();
    if (all.isEmpty())
        return tr("Add Tags");
    QStringList parts;
    for (const KeywordMO *keyword : all) {
        const KeywordMO *parent = keyword->parentKeyword();
        // A tag under a parent without the hasMultible() mark carries the parent's label: "Red"
        // under "Colour" becomes "Colour:Red", and with a parentless "Urgent" the result is
        // "Colour:Red, Urgent". Both labels go into one arg() call, so a "%2" inside a label is
        // not taken for a placeholder.
        if (parent && !parent->hasMultible())
            parts.append(QStringLiteral("%1:%2").arg(parent->label(), keyword->label()));
        else
            parts.append(keyword->label());
    }
    return parts.join(QStringLiteral(", "));
}

// This and the next four getters ask the present host at each call. They do not read what
// additionalInfo holds for this work-time.
QString TimeRecordMO::userName() const
{
    return HostInformation::shared()->userName();
}

QString TimeRecordMO::fullUserName() const
{
    return HostInformation::shared()->fullUserName();
}

QString TimeRecordMO::hostName() const
{
    return HostInformation::shared()->hostName();
}

QString TimeRecordMO::fullHostName() const
{
    return HostInformation::shared()->fullHostName();
}

QString TimeRecordMO::wLANName() const
{
    return HostInformation::shared()->wLANName();
}

void TimeRecordMO::setDateEditMode(DateEditMode mode)
{
    if (m_dateEditMode == mode)
        return;
    m_dateEditMode = mode;
    // The mode bypasses setValue(), so the notification has to be sent by hand; the other view
    // state setters do the same.
    notifyValueChanged(DateEditModeKey);
}

void TimeRecordMO::setSubText1(const QString &text)
{
    if (m_subText1 == text)
        return;
    m_subText1 = text;
    notifyValueChanged(SubText1Key);
}

void TimeRecordMO::setIsShowingDetails(bool showing)
{
    if (m_isShowingDetails == showing)
        return;
    m_isShowingDetails = showing;
    notifyValueChanged(IsShowingDetailsKey);
}

void TimeRecordMO::setRefreshInformation(bool pending)
{
    if (m_refreshInformation == pending)
        return;
    m_refreshInformation = pending;
    notifyValueChanged(RefreshInformationKey);
}

void TimeRecordMO::setAdditionsVisible(bool visible)
{
    if (m_additionsVisible == visible)
        return;
    m_additionsVisible = visible;
    notifyValueChanged(AdditionsVisibleKey);
}

void TimeRecordMO::awakeFromInsert()
{
    // Written directly, without the setter's notification. Only inserted records get this, not
    // fetched ones.
    m_additionsVisible = true;
}

void TimeRecordMO::awakeFromFetch()
{
    // A row written into the store by another program may lack an identity; queued reports and
    // the record sync find work-times by it.
    if (primitiveValue(K::buid).toString().isEmpty()) {
        qCDebug(lcModel) << "work-time" << objectID().pk() << "given an identity";
        setBuid(newBuid());
    }
    // Older stores kept a locale identifier where the currency code belongs. A value that
    // maps to nothing stays as stored: the user may still recognise it, and it is not ours to drop.
    const QString stored = primitiveValue(K::currency).toString();
    const QString code = CurrencyCodes::currencyCodeForStoredValue(stored);
    // A value already in its proper form is not written again, so a mere fetch leaves it alone.
    if (code != stored) {
        qCDebug(lcModel) << "work-time" << objectID().pk() << "currency normalised";
        setValue(K::currency, code);
    }
}

// Answers reads by key. The first match wins: the keys listed here, then operationValue(), then
// the base class.
std::optional<QVariant> TimeRecordMO::computedValue(const QString &key) const
{
    if (key == K::cDuration) {
        // Only a counting work-time has a computed duration. Otherwise this returns at once with
        // no value, and neither operationValue() nor the base class is asked.
        if (counting())
            return QVariant(cDuration());
        return std::nullopt;
    }
    if (key == QLatin1String("duration"))
        return QVariant(cDuration());
    if (key == QLatin1String("endDate"))
        return QVariant(endDate());
    if (key == QLatin1String("counting"))
        return QVariant(counting());
    if (key == QLatin1String("revenue"))
        return QVariant(revenue());
    if (key == QLatin1String("internalUUID"))
        return QVariant(internalUUID());
    // Wrapped as the base pointer type, so a reader must take a ManagedObject pointer out of the
    // variant, not an AdditionMO one.
    if (key == QLatin1String("mainAddition"))
        return QVariant::fromValue<ManagedObject *>(mainAddition());
    if (key == QLatin1String("keywordTitleString"))
        return QVariant(keywordTitleString());
    if (key == DateEditModeKey)
        return QVariant(static_cast<int>(m_dateEditMode));
    if (key == SubText1Key)
        return QVariant(m_subText1);
    if (key == IsShowingDetailsKey)
        return QVariant(m_isShowingDetails);
    if (key == RefreshInformationKey)
        return QVariant(m_refreshInformation);
    if (key == AdditionsVisibleKey)
        return QVariant(m_additionsVisible);
    if (key == UserNameKey)
        return QVariant(userName());
    if (key == FullUserNameKey)
        return QVariant(fullUserName());
    if (key == HostNameKey)
        return QVariant(hostName());
    if (key == FullHostNameKey)
        return QVariant(fullHostName());
    if (key == WLANNameKey)
        return QVariant(wLANName());
    if (auto value = operationValue(key))
        return value;
    return ModelObject::computedValue(key);
}

// The writing side takes only the view state keys here. Derived ones such as "duration" or
// "endDate" fall through to setOperationValue() and then to the base class.
bool TimeRecordMO::setComputedValue(const QString &key, const QVariant &value)
{
    if (key == DateEditModeKey) {
        // Only 1 selects the end; any other number, and a value that does not convert and so reads
        // as 0, selects the start.
        setDateEditMode(value.toInt() == 1 ? DateEditMode::End : DateEditMode::Start);
        // True means the key was handled, even if the setter found the value unchanged.
        return true;
    }
    if (key == SubText1Key) {
        setSubText1(value.toString());
        return true;
    }
    if (key == IsShowingDetailsKey) {
        setIsShowingDetails(value.toBool());
        return true;
    }
    if (key == RefreshInformationKey) {
        setRefreshInformation(value.toBool());
        return true;
    }
    if (key == AdditionsVisibleKey) {
        setAdditionsVisible(value.toBool());
        return true;
    }
    if (setOperationValue(key, value))
        return true;
    return ModelObject::setComputedValue(key, value);
}
