/*
 * Answers which currency a locale or a stored text stands for. A POSIX locale name from the
 * environment is brought into ICU's form by icuLocaleId(), and ICU then names the currency of that
 * locale. Texts handed in by callers take the same last step, but only after a check for a
 * supported code and for the characters of a locale identifier. No state is kept apart from the
 * constant list of codes.
 */
#include "services/CurrencyCodes.h"

#include <unicode/locid.h>
#include <unicode/ucurr.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The locale name of a category as the C library would choose it, without reading the
// process locale (which may not be installed): LC_ALL, then the category, then LANG.
QString localeNameFromEnvironment(const char *category)
{
    // A variable that is set but empty counts as unset, so an empty LC_ALL lets the category and
    // then LANG decide.
    for (const char *name : {"LC_ALL", category, "LANG"}) {
        if (!name)
            continue;
        const char *value = std::getenv(name);
        if (value && *value)
            return QString::fromLocal8Bit(value);
    }
    return QStringLiteral("en_US_POSIX");
}

// "de_CH.UTF-8@euro" -> "de_CH@euro" in ICU's canonical form.
QString icuLocaleId(const QString &posixName)
{
    QString name = posixName;
    const qsizetype dot = name.indexOf(u'.');
    // For "de_CH.UTF-8@euro" the dot is at 5 and the "@" at 11, so the first 5 characters are
    // joined to "@euro".
    if (dot >= 0) {
        const qsizetype at = name.indexOf(u'@', dot);
        name = name.left(dot) + (at >= 0 ? name.mid(at) : QString());
    }
    // Comes after the cut, so that "C.UTF-8" is recognised as "C" too.
    if (name == u"C" || name == u"POSIX")
        name = QStringLiteral("en_US_POSIX");
    const icu::Locale locale = icu::Locale::createCanonical(name.toUtf8().constData());
    return QString::fromUtf8(locale.getName());
}

QString currencyOfLocale(const QString &localeId)
{
    UErrorCode status = U_ZERO_ERROR;
    UChar buffer[8] = {};
    const int32_t length = ucurr_forLocale(localeId.toUtf8().constData(), buffer, 8, &status);
    if (U_FAILURE(status) || length != 3)
        return {};
    const QString code = QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), length);
    // ICU answers "XXX" for locales without a currency.
    return code == u"XXX" ? QString() : code;
}

} // namespace

QStringList CurrencyCodes::allCurrencyCodes()
{
    static const QStringList codes = {
        QStringLiteral("CNY"), QStringLiteral("EUR"), QStringLiteral("AUD"), QStringLiteral("CAD"),
        QStringLiteral("HKD"), QStringLiteral("SGD"), QStringLiteral("CHF"), QStringLiteral("DKK"),
        QStringLiteral("GBP"), QStringLiteral("HUF"), QStringLiteral("INR"), QStringLiteral("MUR"),
        QStringLiteral("NOK"), QStringLiteral("PLN"), QStringLiteral("RUB"), QStringLiteral("SEK"),
        QStringLiteral("USD"), QStringLiteral("ZAR"), QStringLiteral("ARS"), QStringLiteral("MXN"),
        QStringLiteral("IDR"), QStringLiteral("JPY"), QStringLiteral("KRW"), QStringLiteral("BRL"),
        QStringLiteral("THB"), QStringLiteral("TRY"), QStringLiteral("TWD"), QStringLiteral("CZK"),
    };
    return codes;
}

QString CurrencyCodes::osLocaleIdentifier()
{
    const QString id = icuLocaleId(localeNameFromEnvironment("LC_MONETARY"));
    const qsizetype at = id.indexOf(u'@');
    return at >= 0 ? id.left(at) : id;
}

QString CurrencyCodes::osCurrencyCode()
{
    const QString id = icuLocaleId(localeNameFromEnvironment("LC_MONETARY"));
    const qsizetype at = id.indexOf(u'@');
    if (at >= 0) {
        const QString keywords = id.mid(at + 1);
        // "currency=" has nine characters: "de_CH@currency=EUR" gives "EUR", and the region is not
        // consulted.
        if (keywords.startsWith(u"currency=", Qt::CaseInsensitive))
            return keywords.mid(9).section(u';', 0, 0).toUpper();
    }
    return currencyCodeForLocalIdentifier(at >= 0 ? id.left(at) : id);
}

QString CurrencyCodes::currencyCodeForLocalIdentifier(const QString &value)
{
    if (value.isEmpty())
        return {};
    // Must precede the locale test: "EUR" consists of letters and would otherwise reach ICU as if
    // it were a language.
    if (allCurrencyCodes().contains(value))
        return value;
    // Only a plausible locale identifier is handed to ICU, which would otherwise guess a
    // region from any text.
    static const auto isLocaleChar = [](QChar c) {
        return c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'@' || c == u'=' || c == u';';
    };
    // A dot is not among the accepted characters, so "de_CH.UTF-8" is answered with null here,
    // unlike a name from the environment.
    if (value.size() > 64 || !std::all_of(value.cbegin(), value.cend(), isLocaleChar) || !value.at(0).isLetter())
        return {};
    return currencyOfLocale(icuLocaleId(value));
}

QString CurrencyCodes::currencyCodeForStoredValue(const QString &value)
{
    const QString code = currencyCodeForLocalIdentifier(value);
    // The result alone does not tell whether a currency was recognised, since an unknown text
    // comes back unchanged.
    return code.isEmpty() ? value : code;
}
