/*
 * Switches an owner's currency at once and converts its amount when the exchange rate is known.
 * Switches wait in a queue and are handled one at a time: processNext() applies a known factor
 * directly, or asks the controller and resumes when the answer arrives. Both ways end in
 * applyFactor(), which changes the amount through the owner's accessors and reports the end of the
 * conversion.
 */
#include "services/CurrencyChangeConversion.h"

#include "platform/objectstore/ManagedObjectContext.h"
#include "services/AmountLimits.h"
#include "services/CurrencyController.h"

#include <QLocale>

#include <optional>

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

void CurrencyChangeConversion::setUndoContext(ManagedObjectContext *context)
{
    m_undoContext = context;
}

void CurrencyChangeConversion::changeCurrency(const QString &from, const QString &to)
{
    if (from == to)
        return;
    // Noted now because the rate may arrive much later, when other undo steps have been made.
    const quint64 undoStep = m_undoContext ? m_undoContext->undoManager()->openStep() : 0;
    if (m_setCurrency)
        m_setCurrency(to);
    // Order matters because each switch multiplies the amount the one before it left: 10 with
    // factors 2 and then 3 becomes 20 and then 60.
    m_pending.push_back({ from, to, undoStep });
    if (!m_busy)
        processNext();
}

void CurrencyChangeConversion::processNext()
{
    while (!m_pending.empty() && !m_busy) {
        const Switch change = m_pending.front();
        m_pending.pop_front();
        if (!m_controller)
            return;
        if (const std::optional<double> factor = m_controller->knownFactor(change.from, change.to)) {
            applyFactor(change, *factor);
            continue;
        }
        // Set before asking, so that an answer given within the call can clear it again. While it
        // is set, changeCurrency() only queues.
        setBusy(true);
        // The answer may come after this object has been destroyed.
        QPointer<CurrencyChangeConversion> self(this);
        m_controller->getRatesForCurrencyCodes(
            { change.from, change.to }, [self, change](const CurrencyController::RateAnswer &answer) {
                if (!self)
                    return;
                self->setBusy(false);
                if (answer.error) {
                    Q_EMIT self->rateNotFound(
                        change.from, change.to, answer.error->description, answer.error->failureReason);
                    // Without a rate the factor 1 leaves the amount as it is, while
                    // conversionFinished is still sent.
                    self->applyFactor(change, 1.0);
                } else {
                    self->applyFactor(change, answer.rate);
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

void CurrencyChangeConversion::applyFactor(const Switch &change, double factor)
{
    // What the owner changes here, and in its handler of conversionFinished, joins the step of
    // the switch.
    std::optional<UndoManager::Continuation> continuation;
    if (m_undoContext)
        continuation.emplace(m_undoContext, change.undoStep);
    // 50 at factor 1.2 becomes 60. 80,000,000 at factor 2 would pass the limit of 100,000,000, so
    // the amount keeps its old number; conversionFinished follows in both cases.
    if (factor != 1.0 && m_amount && m_setAmount) {
        const double converted = m_amount() * factor;
        if (AmountLimits::isAmount(converted))
            m_setAmount(converted);
        else
            Q_EMIT amountOutOfRange(change.from, change.to, outOfRangeMessage(change.to));
    }
    Q_EMIT conversionFinished(change.from, change.to, factor);
}

void CurrencyChangeConversion::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}
