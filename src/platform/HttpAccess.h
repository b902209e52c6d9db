#pragma once

#include "platform/HttpTransport.h"

#include <QObject>

#include <memory>

class HttpAccess;

// One HTTP exchange, as QNetworkReply tells it: its signals come on the main thread, and
// finished() comes once, also after an abort() (before abort() returns) or a failure to start.
// A reply is a child of its HttpAccess; its owner deletes it (deleteLater from within a signal).
class HttpReply : public QObject, private HttpTransferListener {
    Q_OBJECT

public:
    ~HttpReply() override;

    qint64 bytesAvailable() const;
    QByteArray read(qint64 maxSize);
    QByteArray readAll();
    qint64 skip(qint64 maxSize);
    QVariant contentLength() const;
    QVariant statusCode() const;
    bool failed() const { return error() != 0; }
    int error() const;
    QString errorString() const;
    QUrl url() const { return m_url; }
    bool isFinished() const { return m_finished; }
    void abort();

Q_SIGNALS:
    void metaDataChanged();
    void readyRead();
    void downloadProgress(qint64 received, qint64 total);
    void finished();

private:
    friend class HttpAccess;
    HttpReply(const QUrl &url, HttpAccess *parent);
    void transferMetaDataChanged() override { Q_EMIT metaDataChanged(); }
    void transferReadyRead() override { Q_EMIT readyRead(); }
    void transferProgress(qint64 received, qint64 total) override { Q_EMIT downloadProgress(received, total); }
    void transferFinished() override;
    void failToStart(const QString &reason);

    QUrl m_url;
    std::unique_ptr<HttpTransfer> m_transfer;
    QString m_startFailure;
    bool m_finished = false;
};

// Sends HTTP requests, as a QNetworkAccessManager does. The network module (ProgramModule) is
// loaded at the first request of the program; when it cannot be loaded, each reply fails with a
// text that says so.
class HttpAccess : public QObject {
    Q_OBJECT

public:
    explicit HttpAccess(QObject *parent = nullptr);
    ~HttpAccess() override;

    HttpReply *send(const HttpRequest &request);

private:
    std::unique_ptr<HttpTransport> m_transport;
};
