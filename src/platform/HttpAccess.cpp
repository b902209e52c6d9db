/*
 * Runs HTTP exchanges through a transport obtained from a separately loaded module. send makes a
 * reply and starts a transfer with that reply as its listener; the reply passes reads and queries
 * on to the transfer, whose progress comes back as signals. A reply without a transfer has no data
 * and reports a start failure.
 */
#include "platform/HttpAccess.h"

#include "platform/ProgramModule.h"

#include <QMetaObject>

namespace {
constexpr int StartFailureError = 99; // QNetworkReply::UnknownNetworkError
} // namespace

HttpReply::HttpReply(const QUrl &url, HttpAccess *parent)
    : QObject(parent)
    , m_url(url)
{
}

HttpReply::~HttpReply() = default;

qint64 HttpReply::bytesAvailable() const
{
    return m_transfer ? m_transfer->bytesAvailable() : 0;
}

QByteArray HttpReply::read(qint64 maxSize)
{
    return m_transfer ? m_transfer->read(maxSize) : QByteArray();
}

QByteArray HttpReply::readAll()
{
    return m_transfer ? m_transfer->readAll() : QByteArray();
}

qint64 HttpReply::skip(qint64 maxSize)
{
    return m_transfer ? m_transfer->skip(maxSize) : 0;
}

QVariant HttpReply::contentLength() const
{
    return m_transfer ? m_transfer->contentLength() : QVariant();
}

QVariant HttpReply::statusCode() const
{
    return m_transfer ? m_transfer->statusCode() : QVariant();
}

int HttpReply::error() const
{
    return m_transfer ? m_transfer->error() : StartFailureError;
}

QString HttpReply::errorString() const
{
    return m_transfer ? m_transfer->errorString() : m_startFailure;
}

void HttpReply::abort()
{
    // With no transfer there is nothing to end, so the reply finishes at once; the call
    // failToStart queued then finds m_finished set and emits nothing.
    if (m_transfer)
        m_transfer->abort();
    else
        transferFinished();
}

void HttpReply::transferFinished()
{
    if (m_finished)
        return;
    // Set before the signal, so a slot that calls abort() again cannot cause a second finished().
    m_finished = true;
    Q_EMIT finished();
}

void HttpReply::failToStart(const QString &reason)
{
    m_startFailure = reason;
    // As a network reply tells a failure: later, once its owner has connected.
    QMetaObject::invokeMethod(
        this, [this] { transferFinished(); }, Qt::QueuedConnection);
}

HttpAccess::HttpAccess(QObject *parent)
    : QObject(parent)
{
}

// Left to QObject's destructor, the replies would be deleted only after the member m_transport was
// gone.
HttpAccess::~HttpAccess()
{
    // The replies end before the transport whose exchanges they hold.
    qDeleteAll(findChildren<HttpReply *>(Qt::FindDirectChildrenOnly));
    m_transport.reset();
}

HttpReply *HttpAccess::send(const HttpRequest &request)
{
    auto *reply = new HttpReply(request.url, this);
    // One transport serves all requests of this object. After a failed load it is still null, so
    // the next request tries again.
    if (!m_transport) {
        const auto factory = reinterpret_cast<HttpTransportFactory>(
            ProgramModule::entry(QStringLiteral("vorlo-network.so"), VORLO_HTTP_TRANSPORT_ENTRY));
        if (factory)
            m_transport.reset(factory());
    }
    if (!m_transport) {
        reply->failToStart(tr("The program's network support could not be loaded."));
        return reply;
    }
    reply->m_transfer.reset(m_transport->start(request, reply));
    return reply;
}
