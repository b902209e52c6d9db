/*
 * Builds the entries of the currency pop-ups from ICU data. Each supported code is turned into a
 * locale, the locale is asked for its currency, and that currency's name and symbol form the
 * label. The finished list is sorted and kept by the CurrencyMenu object, unless a caller has put
 * its own list in place first.
 */
#include "services/CurrencyMenu.h"

#include "services/CurrencyCodes.h"
#include "services/Formatting.h"
#include "services/IcuCalendar.h"

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/ucurr.h>

#include <algorithm>

namespace {
QString currencyOfLocale(const icu::Locale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    // Room for three letters and the closing zero that ICU writes after them.
    char16_t buffer[4] = {};
    const int32_t length = ucurr_forLocale(locale.getName(), buffer, 4, &status);
    if (U_FAILURE(status) || length != 3)
        return {};
    return QString(reinterpret_cast<const QChar *>(buffer), length);
}

// Names the currency in the language of localeId, or gives the code itself when ICU reports a
// failure. The text belongs to ICU, so it is copied into the QString.
QString currencyName(const QString &code, const QString &localeId)
{
    UErrorCode status = U_ZERO_ERROR;
    UBool isChoiceFormat = false;
    int32_t length = 0;
    const char16_t *name = ucurr_getName(reinterpret_cast<const char16_t *>(code.utf16()),
                                         localeId.toUtf8().constData(), UCURR_LONG_NAME, &isChoiceFormat, &length,
                                         &status);
    if (U_FAILURE(status) || !name)
        return code;
    return QString(reinterpret_cast<const QChar *>(name), length);
}
} // namespace

QList<CurrencyMenuEntry> CurrencyMenu::allCurrencyArray()
{
    // A flag and not a test for an empty list, so an empty list set by a caller also stays. A kept
    // list does not follow a later change of the user's locale.
    if (!m_made) {
        m_entries = buildAllCurrencyArray();
        m_made = true;
    }
    return m_entries;
}

void CurrencyMenu::setAllCurrencyArray(const QList<CurrencyMenuEntry> &entries)
{
    m_entries = entries;
    m_made = true;
}

QList<CurrencyMenuEntry> CurrencyMenu::buildAllCurrencyArray()
{
    const QString userLocale = CurrencyCodes::osLocaleIdentifier();
    QList<CurrencyMenuEntry> entries;
    for (const QString &code : CurrencyCodes::allCurrencyCodes()) {
        const icu::Locale locale
            = icu::Locale::createFromName(Formatting::localeIdentifierForCurrency(code).toUtf8().constData());
        const QString localeCode = currencyOfLocale(locale);
        // A code whose locale yields no currency gets no entry.
        if (localeCode.isEmpty())
            continue;
        UErrorCode status = U_ZERO_ERROR;
        const icu::DecimalFormatSymbols symbols(locale, status);
        // The symbol is the one used in the currency's own locale, while the name beside it is in
        // the user's language. Without symbol data the code takes its place, as in "Euro (EUR)".
        const QString symbol = U_SUCCESS(status)
            ? IcuText::toQString(symbols.getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol))
            : localeCode;
        entries.append(CurrencyMenuEntry(
            QStringLiteral("%1 (%2)").arg(currencyName(localeCode, userLocale), symbol), code));
    }
    // QString's operator< compares character codes, so the order does not depend on the user's
    // collation rules.
    std::sort(entries.begin(), entries.end(), [](const CurrencyMenuEntry &a, const CurrencyMenuEntry &b) {
        return a.label() < b.label();
    });
    return entries;
}
