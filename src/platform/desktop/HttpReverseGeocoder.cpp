/*
 * Asks a configurable web service what lies at a coordinate and turns its JSON answer into
 * placemarks. The address is read from the settings on each request, so a change applies to the
 * next one. The handler gets the placemarks, or nothing on failure, from the event loop and not
 * from within the call. Caps on bytes, entries and text length bound what an answer can bring in.
 */
#include "platform/desktop/HttpReverseGeocoder.h"

#include "platform/HttpAccess.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/DesktopLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>
#include <QUrlQuery>

namespace {
constexpr int MaximumPlacemarks = 20;
constexpr qsizetype MaximumTextLength = 1000;

// A missing value or one that is not a string gives an empty text; longer ones are cut at 1000
// UTF-16 units.
QString cappedText(const QJsonValue &value)
{
    return value.toString().left(MaximumTextLength);
}
} // namespace

HttpReverseGeocoder::HttpReverseGeocoder(QObject *parent)
    : QObject(parent)
    , m_network(new HttpAccess(this))
{
}

void HttpReverseGeocoder::reverseGeocodeLocation(const GeoPoint &location, Handler handler)
{
    const QUrl service(UserDefaults::standardUserDefaults()->stringForKey(ServiceAddressKey));
    if (!service.isValid() || service.isEmpty() || (service.scheme() != u"http" && service.scheme() != u"https")) {
        // Queued so that the handler runs after this method has returned, just as it does with a
        // real request.
        QMetaObject::invokeMethod(
            this, [handler] { handler(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    QUrl url = service;
    // Starts from the address's own query, so "?format=json" becomes
    // "?format=json&lat=...&lon=...".
    QUrlQuery query(url);
    // Fixed notation avoids exponents for values near zero; seven decimals are about a centimetre
    // of latitude.
    query.addQueryItem(QStringLiteral("lat"), QString::number(location.latitude, 'f', 7));
    query.addQueryItem(QStringLiteral("lon"), QString::number(location.longitude, 'f', 7));
    url.setQuery(query);
    HttpRequest request;
    request.url = url;
    request.transferTimeoutMs = TimeoutMilliseconds;
    request.headers.append({ QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json") });
    HttpReply *reply = m_network->send(request);
    // An answer larger than the cap is given up as it arrives.
    connect(reply, &HttpReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > MaximumAnswerSize)
            reply->abort();
    });
    connect(reply, &HttpReply::finished, this, [reply, handler, location] {
        reply->deleteLater();
        const int status = reply->statusCode().toInt();
        if (reply->failed() || status != 200) {
            qCDebug(lcDesktop) << "reverse geocoding failed:" << reply->error() << status;
            handler(std::nullopt);
            return;
        }
        // One byte more than the cap is enough to notice an oversized answer: 262144 bytes are
        // parsed, 262145 give nothing.
        const QByteArray body = reply->read(MaximumAnswerSize + 1);
        handler(body.size() > MaximumAnswerSize ? std::nullopt : placemarksFromJson(body, location));
    });
}

std::optional<QList<Placemark>> HttpReverseGeocoder::placemarksFromJson(
    const QByteArray &data, const GeoPoint &location)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    QJsonArray entries;
    if (document.isObject())
        entries.append(document.object());
    else if (document.isArray())
        entries = document.array();
    else
        return std::nullopt;
    QList<Placemark> placemarks;
    for (const QJsonValue &entry : entries) {
        if (!entry.isObject() || placemarks.size() >= MaximumPlacemarks)
            continue;
        const QJsonObject object = entry.toObject();
        Placemark placemark;
        placemark.name = cappedText(object.value(u"name"));
        placemark.location = location;
        const double radius = object.value(u"radius").toDouble();
        // A radius of 250 is kept; -5, 2000000 or a missing value becomes 0.
        placemark.regionRadius = std::isfinite(radius) && radius > 0 && radius < 1e6 ? radius : 0;
        const QJsonObject address = object.value(u"address").toObject();
        for (auto it = address.begin(); it != address.end(); ++it) {
            if (it.value().isString())
                placemark.addressDictionary.insert(it.key().left(100), cappedText(it.value()));
        }
        // Such an entry would add nothing to the known coordinate. If all are skipped the result
        // is an empty list, which differs from the nothing of a failed parse.
        if (placemark.name.isEmpty() && placemark.addressDictionary.isEmpty())
            continue;
        placemarks.append(placemark);
    }
    return placemarks;
}
