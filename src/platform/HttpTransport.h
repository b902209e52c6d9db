#pragma once

// What the program and its network module share: the module (vorlo-network, loaded by HttpAccess
// at the first request) runs HTTP exchanges with Qt's network library behind these classes, so
// that the network library and what it brings along (proxy and Kerberos support) are not loaded
// at each start. Everything here is inline: the module uses none of the program's own symbols.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <utility>

struct HttpRequest {
    QUrl url;
    QByteArray method = QByteArrayLiteral("GET"); // GET or POST
    QByteArray body; // sent with a POST
    QList<std::pair<QByteArray, QByteArray>> headers;
    int transferTimeoutMs = 0; // 0: none
};

// Told of an exchange's progress, on the thread that started it.
class HttpTransferListener {
public:
    virtual void transferMetaDataChanged() = 0;
    virtual void transferReadyRead() = 0;
    virtual void transferProgress(qint64 received, qint64 total) = 0;
    virtual void transferFinished() = 0;

protected:
    ~HttpTransferListener() = default;
};

// One exchange. Destroying it tells its listener nothing more and ends the exchange, also from
// within one of the listener's calls.
class HttpTransfer {
public:
    virtual ~HttpTransfer() = default;
    virtual qint64 bytesAvailable() const = 0;
    virtual QByteArray read(qint64 maxSize) = 0;
    virtual QByteArray readAll() = 0;
    virtual qint64 skip(qint64 maxSize) = 0;
    // The answer's Content-Length and HTTP status; invalid when it gave none.
    virtual QVariant contentLength() const = 0;
    virtual QVariant statusCode() const = 0;
    // The network layer's error code, 0 when none, and its text.
    virtual int error() const = 0;
    virtual QString errorString() const = 0;
    // Ends the exchange with an error; the listener is told it finished before this returns.
    virtual void abort() = 0;
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual HttpTransfer *start(const HttpRequest &request, HttpTransferListener *listener) = 0;
};

// The module's one entry: a new transport, owned by the caller.
#define VORLO_HTTP_TRANSPORT_ENTRY "vorlo_make_http_transport"
using HttpTransportFactory = HttpTransport *(*)();
