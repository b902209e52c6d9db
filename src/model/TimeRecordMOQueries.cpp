// Work-time queries and totals, the work-time as a row of the main list (texts, time bar, item
// menu, deletion) and the display texts of the inspector.

#include "model/TimeRecordMO.h"

#include "model/AdditionContextMO.h"
#include "model/AdditionReminderMO.h"
#include "model/AdditionSourcesInterface.h"
#include "model/CountingEngineInterface.h"
#include "model/ListItemInterface.h"
#include "model/ModelLog.h"
#include "model/ReportResultRow.h"
#include "model/SystemBeepInterface.h"
#include "platform/Clock.h"
#include "platform/ErrorPresenter.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "services/CurrencyCodes.h"
#include "services/CurrencyController.h"
#include "services/DateExtended.h"
#include "services/FormatOptions.h"
#include "services/Formatting.h"
#include "services/IcuCalendar.h"
#include "store/ManagedObjectExtended.h"
#include "store/ModelNotifications.h"

#include <QSet>

#include <algorithm>

namespace {

namespace K = ModelKeys;

constexpr double PointsPerMinute = TimeRecordMO::BarPointsPerMinute;
// Lower limit for widthTick(), so that even a work-time of zero length takes up space on the bar.
constexpr float MinimumWidthTick = 5.0f;
// Eight hours' worth: further from the end of the working day has no place on the bar.
constexpr float MaximumEndTick = 304.0f;

// A missing context or a failed fetch gives an empty list, so callers cannot tell either from
// having no matches; a failed fetch is at least logged. Objects that are not work-times are
// dropped.
QList<TimeRecordMO *> fetchRecords(ManagedObjectContext *context, const FetchRequest &request)
{
    QList<TimeRecordMO *> records;
    if (!context)
        return records;
    const Result<QList<ManagedObject *>> found = context->executeFetchRequest(request);
    if (!found) {
        qCWarning(lcModel) << "work-times not fetched:" << found.error().description;
        return records;
    }
    records.reserve(found->size());
    for (ManagedObject *object : found.value()) {
        if (auto record = qobject_cast<TimeRecordMO *>(object))
            records.append(record);
    }
    return records;
}

// Written as "not YES" so that the store does not pick the index of the flag, which nearly every
// row shares, over the date index that bounds and orders the fetches.
Predicate notDefunct()
{
    return Predicate::notEqual(K::defunct, true);
}

const QList<SortDescriptor> NewestFirst { { K::cStartDate, SortOrder::Descending } };

// Made once: a counting row formats its duration every second.
const QVariantMap &listDurationOptions()
{
    static const QVariantMap options { { FormatOptions::CustomUnits, 0 }, { FormatOptions::Style, 1 },
        { FormatOptions::UnitsFormat, QStringLiteral("wk:day:hr:min:sec") } };
    return options;
}

// Two decimals with thousands separators, in the currency handed in. The key spellings are those
// of FormatOptions.
QVariantMap revenueOptions(const QString &currency)
{
    return { { FormatOptions::CurrenctSymbol, currency }, { FormatOptions::Decimals, 2 },
        { FormatOptions::ThousandsSeperator, true } };
}

// The skeleton names the fields to show, not their order: the locale decides on sequence and
// separators. An invalid date gives an empty text.
QString dateInTemplate(const QDateTime &date, const QString &skeleton)
{
    if (!date.isValid())
        return {};
    IcuCalendar &calendar = IcuCalendar::forCalendar(DateCalendar());
    return calendar.formatTemplate(skeleton, IcuCalendar::toUDate(date));
}

} // namespace

// Oldest first, unlike the other lists here, and without a limit on the number of rows.
QList<TimeRecordMO *> TimeRecordMO::arrayWithIdleTimeRecordsInContext(ManagedObjectContext *context)
{
    const Predicate idle = Predicate::equal(K::cState, static_cast<int>(WorkTimeState::Idle)) && notDefunct();
    return fetchRecords(
        context, FetchRequest::forEntity(EntityName, idle, { { K::cStartDate, SortOrder::Ascending } }));
}

QList<TimeRecordMO *> TimeRecordMO::arrayWithNewestTimeRecordsInContext(
    ManagedObjectContext *context, int offset, int fetchLimit)
{
    FetchRequest request = FetchRequest::forEntity(EntityName, notDefunct(), NewestFirst);
    // Negative offsets and limits are raised to 0 before they reach the store.
    request.fetchOffset = std::max(0, offset);
    request.fetchLimit = std::max(0, fetchLimit);
    return fetchRecords(context, request);
}

// The predicate is used as it stands. Deleted work-times are included unless the caller excludes
// them.
QList<TimeRecordMO *> TimeRecordMO::arrayWithTimeRecordsForPredicate(
    const Predicate &predicate, ManagedObjectContext *context)
{
    return fetchRecords(context, FetchRequest::forEntity(EntityName, predicate, NewestFirst));
}

// Lists the additions used by recent work-times, each once, as rows for the list. The window is
// the fixed NewestAdditionsWindowSeconds counted back from now.
QList<QObject *> TimeRecordMO::arrayWithNewestAdditionsInContext(ManagedObjectContext *context, int days)
{
    Q_UNUSED(days)
    const QDateTime from = Clock::now().addMSecs(-static_cast<qint64>(NewestAdditionsWindowSeconds * 1000));
    const Predicate recent
        = notDefunct() && Predicate::compare(K::cStartDate, Predicate::Operator::GreaterOrEqual, from);
    const std::shared_ptr<AdditionSourcesInterface> sources = AdditionSourcesInterface::shared();
    QList<QObject *> result;
    QSet<QString> seen;
    // Newest first matters: an addition is taken at its first appearance, so the result is ordered
    // by most recent use.
    for (TimeRecordMO *record : fetchRecords(context, FetchRequest::forEntity(EntityName, recent, NewestFirst))) {
        AdditionMO *addition = record->mainAddition();
        if (!addition || seen.contains(addition->buid()))
            continue;
        // A context addition is itself the list row, while a reminder is represented by an item
        // from the addition sources. Other kinds of addition are passed over.
        if (auto contextAddition = qobject_cast<AdditionContextMO *>(addition)) {
            seen.insert(addition->buid());
            result.append(contextAddition);
        } else if (auto reminder = qobject_cast<AdditionReminderMO *>(addition)) {
            // Marked as seen before the lookup, so a reminder without an item is not looked up
            // again for each older work-time.
            seen.insert(addition->buid());
            if (QObject *item = sources ? sources->reminderItemForAddition(reminder) : nullptr)
                result.append(item);
        }
    }
    return result;
}

// Returns the summed seconds of the matching work-times and, through `revenue`, their earnings in
// one currency. The store does the adding, grouped by currency, rate and fixed flag, so a single
// rate applies to each group. Deleted work-times count unless the predicates exclude them. Without
// a context, or when saving fails, it returns 0 and leaves `revenue` unwritten, so callers should
// initialise it.
double TimeRecordMO::durationForPredicateArray(const QList<Predicate> &predicates, float *revenue,
    const QString &currency, ManagedObjectContext *context, QStringList *unconverted)
{
    if (!context)
        return 0;
    // The sums are taken over saved rows only.
    if (context->hasChanges()) {
        // Saves everything pending in the context, not just work-times, because unsaved edits
        // would be missing from the sums. A failure is shown to the user and ends the calculation.
        const Result<void> saved = context->save();
        if (!saved) {
            ErrorPresenter::shared()->presentError(saved.error());
            return 0;
        }
    }
    // Currency, base rate and fixed flag are what the revenue formula needs per row; grouping by
    // all three lets it run on group totals instead of on single work-times.
    const Result<QList<GroupedSum>> groups = context->sums(EntityName, K::cDuration,
        { K::currency, K::revenueBase, K::revenueFixed }, Predicate::andPredicate(predicates));
    // A failed query is logged and then treated as no groups, so both totals come out as 0 and
    // `revenue` is written.
    if (!groups)
        qCWarning(lcModel) << "work-time sums not fetched:" << groups.error().description;

    // An empty currency stands for the user's default one.
    const QString target = currency.isEmpty()
        ? UserDefaults::standardUserDefaults()->stringForKey(ModelDefaultsKeys::DefaultCurrency)
        : currency;
    CurrencyController *rates = CurrencyController::sharedCurrencyController();
    double total = 0;
    float revenueTotal = 0;
    for (const GroupedSum &group : groups.valueOr({})) {
        // Fractions are cut per group, after summing: a group of 3599.9 s counts as 3599 s, in the
        // total as well as in the hourly revenue.
        const auto duration = static_cast<qint64>(group.sum);
        total += static_cast<double>(duration);
        const QString groupCurrency
            = CurrencyCodes::currencyCodeForStoredValue(group.groupValues.value(K::currency).toString());
        // Stays 1 when either currency is empty; such a group is added unconverted and is not
        // reported.
        double rate = 1;
        if (!groupCurrency.isEmpty() && !target.isEmpty()) {
            // A factor of 0 is treated like an unknown one, since it would wipe out the group's
            // revenue. The amount is then added as if it were in the target currency, and the
            // group's currency is noted in `unconverted` if the caller passed a list.
            const std::optional<double> factor = rates->knownFactor(groupCurrency, target);
            // No known rate counts as 1.
            if (factor && *factor != 0)
                rate = *factor;
            else if (unconverted)
                ReportResultRow::addUnconvertedCurrency(*unconverted, groupCurrency);
        }
        const double base = group.groupValues.value(K::revenueBase).toDouble() * rate;
        // A fixed rate is earned once per work-time, an hourly one by time: three work-times at a
        // fixed 50 give 150 however long they are, while 5400 s at 80 an hour give 120.
        if (group.groupValues.value(K::revenueFixed).toBool())
            revenueTotal += static_cast<float>(static_cast<double>(group.count) * base);
        else
            revenueTotal += static_cast<float>(static_cast<double>(duration) / 3600.0 * base);
    }
    if (revenue)
        *revenue = revenueTotal;
    return total;
}

// The reverse of representationString(). Gives null for an empty text, for one the store
// coordinator cannot turn into an id, and for an object that is not a work-time.
TimeRecordMO *TimeRecordMO::timeRecordForRepresentationString(const QString &text)
{
    if (text.isEmpty())
        return nullptr;
    ManagedObjectContext *context = contextOrMain(nullptr);
    if (!context || !context->persistentStoreCoordinator())
        return nullptr;
    const ManagedObjectID id = context->persistentStoreCoordinator()->managedObjectIDForURIRepresentation(text);
    if (id.isNull())
        return nullptr;
    return qobject_cast<TimeRecordMO *>(context->objectWithID(id));
}

QString TimeRecordMO::representationString() const
{
    return objectID().uriRepresentation();
}

QString TimeRecordMO::cellIdentifier() const
{
    return ListItemInterface::ListCellIdentifier;
}

QColor TimeRecordMO::subText2Color() const
{
    return DateExtended::disabledControlTextColor();
}

// Called again and again while counting, hence the shared options instead of a new map each time.
QString TimeRecordMO::subText3() const
{
    return Formatting::stringForDuration(cDuration(), listDurationOptions());
}

QString TimeRecordMO::imageRightButton() const
{
    return counting() ? QStringLiteral("stop") : QStringLiteral("play");
}

// Builds the row's menu in three steps: one entry that depends on the state, the fixed entries,
// then those of the main addition. A state outside the three cases simply gets no counting entry.
ListItemMenu TimeRecordMO::menuForItem() const
{
    ListItemMenu menu;
    // The work-time's own entries keep tag 0; they are told apart by their action name.
    const auto add = [&menu](const QString &title, const QString &action, int tag = 0) {
        menu.entries.append({ ListItemMenuEntry::Type::Action, title, action, tag, true });
    };
    switch (static_cast<int>(cState())) {
    case static_cast<int>(WorkTimeState::Counting):
        add(tr("Stop Counting"), ListItemActions::selectListItem);
        break;
    case static_cast<int>(WorkTimeState::Stopped):
        add(tr("Start Counting"), ListItemActions::selectListItem);
        break;
    case static_cast<int>(WorkTimeState::Idle):
        add(tr("Resolve Idle"), ListItemActions::selectListItem);
        break;
    default:
        break;
    }
    add(tr("Show Info"), ListItemActions::showInfo);
    add(tr("Delete Work-time"), ListItemActions::removeListItem);
    if (const AdditionMO *addition = mainAddition()) {
        const QStringList titles = addition->menuItemsForAddition();
        if (!titles.isEmpty()) {
            menu.entries.append(ListItemMenuEntry::separator());
            // The addition's entries share one action and differ by tag. Tags start at 1, so the
            // third title carries 3, and additionMenuActionForTag() hands that number on
            // unchanged. The addition must therefore number its actions in the order of its
            // titles.
            for (int i = 0; i < titles.size(); ++i)
                add(titles.at(i), ListItemActions::additionMenuAction, i + 1);
        }
    }
    return menu;
}

// Deletes by setting the defunct flag; the row remains in the store, which is what lets
// didRevertChanges() bring the extensions' items back on a revert. Returns false, with a beep, for
// a work-time that is still counting.
bool TimeRecordMO::removeItem()
{
    if (counting()) {
        SystemBeepInterface::beepIfInstalled();
        return false;
    }
    // Set before the extensions and the notification's observers are told, so that they already
    // find the work-time marked as deleted and queries using notDefunct() can leave it out.
    setDefunct(true);
    removeFromExtension();
    NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, this);
    ManagedObjectExtended::sync(this);
    qCDebug(lcModel) << "work-time" << objectID().pk() << "deleted";
    return true;
}

// False also means that there is no main addition to pass the tag to.
bool TimeRecordMO::additionMenuActionForTag(int tag)
{
    AdditionMO *addition = mainAddition();
    return addition ? addition->additionMenuActionForTag(tag) : false;
}

// Width on the time bar, proportional to the duration. Uses the same points per minute as
// endTick(), so widths and distances on the bar match.
float TimeRecordMO::widthTick() const
{
    const double minutes = static_cast<double>(cDuration()) / 60.0;
    return std::max(MinimumWidthTick, static_cast<float>(minutes * PointsPerMinute));
}

// Distance on the bar from this work-time's end to the end of its working day. 0 also stands for
// an unknown day end or an invalid end, and -1 for a distance beyond MaximumEndTick. An end after
// the day's end gives a negative number as well, so a negative result does not by itself mean too
// far.
float TimeRecordMO::endTick() const
{
    const std::shared_ptr<CountingEngineInterface> engine = CountingEngineInterface::shared();
    const QDateTime dayEnd
        = engine ? engine->lastWorkingTimeOfDayForTimeRecord(const_cast<TimeRecordMO *>(this)) : QDateTime();
    const QDateTime end = endDate();
    if (!dayEnd.isValid() || !end.isValid())
        return 0;
    // Milliseconds to minutes in floating point, then to points, so parts of a minute still count.
    const auto tick = static_cast<float>(end.msecsTo(dayEnd) / 60000.0 * PointsPerMinute);
    return tick > MaximumEndTick ? -1.0f : tick;
}

QString TimeRecordMO::durationHMSString() const
{
    return Formatting::stringForDuration(cDuration(),
        { { FormatOptions::CustomUnits, 1 }, { FormatOptions::Style, 1 },
            { FormatOptions::UnitsFormat, QStringLiteral("hr:min:sec") } });
}

// While counting, an invalid end is passed so that the end, which is still moving, is not given as
// a fixed time.
QString TimeRecordMO::fromToTimeString() const
{
    return Formatting::stringForDate(
        cStartDate(), counting() ? QDateTime() : endDate(), Formatting::DateShown::Always, Formatting::TimeShown::Yes);
}

// The day shown is that of the start. A work-time from 22:00 to 1:00 names the first day alone,
// followed by both times.
QString TimeRecordMO::fromToTimeStringAlt() const
{
    const QDateTime start = cStartDate();
    if (!start.isValid())
        return {};
    const QString day = dateInTemplate(start, QStringLiteral("EEEyMMMd"));
    // "j": the hour in the locale's own 12- or 24-hour form, as the user reads times elsewhere.
    const QString from = dateInTemplate(start, QStringLiteral("jmm"));
    if (counting())
        return day + tr("  since %1").arg(from);
    // The two spaces at the front of the translated text separate it from the day, so translations
    // have to keep them.
    return day + tr("  %1 to %2").arg(from, dateInTemplate(endDate(), QStringLiteral("jmm")));
}

QString TimeRecordMO::startDateDateString() const
{
    return dateInTemplate(cStartDate(), QStringLiteral("yyyyMMd"));
}

// A counting work-time has no final end, so a text takes the place of the date.
QString TimeRecordMO::endDateDateString() const
{
    if (counting())
        return tr("counting...");
    return dateInTemplate(endDate(), QStringLiteral("yyyyMMd"));
}

QString TimeRecordMO::startTimeString() const
{
    return Formatting::stringForDate(startDate(),
        { { FormatOptions::Rounding, 0 }, { FormatOptions::DateFormat, 0 }, { FormatOptions::TimeFormat, 4 } });
}

// Shown in the work-time's own currency without conversion, in contrast to
// durationForPredicateArray().
QString TimeRecordMO::revenueString() const
{
    return Formatting::stringForRevenue(revenue(), revenueOptions(currency()));
}

QString TimeRecordMO::revenueBaseString() const
{
    return Formatting::stringForRevenue(revenueBase(), revenueOptions(currency()));
}

QString TimeRecordMO::revenueLabelString() const
{
    return revenueFixed() ? tr("fixed rate:") : tr("hourly rate:");
}

// Billing has no flag of its own here: a valid date in billed() means billed and supplies the
// text, an invalid one means still billable.
QString TimeRecordMO::billedString() const
{
    const QDateTime date = billed();
    if (!date.isValid())
        return tr("Billable");
    return Formatting::stringForDate(
        date, { { FormatOptions::Rounding, 0 }, { FormatOptions::DateFormat, 2 }, { FormatOptions::TimeFormat, 0 } });
}

// Names what the command will do, so it is the opposite of the present state.
QString TimeRecordMO::billedLabel() const
{
    return billed().isValid() ? tr("Mark as unbilled") : tr("Mark as billed");
}

// Minutes are not carried into hours: 3725 seconds read 62:05. Seconds are padded to two digits.
QString TimeRecordMO::minSecTimeStringForSeconds(qint64 seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Reads a property by its name. An empty optional says that the key is not handled here, which is
// different from a known key whose QVariant holds an invalid date or an empty text. "endDate" and
// "duration" are absent from the table, although setOperationValue() accepts them.
std::optional<QVariant> TimeRecordMO::operationValue(const QString &key) const
{
    using Reader = QVariant (*)(const TimeRecordMO *);
    // Built on the first call and shared by all work-times. The lambdas must not capture anything,
    // or they could not be stored as plain function pointers; the work-time arrives as their
    // argument. The keys are plain strings, so renaming a getter does not change them and the
    // compiler will not notice a mismatch.
    static const QHash<QString, Reader> readers {
        { QStringLiteral("startDate"), [](const TimeRecordMO *r) { return QVariant(r->startDate()); } },
        { QStringLiteral("startDateDate"), [](const TimeRecordMO *r) { return QVariant(r->startDateDate()); } },
        { QStringLiteral("durationHours"), [](const TimeRecordMO *r) { return QVariant(r->durationHours()); } },
        { QStringLiteral("durationMinutes"), [](const TimeRecordMO *r) { return QVariant(r->durationMinutes()); } },
        { QStringLiteral("durationSeconds"), [](const TimeRecordMO *r) { return QVariant(r->durationSeconds()); } },
        { QStringLiteral("startDateMin"), [](const TimeRecordMO *r) { return QVariant(r->startDateMin()); } },
        { QStringLiteral("startDateMax"), [](const TimeRecordMO *r) { return QVariant(r->startDateMax()); } },
        { QStringLiteral("endDateMin"), [](const TimeRecordMO *r) { return QVariant(r->endDateMin()); } },
        { QStringLiteral("endDateMax"), [](const TimeRecordMO *r) { return QVariant(r->endDateMax()); } },
        { QStringLiteral("previousTimeRecordDate"),
            [](const TimeRecordMO *r) { return QVariant(r->previousTimeRecordDate()); } },
        { QStringLiteral("nextTimeRecordDate"),
            [](const TimeRecordMO *r) { return QVariant(r->nextTimeRecordDate()); } },
        { QStringLiteral("previousGapMode"), [](const TimeRecordMO *r) { return QVariant(r->previousGapMode()); } },
        { QStringLiteral("nextGapMode"), [](const TimeRecordMO *r) { return QVariant(r->nextGapMode()); } },
        { QStringLiteral("startDateModeImage"),
            [](const TimeRecordMO *r) { return QVariant(r->startDateModeImage()); } },
        { QStringLiteral("endDateModeImage"), [](const TimeRecordMO *r) { return QVariant(r->endDateModeImage()); } },
        { QStringLiteral("cellIdentifier"), [](const TimeRecordMO *r) { return QVariant(r->cellIdentifier()); } },
        { QStringLiteral("listTitle"), [](const TimeRecordMO *r) { return QVariant(r->listTitle()); } },
        { QStringLiteral("searchString"), [](const TimeRecordMO *r) { return QVariant(r->searchString()); } },
        { QStringLiteral("subText2"), [](const TimeRecordMO *r) { return QVariant(r->subText2()); } },
        { QStringLiteral("subText2Color"), [](const TimeRecordMO *r) { return QVariant(r->subText2Color()); } },
        { QStringLiteral("subText3"), [](const TimeRecordMO *r) { return QVariant(r->subText3()); } },
        { QStringLiteral("image"), [](const TimeRecordMO *r) { return QVariant(r->image()); } },
        { QStringLiteral("imageRightButton"), [](const TimeRecordMO *r) { return QVariant(r->imageRightButton()); } },
        { QStringLiteral("rightButtonActive"), [](const TimeRecordMO *r) { return QVariant(r->rightButtonActive()); } },
        { QStringLiteral("timeRecordKind"), [](const TimeRecordMO *r) { return QVariant(r->timeRecordKind()); } },
        { QStringLiteral("widthTick"), [](const TimeRecordMO *r) { return QVariant(r->widthTick()); } },
        { QStringLiteral("endTick"), [](const TimeRecordMO *r) { return QVariant(r->endTick()); } },
        { QStringLiteral("durationHMSString"), [](const TimeRecordMO *r) { return QVariant(r->durationHMSString()); } },
        { QStringLiteral("fromToTimeString"), [](const TimeRecordMO *r) { return QVariant(r->fromToTimeString()); } },
        { QStringLiteral("fromToTimeStringAlt"),
            [](const TimeRecordMO *r) { return QVariant(r->fromToTimeStringAlt()); } },
        { QStringLiteral("startDateDateString"),
            [](const TimeRecordMO *r) { return QVariant(r->startDateDateString()); } },
        { QStringLiteral("endDateDateString"), [](const TimeRecordMO *r) { return QVariant(r->endDateDateString()); } },
        { QStringLiteral("startTimeString"), [](const TimeRecordMO *r) { return QVariant(r->startTimeString()); } },
        { QStringLiteral("revenueString"), [](const TimeRecordMO *r) { return QVariant(r->revenueString()); } },
        { QStringLiteral("revenueBaseString"), [](const TimeRecordMO *r) { return QVariant(r->revenueBaseString()); } },
        { QStringLiteral("revenueLabelString"),
            [](const TimeRecordMO *r) { return QVariant(r->revenueLabelString()); } },
        { QStringLiteral("billedString"), [](const TimeRecordMO *r) { return QVariant(r->billedString()); } },
        { QStringLiteral("billedLabel"), [](const TimeRecordMO *r) { return QVariant(r->billedLabel()); } },
        { QStringLiteral("representationString"),
            [](const TimeRecordMO *r) { return QVariant(r->representationString()); } },
    };
    const auto it = readers.constFind(key);
    if (it == readers.constEnd())
        return std::nullopt;
    return it.value()(this);
}

// Writes a property by its name through the public setters, so the edit mode and the extensions
// are respected. Limits are not checked here: apart from setDuration(), which looks at the
// neighbours itself, a caller that wants them runs validateValueForKey() with the same key first.
bool TimeRecordMO::setOperationValue(const QString &key, const QVariant &value)
{
    // A value that cannot be converted does not make the call fail. A bad date becomes invalid and
    // is ignored by the setter, while a bad number becomes 0 and is stored as such, so a text like
    // "abc" for "duration" sets the length to 0.
    if (key == QLatin1String("startDate"))
        setStartDate(value.toDateTime());
    else if (key == QLatin1String("startDateDate"))
        setStartDateDate(value.toDateTime());
    else if (key == QLatin1String("endDate"))
        setEndDate(value.toDateTime());
    else if (key == QLatin1String("duration"))
        setDuration(value.toFloat());
    else if (key == QLatin1String("durationHours"))
        setDurationHours(value.toInt());
    else if (key == QLatin1String("durationMinutes"))
        setDurationMinutes(value.toInt());
    else if (key == QLatin1String("durationSeconds"))
        setDurationSeconds(value.toFloat());
    else
        return false;
    // True says that the key was known, not that anything changed.
    return true;
}
