/*
 * Changes a work-time's currency and multiplies its revenue base by the factor that comes back.
 * changeCurrency remembers the amount and starts a conversion, whose pointer marks the switch as
 * busy until conversionFinished leads to finish(). That method first ends the busy state, then
 * stores the new amount, reports that there is none, or silently drops an answer that came too
 * late.
 */
#include "inspectors/RevenueCurrencySwitch.h"

#include "model/TimeRecordMO.h"
#include "services/AmountLimits.h"
#include "services/CurrencyChangeConversion.h"
#include "services/CurrencyController.h"

#include <cmath>
#include <memory>

RevenueCurrencySwitch::RevenueCurrencySwitch(TimeRecordMO *record, CurrencyController *controller, QObject *parent)
    : QObject(parent)
    , m_record(record)
    , m_controller(controller)
{
}

bool RevenueCurrencySwitch::changeCurrency(const QString &to)
{
    if (!m_record || m_conversion || to.isEmpty())
        return false;
    const QString from = m_record->currency();
    if (from == to)
        return false;
    const float baseAtStart = m_record->revenueBase();
    auto conversion = new CurrencyChangeConversion(m_controller, this);
    conversion->setUndoContext(m_record->managedObjectContext());
    m_conversion = conversion;
    // The setter holds a guarded pointer, so it does nothing once the record has been deleted.
    QPointer<TimeRecordMO> record = m_record;
    conversion->setCurrencySetter([record](const QString &code) {
        if (record)
            record->setCurrency(code);
    });
    // Both lambdas share this flag: rateNotFound only records the failure, and finish() reports
    // it. It has to be set before conversionFinished arrives.
    auto failed = std::make_shared<bool>(false);
    connect(conversion, &CurrencyChangeConversion::rateNotFound, this, [failed] { *failed = true; });
    connect(conversion, &CurrencyChangeConversion::conversionFinished, this,
        [this, to, baseAtStart, failed](
            const QString &, const QString &, double factor) { finish(to, baseAtStart, factor, *failed); });
    // Announced before the conversion starts, so that the false from finish() comes second even if
    // the conversion ends within this call.
    Q_EMIT busyChanged(true);
    conversion->changeCurrency(from, to);
    return true;
}

void RevenueCurrencySwitch::finish(const QString &to, float baseAtStart, double factor, bool failed)
{
    if (m_conversion) {
        // The conversion is still emitting its signal at this point, so it may only be deleted
        // later.
        m_conversion->deleteLater();
        m_conversion = nullptr;
    }
    Q_EMIT busyChanged(false);
    if (failed || !std::isfinite(factor) || factor <= 0) {
        Q_EMIT notConverted(tr("amount not converted"));
        return;
    }
    // Another edit came first: the answer no longer belongs to this amount.
    if (!m_record || m_record->currency() != to || m_record->revenueBase() != baseAtStart)
        return;
    const double amount = static_cast<double>(baseAtStart) * factor;
    // The product is checked as a double before it is narrowed: 100 at a factor of 1.1 is stored
    // as 110. A refused product leaves the old number standing under the new currency.
    if (!AmountLimits::isAmount(amount)) {
        Q_EMIT notConverted(CurrencyChangeConversion::outOfRangeMessage(to));
        return;
    }
    m_record->setRevenueBase(static_cast<float>(amount));
    Q_EMIT converted(factor);
}
