#pragma once

#include <QString>

#include <memory>
#include <optional>

// Shows and reads an amount in one currency with the conventions of one locale (the user's
// locale with the work-time's currency as its currency keyword): "1.234,50 €" in de_DE,
// "€1,234.50" in en_US. Reading accepts the formatted text, the plain number in the locale's
// form, and a plain number with a point.
class RevenueAmountFormat {
public:
    // `localeIdentifier` is the user's locale without keywords ("de_DE"); empty: the system's.
    RevenueAmountFormat(const QString &currencyCode, const QString &localeIdentifier = {});
    ~RevenueAmountFormat();
    RevenueAmountFormat(const RevenueAmountFormat &) = delete;
    RevenueAmountFormat &operator=(const RevenueAmountFormat &) = delete;

    QString localeIdentifier() const { return m_localeIdentifier; }
    QString format(double amount) const;
    // Nothing for text that is no amount, or a negative or not finite one.
    std::optional<double> parse(const QString &text) const;
    QString currencySymbol() const;

private:
    QString m_localeIdentifier;
    struct Formatters;
    std::unique_ptr<Formatters> m_formatters;
};
