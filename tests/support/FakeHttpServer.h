#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>

class QTcpServer;
class QTcpSocket;

// A tiny HTTP/1.1 server on 127.0.0.1 for tests of code that talks to web services. It reads
// one request per connection, records it and answers with what the test set, then closes.
class FakeHttpServer : public QObject {
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QByteArray target; // as sent: path and percent-encoded query
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body; // as long as its Content-Length says
    };

    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = QByteArrayLiteral("text/xml; charset=utf-8");
        // Keeps the connection open without answering, as a service that never replies.
        bool hang = false;
        // Without a Content-Length the body ends where the connection does.
        bool sendsLength = true;
    };

    explicit FakeHttpServer(QObject *parent = nullptr);
    ~FakeHttpServer() override;

    // The server's base address, "http://127.0.0.1:<port>".
    QUrl url() const;

    // The answer to every later request.
    void setResponse(const Response &response);
    // Answers each request by what `responder` makes of it.
    void setResponder(std::function<Response(const Request &)> responder);

    const QList<Request> &requests() const { return m_requests; }

Q_SIGNALS:
    void requestReceived();

private:
    void handleNewConnection();
    void handleReadyRead(QTcpSocket *socket);

    QTcpServer *m_server = nullptr;
    std::function<Response(const Request &)> m_responder;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
};
