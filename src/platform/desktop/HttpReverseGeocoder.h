#pragma once

#include "platform/desktop/ReverseGeocoder.h"

#include <QObject>
#include <QUrl>

class HttpAccess;

// Reverse geocoding through an HTTP service: GET <address>?lat=<degrees>&lon=<degrees>, answered
// with JSON, either one object or an array of them:
//   {"name": "...", "radius": <metres>, "address": {"City": "...", "Country": "...", ...}}
// Without an address every answer fails, so places carry coordinates only.
class HttpReverseGeocoder : public QObject, public ReverseGeocoder {
    Q_OBJECT

public:
    // The setting naming the service's address.
    static inline const QString ServiceAddressKey = QStringLiteral("ReverseGeocodingURL");
    static constexpr qint64 MaximumAnswerSize = 256 * 1024;
    static constexpr int TimeoutMilliseconds = 20000;

    explicit HttpReverseGeocoder(QObject *parent = nullptr);

    void reverseGeocodeLocation(const GeoPoint &location, Handler handler) override;

    // Nothing for an answer that is not of the form above; malformed entries are skipped.
    static std::optional<QList<Placemark>> placemarksFromJson(const QByteArray &data, const GeoPoint &location);

private:
    HttpAccess *m_network = nullptr;
};
