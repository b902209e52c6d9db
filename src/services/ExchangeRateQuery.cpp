/*
 * Builds the request address for a currency-pair query and turns the service's answer into rates
 * or a typed error. Pair texts go into a statement, which requestUrl encodes into the address. On
 * the way back, judgeAnswer sorts out transport and status failures before parseAnswer reads the
 * XML, and failures from both directions pass through makeError.
 */
#include "services/ExchangeRateQuery.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>

namespace {

const QString Statement = QStringLiteral("select * from yahoo.finance.xchange where pair in (%1)");
const QString QueryPath = QStringLiteral("/v1/public/yql");
const QString TableStorePath = QStringLiteral("/alltableswithkeys");

QString tr(const char *text)
{
    return QCoreApplication::translate("ExchangeRateQuery", text);
}

} // namespace

// Joins the codes without a separator and keeps the double quotes that the statement needs: EUR
// and USD give "EURUSD".
QString ExchangeRateQuery::pairText(const QString &from, const QString &to)
{
    return u'"' + from + to + u'"';
}

QString ExchangeRateQuery::statementForPairTexts(const QStringList &pairTexts)
{
    return Statement.arg(pairTexts.join(u','));
}

Result<QUrl> ExchangeRateQuery::requestUrl(
    const QString &endpoint, const QStringList &pairTexts, const QString &tableStoreHost)
{
    QUrl url(endpoint.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The scheme test also turns down an endpoint typed without http or https, since the path and
    // query below need a complete address.
    if (endpoint.trimmed().isEmpty() || !url.isValid() || url.host().isEmpty()
        || (scheme != u"http" && scheme != u"https")) {
        return makeError(Failure::NoService);
    }
    QString path = url.path();
    // Trailing slashes go first because QueryPath begins with one: an endpoint path of /api/
    // becomes /api/v1/public/yql.
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QueryPath);

    const QString storeHost = tableStoreHost.isEmpty() ? url.host() : tableStoreHost;
    const QString env = u"store://" + storeHost + TableStorePath;
    // Both values are encoded before they are joined, so the quotes, commas and equals signs
    // inside them cannot be taken for query syntax. A double quote becomes %22 and a space %20.
    const QString query = u"q=" + QString::fromLatin1(QUrl::toPercentEncoding(statementForPairTexts(pairTexts)))
        + u"&env=" + QString::fromLatin1(QUrl::toPercentEncoding(env));
    // Setting the query replaces one the endpoint already had, and the fragment is dropped as
    // well.
    url.setQuery(query, QUrl::StrictMode);
    url.setFragment({});
    return url;
}

Result<QList<ExchangeRateQuery::ParsedRate>> ExchangeRateQuery::judgeAnswer(
    std::optional<int> httpStatus, const QByteArray &body, const QString &networkError)
{
    // The status comes first, so an answer with status 404 is reported as HttpStatus even when
    // networkError is also set. The network text counts only when no status arrived.
    if (httpStatus && *httpStatus != 200)
        return makeError(*httpStatus == 429 ? Failure::RateLimited : Failure::HttpStatus,
            tr("The service answered with status %1.").arg(*httpStatus));
    if (!httpStatus && !networkError.isEmpty())
        return makeError(Failure::Network, networkError);
    if (body.isEmpty())
        return makeError(Failure::EmptyAnswer);
    // A busy service may send this text with status 200, so the body is searched before it is
    // parsed as XML.
    if (body.contains("429 Too Many Requests"))
        return makeError(Failure::RateLimited);
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder works only when its result is converted to a QString, so this assignment must
    // come before hasError. The text itself is not used further: the parser gets the original
    // bytes.
    const QString text = decoder(body);
    if (decoder.hasError())
        return makeError(Failure::NotText);
    Q_UNUSED(text);
    return parseAnswer(body);
}

Result<QList<ExchangeRateQuery::ParsedRate>> ExchangeRateQuery::parseAnswer(const QByteArray &body)
{
    QList<ParsedRate> rates;
    QXmlStreamReader xml(body);
    // Holds the entry being read, and is empty outside a rate element, so Name and Rate elements
    // elsewhere are ignored.
    std::optional<ParsedRate> current;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            // Names are compared with case: rate opens an entry, while Rate inside it holds the
            // number.
            if (name == u"rate") {
                current = ParsedRate { xml.attributes().value(QStringLiteral("id")).toString(), {}, {},
                    std::numeric_limits<double>::quiet_NaN() };
            } else if (current && name == u"Name") {
                // readElementText also consumes the closing tag, so the loop goes on after the
                // element.
                const QString pair = xml.readElementText(QXmlStreamReader::SkipChildElements);
                // Both "EUR to USD" and "EUR/USD" give EUR and USD. A name that does not split
                // into exactly two parts leaves the codes empty, and the entry is dropped at its
                // end tag.
                const QString separator = pair.contains(u" to ") ? QStringLiteral(" to ") : QStringLiteral("/");
                const QStringList codes = pair.split(separator);
                if (codes.size() == 2) {
                    current->from = codes[0].trimmed();
                    current->to = codes[1].trimmed();
                }
            } else if (current && name == u"Rate") {
                bool isNumber = false;
                const double rate
                    = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed().toDouble(&isNumber);
                // Text that is not a number, such as N/A, becomes NaN and the entry is still
                // returned, so callers must test the rate before they calculate with it.
                current->rate = isNumber ? rate : std::numeric_limits<double>::quiet_NaN();
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == u"rate" && current) {
            if (!current->from.isEmpty() && !current->to.isEmpty())
                rates.append(*current);
            current.reset();
        }
    }
    // Malformed XML discards the rates read so far, while a well-formed answer without usable
    // entries succeeds with an empty list.
    if (xml.hasError())
        return makeError(Failure::BadAnswer, xml.errorString());
    return rates;
}

Error ExchangeRateQuery::makeError(Failure failure, const QString &reason)
{
    QString description;
    switch (failure) {
    case Failure::NoService:
        description = tr("No exchange-rate service is set.");
        break;
    case Failure::InvalidCode:
        description = tr("This is not a currency code that can be asked for.");
        break;
    case Failure::Network:
        description = tr("The exchange-rate service could not be reached.");
        break;
    case Failure::HttpStatus:
        description = tr("The exchange-rate service refused the query.");
        break;
    case Failure::RateLimited:
        description = tr("The exchange-rate service is busy; try again later.");
        break;
    // These three share one text, but the code passed to Error::make still tells them apart.
    case Failure::EmptyAnswer:
    case Failure::NotText:
    case Failure::BadAnswer:
        description = tr("The exchange-rate service gave an answer that cannot be read.");
        break;
    case Failure::TooLarge:
        description = tr("The exchange-rate service's answer is too large.");
        break;
    case Failure::TimedOut:
        description = tr("The exchange-rate service did not answer in time.");
        break;
    case Failure::NoRate:
        description = tr("No exchange rate was found.");
        break;
    }
    return Error::make(ErrorDomain::Network, int(failure), description, reason);
}
