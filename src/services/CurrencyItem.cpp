/*
 * Keeps one currency pair with its rate and moves it to and from the dictionary form used for
 * storage. Loading cleans what it reads: codes pass through the currency lookup and a rate that is
 * not usable becomes 0, so writing the item back stores the cleaned values. The two static checks
 * define what counts as a rate and as a code elsewhere too.
 */
#include "services/CurrencyItem.h"

#include "services/AmountLimits.h"
#include "services/CurrencyCodes.h"

#include <cmath>

namespace {

QString normalisedCode(const QVariant &stored)
{
    const QString value = stored.toString();
    const QString code = CurrencyCodes::currencyCodeForLocalIdentifier(value);
    return code.isEmpty() ? value : code;
}

} // namespace

CurrencyItem::CurrencyItem(const QString &currencyCode1, const QString &currencyCode2, double rate)
    : m_currencyCode1(currencyCode1)
    , m_currencyCode2(currencyCode2)
    , m_rate(rate)
{
}

std::shared_ptr<CurrencyItem> CurrencyItem::itemFromDictionary(const std::optional<QVariantMap> &dict)
{
    auto item = std::make_shared<CurrencyItem>();
    // The defaults stand in only for a missing dictionary. One that is present but empty is loaded
    // as it is, which gives rate 0.
    item->initializeExtensionWithDict(dict.value_or(QVariantMap {
        { CurrencyKeys::CurrencyCode1, QStringLiteral("USD") },
        { CurrencyKeys::CurrencyCode2, QStringLiteral("EUR") },
        { CurrencyKeys::Rate, 0.72 },
    }));
    return item;
}

void CurrencyItem::initializeExtensionWithDict(const QVariantMap &dict)
{
    m_currencyCode1 = normalisedCode(dict.value(CurrencyKeys::CurrencyCode1));
    m_currencyCode2 = normalisedCode(dict.value(CurrencyKeys::CurrencyCode2));
    bool isNumber = false;
    // A missing key or text that is no number leaves isNumber false and so ends as 0, while
    // numeric text such as "0.72" is converted.
    const double rate = dict.value(CurrencyKeys::Rate).toDouble(&isNumber);
    // The settings file may hold anything: a rate beyond any real one is no rate.
    m_rate = isNumber && isUsableRate(rate) ? rate : 0.0;
}

QVariantMap CurrencyItem::convertToDictionary() const
{
    QVariantMap dict;
    if (!m_currencyCode1.isEmpty())
        dict.insert(CurrencyKeys::CurrencyCode1, m_currencyCode1);
    // An empty code leaves its key out, whereas the rate is written even when it is 0.
    if (!m_currencyCode2.isEmpty())
        dict.insert(CurrencyKeys::CurrencyCode2, m_currencyCode2);
    dict.insert(CurrencyKeys::Rate, m_rate);
    return dict;
}

bool CurrencyItem::isUsableRate(double rate)
{
    return AmountLimits::isExchangeRate(rate);
}

bool CurrencyItem::isQueryableCode(const QString &code)
{
    if (code.size() != 3)
        return false;
    for (const QChar c : code) {
        // Compared by range because QChar::isUpper would also let through letters such as É.
        if (c < u'A' || c > u'Z')
            return false;
    }
    return true;
}
