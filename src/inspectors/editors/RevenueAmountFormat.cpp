/*
 * Formats and parses amounts through two ICU formatters built once for a locale and currency: one
 * with the currency's conventions, one for plain numbers. Reading tries both before falling back
 * to a number with a decimal point. Either formatter may be missing if ICU could not create it,
 * and each user of them copes with that.
 */
#include "inspectors/editors/RevenueAmountFormat.h"

#include "services/CurrencyCodes.h"

#include <unicode/decimfmt.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <cmath>

// Defined here so that the ICU types stay out of the header. A null pointer means that ICU failed
// to create that formatter.
struct RevenueAmountFormat::Formatters {
    std::unique_ptr<icu::NumberFormat> currency;
    std::unique_ptr<icu::NumberFormat> plain;
};

namespace {
// QString and ICU both hold UTF-16, so the text passes over unit by unit without conversion.
icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

std::optional<double> parseWith(const icu::NumberFormat *format, const QString &text)
{
    if (!format)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    icu::Formattable result;
    icu::ParsePosition position(0);
    const icu::UnicodeString source = toIcu(text);
    format->parse(source, result, position);
    // ICU stops quietly at the first character it cannot use. Requiring the whole text to be
    // consumed refuses "12abc", where parsing would end at index 2.
    if (position.getIndex() != source.length() || position.getErrorIndex() >= 0)
        return std::nullopt;
    const double value = result.getDouble(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return value;
}
} // namespace

RevenueAmountFormat::RevenueAmountFormat(const QString &currencyCode, const QString &localeIdentifier)
    : m_localeIdentifier(
        QStringLiteral("%1@currency=%2")
            .arg(localeIdentifier.isEmpty() ? CurrencyCodes::osLocaleIdentifier() : localeIdentifier, currencyCode))
{
    m_formatters = std::make_unique<Formatters>();
    auto &currency = m_formatters->currency;
    auto &plain = m_formatters->plain;
    // The currency keyword overrides the locale's own currency: de_DE with USD gives
    // "de_DE@currency=USD", which keeps German separators but shows dollars.
    const icu::Locale locale = icu::Locale::createFromName(m_localeIdentifier.toUtf8().constData());
    UErrorCode status = U_ZERO_ERROR;
    currency.reset(icu::NumberFormat::createCurrencyInstance(locale, status));
    if (U_FAILURE(status))
        currency.reset();
    // ICU calls do nothing when handed a failed status, so without this reset a failed currency
    // formatter would take the plain one with it.
    status = U_ZERO_ERROR;
    plain.reset(icu::NumberFormat::createInstance(locale, status));
    if (U_FAILURE(status))
        plain.reset();
    if (plain)
        plain->setMaximumFractionDigits(6);
}

// Defaulted here, where Formatters is complete, because unique_ptr needs the full type to delete
// it.
RevenueAmountFormat::~RevenueAmountFormat() = default;

QString RevenueAmountFormat::format(double amount) const
{
    const auto &currency = m_formatters->currency;
    if (!currency)
        return QString::number(amount, 'f', 2);
    icu::UnicodeString out;
    currency->format(amount, out);
    // ICU separates number and symbol with a no-break space; a plain space reads the same.
    return fromIcu(out).replace(QChar(0x00A0), QLatin1Char(' ')).replace(QChar(0x202F), QLatin1Char(' '));
}

std::optional<double> RevenueAmountFormat::parse(const QString &input) const
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const auto &currency = m_formatters->currency;
    const auto &plain = m_formatters->plain;
    std::optional<double> value;
    // The second candidate undoes the space replacement made by format, so that text shown by the
    // editor can be read back.
    for (const QString &candidate : { text, QString(text).replace(QLatin1Char(' '), QChar(0x00A0)) }) {
        value = parseWith(currency.get(), candidate);
        if (!value)
            value = parseWith(plain.get(), candidate);
        if (value)
            break;
    }
    // Comes last so that the locale's reading wins: "1.234" in de_DE is 1234, not a little over
    // one.
    if (!value) {
        bool ok = false;
        const double plain = text.toDouble(&ok);
        if (ok)
            value = plain;
    }
    if (!value || !std::isfinite(*value) || *value < 0)
        return std::nullopt;
    return value;
}

QString RevenueAmountFormat::currencySymbol() const
{
    // The cast gives null both for a missing formatter and for one of another class; the symbol is
    // then empty.
    auto *decimal = dynamic_cast<icu::DecimalFormat *>(m_formatters->currency.get());
    if (!decimal)
        return {};
    const icu::DecimalFormatSymbols *symbols = decimal->getDecimalFormatSymbols();
    return symbols ? fromIcu(symbols->getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol)) : QString();
}
