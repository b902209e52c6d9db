/*
 * Adds up work-times in groups of equal currency, fixed flag and revenue base, then turns the
 * groups into a duration and a revenue. compute() fills the groups from two sources: a grouped sum
 * by the store for the records that are not counting, and one entry per counting record, read from
 * its object. The revenue methods work from these groups alone, so another currency or other rates
 * need no new fetch.
 */
#include "model/WorkTimeTotals.h"

#include "model/ModelKeys.h"
#include "model/ModelLog.h"
#include "model/RateProvider.h"
#include "model/TimeRecordMO.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "services/CurrencyCodes.h"
#include "services/FormatOptions.h"
#include "services/Formatting.h"
#include "store/CoreDataController.h"

namespace K = ModelKeys;

WorkTimeTotals WorkTimeTotals::compute(ManagedObjectContext *context, const Predicate &predicate)
{
    WorkTimeTotals totals;
    if (!context)
        return totals;
    if (context->hasChanges())
        (void)CoreDataController::sharedCoreDataController()->saveChangesWaitInContext(context);
    const Predicate live = predicate && Predicate::equal(K::defunct, false);
    const Predicate counting = Predicate::equal(K::cState, int(TimeRecordMO::WorkTimeState::Counting));
    // Grouping by all three revenue fields lets one sum stand for many records, as the same
    // formula holds for the whole group. Counting records are left out here and added below, so
    // that their time does not enter twice.
    const auto sums = context->sums(TimeRecordMO::EntityName, K::cDuration,
        { K::currency, K::revenueFixed, K::revenueBase }, live && Predicate::notPredicate(counting));
    if (sums) {
        for (const GroupedSum &sum : sums.value()) {
            totals.m_groups.append(
                { sum.groupValues.value(K::currency).toString(), sum.groupValues.value(K::revenueFixed).toBool(),
                    sum.groupValues.value(K::revenueBase).toDouble(), sum.sum, sum.count });
            totals.m_seconds += sum.sum;
        }
    } else {
        qCWarning(lcModel) << "work-time totals failed" << sums.error().nativeCode;
    }
    const auto running
        = context->executeFetchRequest(FetchRequest::forEntity(TimeRecordMO::EntityName, live && counting));
    for (ManagedObject *object : running.valueOr({})) {
        if (const auto *record = qobject_cast<TimeRecordMO *>(object)) {
            const double seconds = record->cDuration();
            // A counting record forms a group of its own with count 1, even when its currency and
            // base match a group above.
            totals.m_groups.append({ record->currency(), record->revenueFixed(), record->revenueBase(), seconds, 1 });
            totals.m_seconds += seconds;
        }
    }
    return totals;
}

std::optional<double> WorkTimeTotals::revenueInCurrency(const QString &currencyCode, RateProvider &rates) const
{
    double total = 0;
    for (const Group &group : m_groups) {
        // A fixed base is earned once per record, any other per hour: base 50 with 3 records gives
        // 150, base 40 with 5400 seconds gives 60.
        const double amount = group.fixed ? group.base * double(group.count) : group.base * group.seconds / 3600.0;
        // Skipped before the rate is looked up, so a group that earns nothing in a currency
        // without a known rate does not void the total.
        if (amount == 0)
            continue;
        // A work-time without a currency was counted in the default one.
        const QString stored = CurrencyCodes::currencyCodeForStoredValue(group.currency);
        const QString from = stored.isEmpty() ? currencyCode : stored;
        const std::optional<double> factor = from == currencyCode ? 1.0 : rates.knownFactor(from, currencyCode);
        if (!factor)
            return std::nullopt;
        total += amount * *factor;
    }
    return total;
}

QString WorkTimeTotals::revenueText(RateProvider &rates) const
{
    const QString currencyCode = UserDefaults::standardUserDefaults()->stringForKey(ModelDefaultsKeys::DefaultCurrency);
    const std::optional<double> total = revenueInCurrency(currencyCode, rates);
    if (!total)
        return {};
    return Formatting::stringForRevenue(*total,
        { { FormatOptions::CurrenctSymbol, currencyCode }, { FormatOptions::Decimals, 2 },
            { FormatOptions::ThousandsSeperator, true } });
}

QString WorkTimeTotals::workingHoursText() const
{
    return Formatting::stringForDuration(m_seconds,
        { { FormatOptions::CustomUnits, 1 }, { FormatOptions::Style, 1 },
            { FormatOptions::UnitsFormat, QStringLiteral("wk:day:hr:min") } });
}
