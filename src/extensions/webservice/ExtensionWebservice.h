#pragma once

#include "extensions/Extension.h"
#include "extensions/tokens/TimeRecordTokens.h"
#include "extensions/tokens/TokenKeys.h"
#include "platform/HttpTransport.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <memory>
#include <optional>

class HttpAccess;
class HttpReply;

// Reports each work-time to a web service with one HTTP request: a GET whose query is the
// rendered parameter text, or a form POST whose body it is. The service decides the field
// names; only a status 200 without a transfer error counts as success.
class ExtensionWebservice : public Extension {
    Q_OBJECT

public:
    static inline const QString ClassName = QStringLiteral("ExtensionWebservice");

    static inline const QString ServerURLKey = QStringLiteral("ServerURL");
    static inline const QString ParameterKey = QStringLiteral("Parameter");
    static inline const QString RequestMethodeKey = QStringLiteral("RequestMethode");
    static inline const QString RequestOnStartKey = QStringLiteral("RequestOnStart");
    static inline const QString RequestOnUpdateKey = QStringLiteral("RequestOnUpdate");

    static inline const QByteArray UserAgent = QByteArrayLiteral("NetOperation");
    static inline const QByteArray FormContentType = QByteArrayLiteral("application/x-www-form-urlencoded");

    // Values of requestMethode, as the method pop-up carries them.
    enum RequestMethode : int { Get = 0, Post = 1 };

    static constexpr double RequestTimeoutSeconds = 60.0;
    // The answer's body is never used; more than this is taken as a broken answer.
    static constexpr qint64 MaximumAnswerBytes = 1024 * 1024;

    // One request as it goes out.
    struct PreparedRequest {
        QUrl url;
        QByteArray method;
        QByteArray body;
        HttpRequest request; // with the method and body above
    };

    explicit ExtensionWebservice(QObject *parent = nullptr);
    ~ExtensionWebservice() override;

    // A new extension filled from `dictionary`, or from the built-in template without one.
    static std::unique_ptr<ExtensionWebservice> itemFromDictionary(const std::optional<QVariantMap> &dictionary);

    QString extensionClass() const override { return ClassName; }
    QString extensionIcon() const override { return QStringLiteral("extensionWeb"); }
    bool writeOnStart() const override { return m_requestOnStart; }
    bool writeUpdates() const override { return false; }
    // A service hears of work-times in the order they were reported.
    bool writesOneAtATime() const override { return true; }
    bool supportsGrouping() const override { return false; }

    TokenArray urlTokenArray() const { return m_urlTokenArray; }
    void setUrlTokenArray(const TokenArray &tokens);
    TokenArray parameterTokenArray() const { return m_parameterTokenArray; }
    void setParameterTokenArray(const TokenArray &tokens);
    int requestMethode() const { return m_requestMethode; }
    void setRequestMethode(int methode);
    bool requestOnStart() const { return m_requestOnStart; }
    void setRequestOnStart(bool on);
    // Kept with the settings; nothing acts on it.
    bool requestOnUpdate() const { return m_requestOnUpdate; }
    void setRequestOnUpdate(bool on);

    QVariantList parameterArray() const override;

    // Percent-encodes, as UTF-8 bytes, every character that may not stand in a URL. The URL's
    // own syntax characters, "+" and escapes already in the text stay, so encoded text is not
    // encoded again and "&" and "=" in the parameter text keep separating fields; a "%" that
    // starts no escape is sent as "%25".
    static QString escapedURLText(const QString &text);
    // The parameter text of a rendered parameter array: the template's own texts as typed, each
    // value percent-encoded once as a query component, so that "&", "=", "#", "+", "%" and
    // blanks in a title arrive as they were typed.
    static QString parameterTextFromSegments(const QList<TimeRecordTokens::Segment> &segments);
    // The request for the rendered server and parameter texts; nothing when the address is not
    // a valid http or https address.
    static std::optional<PreparedRequest> prepareRequest(
        const QString &serverText, const QString &parameterText, int methode);

    // Sends one request for `record`; the entry is not read, since the rendered tokens tell a
    // start from a stop. The completion runs once, on the main thread, after the request ended.
    void writeCounterItem(TimeRecordMO *record, const ExtensionPublishEntry &entry, WriteMode mode,
        CompletionHandler completionHandler) override;
    // Sends the report's work-times one after the other.
    void writeCounterItemsForReport(ReportMO *report, CompletionHandler completionHandler) override;
    // Sends one request per work-time in list order, waiting for each answer while the event
    // loop keeps running. A failure of the first ends the list; true when none failed.
    void exportManualWithItems(const QList<TimeRecordMO *> &items, CompletionHandler completionHandler);

    QVariantMap convertToDictionary() const override;

    // What requests go through; made on first use.
    HttpAccess *networkAccessManager();

protected:
    QString defaultTitle() const override;
    void readDictionary(const QVariantMap &dictionary) override;

private:
    struct PendingRequest {
        HttpReply *reply = nullptr;
        CompletionHandler completionHandler;
        // Whose report this is, for a failure of this request alone.
        std::shared_ptr<ExtensionPublishEntry> entry;
        qint64 receivedBytes = 0;
        bool timedOut = false;
        bool tooLarge = false;
    };

    void send(const PreparedRequest &prepared, const ExtensionPublishEntry &entry, CompletionHandler completionHandler);
    void handleFinished(HttpReply *reply);
    void fail(const QString &text, const CompletionHandler &completionHandler);

    TokenArray m_urlTokenArray;
    TokenArray m_parameterTokenArray;
    int m_requestMethode = Get;
    bool m_requestOnStart = false;
    bool m_requestOnUpdate = false;

    HttpAccess *m_networkAccessManager = nullptr;
    QList<PendingRequest> m_pending;
};
