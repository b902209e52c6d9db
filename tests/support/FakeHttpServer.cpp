/*
 * Accepts loopback connections and gathers each socket's bytes in its own buffer until one whole
 * request is there. The request is then parsed, recorded and handed to a responder function, whose
 * result is written back as raw HTTP. A fixed response is stored as a responder too, so answering
 * has a single path. It all runs on signals, so the owning thread needs an event loop.
 */
#include "support/FakeHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

FakeHttpServer::FakeHttpServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    // Gives m_responder a target before the first connection can arrive; calling an empty
    // std::function would throw.
    setResponse({});
    connect(m_server, &QTcpServer::newConnection, this, &FakeHttpServer::handleNewConnection);
    // Port 0 lets the system pick a free one, which url() reads back from the server.
    const bool listening = m_server->listen(QHostAddress::LocalHost, 0);
    Q_ASSERT(listening);
    Q_UNUSED(listening);
}

FakeHttpServer::~FakeHttpServer() = default;

QUrl FakeHttpServer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort()));
}

void FakeHttpServer::setResponse(const Response &response)
{
    m_responder = [response](const Request &) { return response; };
}

void FakeHttpServer::setResponder(std::function<Response(const Request &)> responder)
{
    m_responder = std::move(responder);
}

void FakeHttpServer::handleNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is drained.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { handleReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeHttpServer::handleReadyRead(QTcpSocket *socket)
{
    // The buffer is gone once a request was answered, so further bytes are ignored; operator[]
    // below would create it anew.
    if (!m_buffers.contains(socket))
        return;
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    Request request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // A missing or unreadable length counts as 0, so the request ends at the blank line.
    const qsizetype length = request.headers.value("content-length").toLongLong();
    // The 4 is the blank line's "\r\n\r\n": with headerEnd 40 and length 5, the request is whole
    // at 49 bytes. Until then the buffer waits for the next readyRead.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    // Ends the life of what `buffer` refers to, so the body is copied out first.
    m_buffers.remove(socket);
    m_requests.append(request);

    const Response response = m_responder(request);
    Q_EMIT requestReceived();
    if (response.hang)
        return;

    QByteArray answer = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
    answer += "Content-Type: " + response.contentType + "\r\n";
    if (response.sendsLength)
        answer += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    answer += "Connection: close\r\n\r\n";
    answer += response.body;
    socket->write(answer);
    // Closes after the pending bytes are written, so the answer is not cut off.
    socket->disconnectFromHost();
}
