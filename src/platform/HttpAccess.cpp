#include "platform/HttpAccess.h"

#include "platform/PlatformLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

#include <dlfcn.h>

namespace {

constexpr int StartFailureError = 99; // QNetworkReply::UnknownNetworkError

struct Module {
    HttpTransportFactory factory = nullptr;
    QString failure;
};

// The folders the module may be in: installed, in the library folder beside the program's bin
// folder; in a build folder, beside the program or the library that holds this code. Nothing
// else is tried, so that no other file can stand in for it.
QStringList moduleCandidates()
{
    QStringList folders;
    Dl_info info {};
    if (::dladdr(reinterpret_cast<const void *>(&moduleCandidates), &info) && info.dli_fname) {
        const QString holder = QFile::decodeName(info.dli_fname);
        if (QDir::isAbsolutePath(holder))
            folders.append(QFileInfo(holder).absolutePath());
    }
    if (QCoreApplication::instance()) {
        const QString program = QCoreApplication::applicationDirPath();
        if (!folders.contains(program))
            folders.append(program);
    }
    const QString installed = QStringLiteral(VORLO_MODULE_DIR);
    QStringList candidates;
    for (const QString &folder : std::as_const(folders)) {
        candidates.append(QDir::isAbsolutePath(installed)
                ? QDir(installed).filePath(QStringLiteral("vorlo-network.so"))
                : QDir::cleanPath(folder + QStringLiteral("/../") + installed + QStringLiteral("/vorlo-network.so")));
        candidates.append(QDir(folder).filePath(QStringLiteral("vorlo-network.so")));
    }
    return candidates;
}

const Module &module()
{
    static const Module loaded = [] {
        Module result;
        QStringList tried;
        for (const QString &path : moduleCandidates()) {
            if (!QFileInfo(path).isFile())
                continue;
            void *handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                tried.append(QString::fromLocal8Bit(::dlerror()));
                continue;
            }
            result.factory = reinterpret_cast<HttpTransportFactory>(::dlsym(handle, VORLO_HTTP_TRANSPORT_ENTRY));
            if (result.factory) {
                qCDebug(lcPlatform) << "network module loaded from" << path;
                return result;
            }
            tried.append(path + QStringLiteral(": no entry"));
            ::dlclose(handle);
        }
        result.failure = tried.isEmpty() ? QStringLiteral("not found") : tried.join(QStringLiteral("; "));
        qCWarning(lcPlatform).noquote() << "the network module could not be loaded:" << result.failure;
        return result;
    }();
    return loaded;
}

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
    if (m_transfer)
        m_transfer->abort();
    else
        transferFinished();
}

void HttpReply::transferFinished()
{
    if (m_finished)
        return;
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

HttpAccess::~HttpAccess()
{
    // The replies end before the transport whose exchanges they hold.
    qDeleteAll(findChildren<HttpReply *>(Qt::FindDirectChildrenOnly));
    m_transport.reset();
}

HttpReply *HttpAccess::send(const HttpRequest &request)
{
    auto *reply = new HttpReply(request.url, this);
    if (!m_transport) {
        if (const HttpTransportFactory factory = module().factory)
            m_transport.reset(factory());
    }
    if (!m_transport) {
        reply->failToStart(tr("The program's network support could not be loaded."));
        return reply;
    }
    reply->m_transfer.reset(m_transport->start(request, reply));
    return reply;
}
