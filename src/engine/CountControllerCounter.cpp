// The counter: seconds and revenue over the chosen scope and period. The finished work-times
// are summed only when something relevant changed; the running one is added on every update.

#include "engine/CountController.h"

#include "model/AdditionMO.h"
#include "model/ClientMO.h"
#include "model/ModelKeys.h"
#include "model/ReportResultRow.h"
#include "model/TimelineMO.h"
#include "platform/Clock.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/Predicate.h"
#include "services/DateExtended.h"
#include "services/DefaultsKeys.h"

#include <QScopedValueRollback>

namespace {
const QString kUpdateCounter = QStringLiteral("updateCounterValues");
const QString kCounterDisplayBillableOnly = QStringLiteral("counterDisplayBillableOnly");

enum class CounterScope { WorkTime = 1, Addition = 2, Timeline = 3, Goal = 4, Client = 5, Everything = 6 };
enum class CounterRange { Day = 1, Week = 2, Month = 3, Year = 4, AllTime = 5 };

QString rangeLabel(CounterRange range)
{
    using Range = CounterRange;
    switch (range) {
    case Range::Day:
        return CountController::tr("Day");
    case Range::Week:
        return CountController::tr("Week");
    case Range::Month:
        return CountController::tr("Month");
    case Range::Year:
        return CountController::tr("Year");
    case Range::AllTime:
        break;
    }
    return QStringLiteral("");
}

QString scopeLabel(CounterScope scope, const QString &timelineTitle)
{
    using Scope = CounterScope;
    switch (scope) {
    case Scope::Addition:
        return CountController::tr("Addition");
    case Scope::Timeline:
        return timelineTitle.isNull() ? QStringLiteral("") : timelineTitle;
    case Scope::Goal:
        return CountController::tr("Goal");
    case Scope::Client:
        return CountController::tr("Client");
    case Scope::WorkTime:
    case Scope::Everything:
        break;
    }
    return QStringLiteral("");
}
} // namespace

void CountController::setCounterTime(double seconds)
{
    if (seconds == m_counterTime)
        return;
    m_counterTime = seconds;
    Q_EMIT counterTimeChanged(seconds);
    if (!m_updatingCounterValues)
        Q_EMIT counterValuesChanged();
}

void CountController::setCounterRevenue(double revenue)
{
    if (revenue == m_counterRevenue)
        return;
    m_counterRevenue = revenue;
    Q_EMIT counterRevenueChanged(revenue);
    if (!m_updatingCounterValues)
        Q_EMIT counterValuesChanged();
}

void CountController::setCounterLabelScope(const QString &scope)
{
    // A null and an empty label differ: null means the scope has not been named yet.
    if (scope == m_counterLabelScope && scope.isNull() == m_counterLabelScope.isNull())
        return;
    m_counterLabelScope = scope;
    Q_EMIT counterLabelScopeChanged(scope);
}

void CountController::setCounterLabelRange(const QString &range)
{
    if (range == m_counterLabelRange && range.isNull() == m_counterLabelRange.isNull())
        return;
    m_counterLabelRange = range;
    Q_EMIT counterLabelRangeChanged(range);
}

void CountController::setCounterRecalculate(bool recalculate)
{
    if (recalculate) {
        // Coalesced: several reasons in one turn of the loop sum once.
        Scheduler::shared()->rearm(this, kUpdateCounter, {}, 0, [this] { updateCounterValues(); });
    }
    if (recalculate == m_counterRecalculate)
        return;
    m_counterRecalculate = recalculate;
    Q_EMIT counterRecalculateChanged(recalculate);
}

void CountController::updateCounterValues()
{
    Scheduler::shared()->cancel(this, kUpdateCounter);
    if (m_counterRecalculate)
        calculateCurrentSecondsAndRevenue();
    double seconds = m_counterBaseValueTime;
    double revenue = m_counterBaseValueRevenue;
    QStringList unconverted = m_counterBaseUnconverted;
    if (m_counterScopeEmpty) {
        seconds = 0;
        revenue = 0;
        unconverted.clear();
    } else if (m_counting && m_lastStartedTimeRecord) {
        // Read again only when the settings have moved: this runs every second.
        if (m_counterModeRevision != UserDefaults::revision()) {
            m_counterModeRevision = UserDefaults::revision();
            m_counterTowardsGoal = UserDefaults::standardUserDefaults()->integerForKey(DefaultsKeys::CounterDisplayMode)
                == int(CounterScope::Goal);
        }
        const bool goal = m_counterTowardsGoal;
        // Towards a goal the running time is taken off what is left; revenue only grows.
        seconds += goal ? -m_lastStartedTimeRecordDuration : m_lastStartedTimeRecordDuration;
        revenue += m_lastStartedTimeRecordRevenue;
        // The rate the running part is converted at, as it stands now.
        runningRevenueInDefaultCurrency(0);
        if (m_runningRate)
            ReportResultRow::addUnconvertedCurrency(unconverted, m_runningRate->unconverted);
    }
    // Time and revenue move together every second: what shows both is told once.
    const bool changed = seconds != m_counterTime || revenue != m_counterRevenue;
    {
        const QScopedValueRollback<bool> updating(m_updatingCounterValues, true);
        setCounterTime(seconds);
        setCounterRevenue(revenue);
    }
    if (changed)
        Q_EMIT counterValuesChanged();
    setCounterUnconvertedCurrencies(unconverted);
}

void CountController::setCounterUnconvertedCurrencies(const QStringList &codes)
{
    if (codes == m_counterUnconvertedCurrencies)
        return;
    m_counterUnconvertedCurrencies = codes;
    Q_EMIT counterUnconvertedCurrenciesChanged(codes);
}

void CountController::nameCounterLabelsFromSettings()
{
    // Before any subject (at launch) the labels name the stored scope and period, so that the
    // band reads "0s / Day" rather than "0s /".
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    const auto range = CounterRange(defaults->integerForKey(DefaultsKeys::CounterDisplayTimeRange));
    const auto scope = CounterScope(defaults->integerForKey(DefaultsKeys::CounterDisplayMode));
    if (m_counterLabelRange.isNull())
        setCounterLabelRange(rangeLabel(range));
    if (m_counterLabelScope.isNull()) {
        TimelineMO *current = scope == CounterScope::Timeline ? currentTimeline() : nullptr;
        if (current || scope != CounterScope::Timeline)
            setCounterLabelScope(scopeLabel(scope, current ? current->title() : QString()));
    }
}

void CountController::calculateCurrentSecondsAndRevenue()
{
    namespace K = ModelKeys;
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    const QString currency = defaults->stringForKey(DefaultsKeys::DefaultCurrency);
    const qint64 range = defaults->integerForKey(DefaultsKeys::CounterDisplayTimeRange);
    const qint64 scope = defaults->integerForKey(DefaultsKeys::CounterDisplayMode);

    TimeRecordMO *subject = m_counting ? m_lastStartedTimeRecord.data() : nullptr;
    if (!subject && m_selectedTableItem && m_selectedTableItem->metaObject() == &TimeRecordMO::staticMetaObject)
        subject = static_cast<TimeRecordMO *>(m_selectedTableItem.data());
    m_counterScopeEmpty = false;
    if (!subject) {
        setCounterRecalculate(false);
        m_counterBaseValueTime = 0;
        m_counterBaseValueRevenue = 0;
        m_counterBaseUnconverted.clear();
        // The labels stay as the last subject left them.
        nameCounterLabelsFromSettings();
        return;
    }
    setCounterRecalculate(false);

    QList<Predicate> predicates { Predicate::equal(K::defunct, false),
        Predicate::notEqual(K::cState, int(TimeRecordMO::WorkTimeState::Counting)) };
    if (defaults->boolForKey(kCounterDisplayBillableOnly))
        predicates.append(Predicate::isNil(K::billed));

    const QDateTime now = Clock::now();
    std::optional<PeriodBounds> period;
    switch (CounterRange(range)) {
    case CounterRange::Day:
        period = DateExtended::boundsForDayCalendar(now);
        setCounterLabelRange(tr("Day"));
        break;
    case CounterRange::Week:
        period = DateExtended::boundsForWeekCalendar(now);
        setCounterLabelRange(tr("Week"));
        break;
    case CounterRange::Month:
        period = DateExtended::boundsForMonthCalendar(now);
        setCounterLabelRange(tr("Month"));
        break;
    case CounterRange::Year:
        period = DateExtended::boundsForYearCalendar(now);
        setCounterLabelRange(tr("Year"));
        break;
    case CounterRange::AllTime:
        setCounterLabelRange(QStringLiteral(""));
        break;
    }
    if (period) {
        predicates.append(Predicate::compare(K::cStartDate, Predicate::Operator::GreaterOrEqual, period->start));
        predicates.append(Predicate::compare(K::cStartDate, Predicate::Operator::Less, period->end));
    }

    double seconds = 0;
    double revenue = 0;
    QStringList unconverted;
    auto sum = [&] {
        float summedRevenue = 0;
        seconds = TimeRecordMO::durationForPredicateArray(
            predicates, &summedRevenue, currency, subject->managedObjectContext(), &unconverted);
        revenue = double(summedRevenue);
    };
    TimelineMO *timeline = subject->timeline();
    switch (CounterScope(scope)) {
    case CounterScope::WorkTime:
        setCounterLabelScope(QStringLiteral(""));
        predicates.append(Predicate::equal(QStringLiteral("self"), QVariant::fromValue<ManagedObject *>(subject)));
        sum();
        break;
    case CounterScope::Addition: {
        setCounterLabelScope(tr("Addition"));
        const QString className = TimeRecordMO::additionClassNameForType(subject->mainAdditionType());
        AdditionMO *main = className.isEmpty() ? nullptr : subject->additionWithClassName(className);
        // Without a main addition of its kind there is nothing to sum it by.
        if (main) {
            predicates.append(Predicate::toManyContains(K::additions, main));
            sum();
        }
        break;
    }
    case CounterScope::Timeline:
        setCounterLabelScope(timeline ? timeline->title() : QStringLiteral(""));
        if (timeline) {
            // By the timeline's identity, so that the store walks the date index of the period
            // rather than the timeline's whole history.
            predicates.append(Predicate::equal(QStringLiteral("timeline.buid"), timeline->buid()));
            sum();
        }
        break;
    case CounterScope::Goal: {
        setCounterLabelScope(tr("Goal"));
        if (!timeline) {
            // No timeline, no goal to count towards: 0 all along, the period's label as it is.
            m_counterScopeEmpty = true;
            break;
        }
        double goal = 0;
        if (timeline) {
            switch (CounterRange(range)) {
            case CounterRange::Day:
                goal = double(timeline->goalPerDay()) * 3600.0;
                break;
            case CounterRange::Week:
                goal = double(timeline->goalPerMonth()) * 900.0;
                break;
            case CounterRange::Month:
                goal = double(timeline->goalPerMonth()) * 3600.0;
                break;
            case CounterRange::Year:
                goal = double(timeline->goalPerMonth()) * 43200.0;
                break;
            case CounterRange::AllTime:
                break;
            }
        }
        if (goal > 0) {
            // By the timeline's identity, so that the store walks the date index of the period
            // rather than the timeline's whole history.
            predicates.append(Predicate::equal(QStringLiteral("timeline.buid"), timeline->buid()));
            sum();
            seconds = goal - seconds;
        } else {
            // No goal to count towards: the counter stays at 0.
            setCounterLabelRange(QStringLiteral("?"));
            m_counterScopeEmpty = true;
        }
        break;
    }
    case CounterScope::Client: {
        setCounterLabelScope(tr("Client"));
        ClientMO *client = timeline ? timeline->client() : nullptr;
        if (client) {
            predicates.append(
                Predicate::equal(QStringLiteral("timeline.client"), QVariant::fromValue<ManagedObject *>(client)));
            sum();
        } else {
            // Work-times without a client are no client's: nothing to count.
            m_counterScopeEmpty = true;
        }
        break;
    }
    case CounterScope::Everything:
        sum();
        break;
    }
    m_counterBaseValueTime = seconds;
    m_counterBaseValueRevenue = revenue;
    m_counterBaseUnconverted = unconverted;
}
