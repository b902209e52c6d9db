/*
 * Connects the currency conversion service to the user defaults. The service gets functions that
 * store the currency code and that read and write the hourly rate, so it needs no knowledge of
 * where these are kept. Its signals are passed on, with both kinds of failure joined into one
 * message signal.
 */
#include "preferences/DefaultsCurrencySwitch.h"

#include "platform/UserDefaults.h"
#include "services/AmountLimits.h"
#include "services/CurrencyChangeConversion.h"
#include "services/DefaultsKeys.h"

DefaultsCurrencySwitch::DefaultsCurrencySwitch(CurrencyController *controller, QObject *parent)
    : QObject(parent)
    , m_conversion(new CurrencyChangeConversion(controller, this))
{
    m_conversion->setCurrencySetter([](const QString &code) {
        UserDefaults::standardUserDefaults()->setObject(code, DefaultsKeys::DefaultCurrency);
    });
    m_conversion->setAmountAccessors(
        [] {
            // The stored number passes through amountOrNone() before the conversion sees it.
            return AmountLimits::amountOrNone(
                UserDefaults::standardUserDefaults()->doubleForKey(DefaultsKeys::DefaultRevenuePerHour));
        },
        [](double amount) {
            UserDefaults::standardUserDefaults()->setDouble(amount, DefaultsKeys::DefaultRevenuePerHour);
        });
    connect(m_conversion, &CurrencyChangeConversion::busyChanged, this, &DefaultsCurrencySwitch::busyChanged);
    connect(m_conversion, &CurrencyChangeConversion::rateNotFound, this,
        [this](const QString &, const QString &, const QString &message, const QString &reason) {
            // The reason is added after a space only when there is one, so the message has no
            // trailing blank.
            Q_EMIT rateNotFound(reason.isEmpty() ? message : message + u' ' + reason);
        });
    // A converted amount that does not fit is reported through the same signal as a missing rate,
    // so a listener has one message to show.
    connect(m_conversion, &CurrencyChangeConversion::amountOutOfRange, this,
        [this](const QString &, const QString &, const QString &message) { Q_EMIT rateNotFound(message); });
    connect(m_conversion, &CurrencyChangeConversion::conversionFinished, this, &DefaultsCurrencySwitch::finished);
}

void DefaultsCurrencySwitch::selectCurrency(const QString &code)
{
    // A combo box with no current entry yields an empty code, which must not replace the stored
    // currency.
    if (code.isEmpty())
        return;
    // The old code is read before the call starts, and so before the setter above can overwrite
    // it.
    m_conversion->changeCurrency(
        UserDefaults::standardUserDefaults()->stringForKey(DefaultsKeys::DefaultCurrency), code);
}

bool DefaultsCurrencySwitch::isBusy() const
{
    return m_conversion->isBusy();
}
