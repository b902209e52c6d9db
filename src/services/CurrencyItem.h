#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace CurrencyKeys {
inline const QString CurrencyCode1 = QStringLiteral("CurrencyCode1");
inline const QString CurrencyCode2 = QStringLiteral("CurrencyCode2");
inline const QString Rate = QStringLiteral("Rate");
// User defaults
inline const QString Currencies = QStringLiteral("Currencies");
inline const QString ExchangeRateServiceURL = QStringLiteral("ExchangeRateServiceURL");
// Host of the query's table-store address; the service's own host when empty.
inline const QString ExchangeRateTableStoreHost = QStringLiteral("ExchangeRateTableStoreHost");
inline const QString DefaultCurrency = QStringLiteral("DefaultCurrency");
} // namespace CurrencyKeys

// One directed exchange rate: one unit of currencyCode1 is worth rate() units of currencyCode2.
// Items are shared (CurrencyItemPtr) between the rate list, running queries and the rate sheet,
// so a rate that arrives late lands on the item that asked for it.
class CurrencyItem {
public:
    CurrencyItem() = default;
    CurrencyItem(const QString &currencyCode1, const QString &currencyCode2, double rate);

    // A missing dictionary stands for US dollars to euros at 0.72.
    static std::shared_ptr<CurrencyItem> itemFromDictionary(const std::optional<QVariantMap> &dict);

    // Stored locale identifiers become currency codes; a value that names no currency is kept
    // as it was stored, so nothing the user had is lost.
    void initializeExtensionWithDict(const QVariantMap &dict);
    QVariantMap convertToDictionary() const;

    QString currencyCode1() const { return m_currencyCode1; }
    void setCurrencyCode1(const QString &code) { m_currencyCode1 = code; }
    QString currencyCode2() const { return m_currencyCode2; }
    void setCurrencyCode2(const QString &code) { m_currencyCode2 = code; }
    // 0 means that no rate is known.
    double rate() const { return m_rate; }
    void setRate(double rate) { m_rate = rate; }

    // A rate an amount may be multiplied by: within AmountLimits (0 is no rate).
    bool hasKnownRate() const { return isUsableRate(m_rate); }
    static bool isUsableRate(double rate);
    // Three ASCII upper-case letters: the only codes a query may carry.
    static bool isQueryableCode(const QString &code);

private:
    QString m_currencyCode1;
    QString m_currencyCode2;
    double m_rate = 0.0;
};

using CurrencyItemPtr = std::shared_ptr<CurrencyItem>;
