#pragma once

#include <QString>
#include <QStringList>

// The supported currencies and the locale-based currency-code services.
class CurrencyCodes
{
public:
    // The 28 supported ISO codes, in their fixed order.
    static QStringList allCurrencyCodes();
    // The current locale's identifier (ICU form, e.g. "de_CH"), cut at the first "@".
    static QString osLocaleIdentifier();
    // The currency of the monetary locale (LC_ALL, then LC_MONETARY, then LANG), honouring a
    // "currency=" keyword; null when the locale has no currency.
    static QString osCurrencyCode();
    // A supported code unchanged; any other value taken as a locale identifier gives that
    // locale's currency; null when there is none.
    static QString currencyCodeForLocalIdentifier(const QString &value);
    // The currency a stored amount is in: older stores kept a locale identifier in place of the
    // code, which stands for that locale's currency; a value that names no currency is answered
    // as it was stored. Every reader of stored currencies (loaded records, sums over the rows)
    // goes through this, so that one stored value means the same everywhere.
    static QString currencyCodeForStoredValue(const QString &value);
};
