#include "services/CurrencyChangeConversion.h"

#include "services/AmountLimits.h"
#include "services/CurrencyController.h"

#include <QLocale>

CurrencyChangeConversion::CurrencyChangeConversion(CurrencyController *controller, QObject *parent)
    : QObject(parent)
    , m_controller(controller ? controller : CurrencyController::sharedCurrencyController())
{
}

void CurrencyChangeConversion::setAmountAccessors(AmountGetter amount, AmountSetter setAmount)
{
    m_amount = std::move(amount);
    m_setAmount = std::move(setAmount);
}

void CurrencyChangeConversion::setCurrencySetter(CurrencySetter setCurrency)
{
    m_setCurrency = std::move(setCurrency);
}

void CurrencyChangeConversion::changeCurrency(const QString &from, const QString &to)
{
    if (from == to)
        return;
    if (m_setCurrency)
        m_setCurrency(to);
    m_pending.emplace_back(from, to);
    if (!m_busy)
        processNext();
}

void CurrencyChangeConversion::processNext()
{
    while (!m_pending.empty() && !m_busy) {
        const auto [from, to] = m_pending.front();
        m_pending.pop_front();
        if (!m_controller)
            return;
        if (const std::optional<double> factor = m_controller->knownFactor(from, to)) {
            applyFactor(from, to, *factor);
            continue;
        }
        setBusy(true);
        QPointer<CurrencyChangeConversion> self(this);
        m_controller->getRatesForCurrencyCodes(
            { from, to }, [self, from, to](const CurrencyController::RateAnswer &answer) {
                if (!self)
                    return;
                self->setBusy(false);
                if (answer.error) {
                    Q_EMIT self->rateNotFound(from, to, answer.error->description, answer.error->failureReason);
                    self->applyFactor(from, to, 1.0);
                } else {
                    self->applyFactor(from, to, answer.rate);
                }
                if (self)
                    self->processNext();
            });
    }
}

QString CurrencyChangeConversion::outOfRangeMessage(const QString &to)
{
    return tr("The amount was not converted: in %1 it would exceed %2.")
        .arg(to, QLocale().toString(AmountLimits::MaximumAmount, 'f', 0));
}

void CurrencyChangeConversion::applyFactor(const QString &from, const QString &to, double factor)
{
    if (factor != 1.0 && m_amount && m_setAmount) {
        const double converted = m_amount() * factor;
        if (AmountLimits::isAmount(converted))
            m_setAmount(converted);
        else
            Q_EMIT amountOutOfRange(from, to, outOfRangeMessage(to));
    }
    Q_EMIT conversionFinished(from, to, factor);
}

void CurrencyChangeConversion::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}
