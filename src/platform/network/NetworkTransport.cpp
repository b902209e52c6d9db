// The network module: HTTP exchanges through Qt's network library (see platform/HttpTransport.h).

#include "platform/HttpTransport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <array>

namespace {

// Ties one network reply to one listener. The listener is not owned and is called straight from
// the reply's signals, so it must live at least as long as this object.
class NetworkTransfer final : public HttpTransfer {
public:
    NetworkTransfer(QNetworkReply *reply, HttpTransferListener *listener)
        : m_reply(reply)
    {
        // These connections have no receiver object that would end them, so their handles are kept
        // for the destructor to cut.
        m_connections = {
            QObject::connect(
                reply, &QNetworkReply::metaDataChanged, [listener] { listener->transferMetaDataChanged(); }),
            QObject::connect(reply, &QNetworkReply::readyRead, [listener] { listener->transferReadyRead(); }),
            QObject::connect(reply, &QNetworkReply::downloadProgress,
                [listener](qint64 received, qint64 total) { listener->transferProgress(received, total); }),
            QObject::connect(reply, &QNetworkReply::finished, [listener] { listener->transferFinished(); }),
        };
    }

    ~NetworkTransfer() override
    {
        // Cutting the connections comes first, because abort() emits finished() at once and would
        // call the listener in the middle of the destruction.
        for (const QMetaObject::Connection &connection : m_connections)
            QObject::disconnect(connection);
        if (!m_reply)
            return;
        if (!m_reply->isFinished())
            m_reply->abort();
        // The destructor may run inside a slot of this very reply, so the reply is deleted later
        // from the event loop.
        m_reply->deleteLater();
    }

    qint64 bytesAvailable() const override { return m_reply ? m_reply->bytesAvailable() : 0; }
    QByteArray read(qint64 maxSize) override { return m_reply ? m_reply->read(maxSize) : QByteArray(); }
    QByteArray readAll() override { return m_reply ? m_reply->readAll() : QByteArray(); }
    qint64 skip(qint64 maxSize) override { return m_reply ? m_reply->skip(maxSize) : 0; }
    QVariant contentLength() const override
    {
        return m_reply ? m_reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
    }
    QVariant statusCode() const override
    {
        return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
    }
    // A reply that is gone reads as a cancelled transfer, not as a success.
    int error() const override { return m_reply ? int(m_reply->error()) : int(QNetworkReply::OperationCanceledError); }
    QString errorString() const override { return m_reply ? m_reply->errorString() : QString(); }
    void abort() override
    {
        if (m_reply)
            m_reply->abort();
    }

private:
    // Becomes null when the reply is destroyed elsewhere, as happens to replies still owned by a
    // manager that is deleted.
    QPointer<QNetworkReply> m_reply;
    std::array<QMetaObject::Connection, 4> m_connections;
};

class NetworkTransport final : public HttpTransport {
public:
    HttpTransfer *start(const HttpRequest &request, HttpTransferListener *listener) override
    {
        QNetworkRequest networkRequest(request.url);
        for (const auto &[name, value] : request.headers)
            networkRequest.setRawHeader(name, value);
        // Follows redirects, except from https to http.
        networkRequest.setAttribute(
            QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        // Zero or a negative value leaves the request without a timeout.
        if (request.transferTimeoutMs > 0)
            networkRequest.setTransferTimeout(request.transferTimeoutMs);
        // The method is compared exactly: whatever is not "POST" goes out as a GET, without the
        // body.
        QNetworkReply *reply
            = request.method == "POST" ? m_manager.post(networkRequest, request.body) : m_manager.get(networkRequest);
        // No pointer to the transfer is kept here, so deleting it falls to the caller.
        return new NetworkTransfer(reply, listener);
    }

private:
    QNetworkAccessManager m_manager;
};

} // namespace

// C linkage and default visibility keep the plain name exported, so it can be looked up at run
// time. Each call makes a new transport that the caller owns.
extern "C" __attribute__((visibility("default"))) HttpTransport *vorlo_make_http_transport()
{
    return new NetworkTransport;
}
