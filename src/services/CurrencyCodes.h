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
};
