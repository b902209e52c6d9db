/*
 * Turns a work-time into one HTTP request: the address and parameter tokens are rendered, encoded
 * and built into a GET or a POST. writeCounterItem checks the state and renders, prepareRequest
 * builds, and send enters the request in m_pending, where the reply's signals and the timeout find
 * it again. handleFinished takes the entry out and turns the outcome into the completion's answer,
 * so m_pending holds the requests still owed one; the destructor answers those with false. Report
 * and manual exports use the same path, one record at a time, waiting in a nested event loop.
 */
#include "extensions/webservice/ExtensionWebservice.h"

#include "extensions/ExtensionPublishEntry.h"
#include "extensions/tokens/TimeRecordTokens.h"
#include "model/ReportMO.h"
#include "model/TimeRecordMO.h"
#include "platform/Clock.h"
#include "platform/HttpAccess.h"
#include "platform/Scheduler.h"
#include "platform/objectstore/ManagedObjectContext.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QPointer>

#include <cctype>

namespace {

Q_LOGGING_CATEGORY(lcWebservice, "vorlo.extensions.webservice")

const QString TimeoutOperation = QStringLiteral("webserviceRequestTimeout");

// Characters that may stand in a URL as they are: the unreserved ones and the reserved ones
// that carry the URL's syntax. A "%" stays only where it starts an escape.
bool keptInURL(char c)
{
    // Explicit ranges keep the test independent of the locale and leave out the bytes of
    // multi-byte UTF-8 characters, which therefore end up escaped.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // "#" is not in this list, so it goes out as "%23" and cannot start a fragment. "%" is missing
    // too, because escapedURLText has to look at the two characters after it before it can decide.
    switch (c) {
    case '-':
    case '_':
    case '.':
    case '!':
    case '~':
    case '*':
    case '\'':
    case '(':
    case ')':
    case ';':
    case '/':
    case '?':
    case ':':
    case '@':
    case '&':
    case '=':
    case '+':
    case '$':
    case ',':
        return true;
    default:
        return false;
    }
}

// The reason text of an HTTP status, as the user reads it in the editor.
QString statusText(int status)
{
    // Reached for any status other than 200, so success codes need a text as well: a 201 is
    // reported as a failure with the reason "created".
    switch (status) {
    case 201:
        return ExtensionWebservice::tr("created");
    case 202:
        return ExtensionWebservice::tr("accepted");
    case 204:
        return ExtensionWebservice::tr("no content");
    case 301:
        return ExtensionWebservice::tr("moved permanently");
    case 302:
        return ExtensionWebservice::tr("found");
    case 304:
        return ExtensionWebservice::tr("not modified");
    case 400:
        return ExtensionWebservice::tr("bad request");
    case 401:
        return ExtensionWebservice::tr("unauthorized");
    case 403:
        return ExtensionWebservice::tr("forbidden");
    case 404:
        return ExtensionWebservice::tr("not found");
    case 405:
        return ExtensionWebservice::tr("method not allowed");
    case 408:
        return ExtensionWebservice::tr("request timed out");
    case 429:
        return ExtensionWebservice::tr("too many requests");
    case 500:
        return ExtensionWebservice::tr("internal server error");
    case 502:
        return ExtensionWebservice::tr("bad gateway");
    case 503:
        return ExtensionWebservice::tr("service unavailable");
    case 504:
        return ExtensionWebservice::tr("gateway timed out");
    default:
        break;
    }
    // A code without a text of its own is named by its hundred, for example 418 as "client error".
    if (status >= 100 && status < 200)
        return ExtensionWebservice::tr("informational");
    if (status >= 200 && status < 300)
        return ExtensionWebservice::tr("success");
    if (status >= 300 && status < 400)
        return ExtensionWebservice::tr("redirected");
    if (status >= 400 && status < 500)
        return ExtensionWebservice::tr("client error");
    // Takes whatever the ranges above leave: 500 and up, but also numbers below 100.
    return ExtensionWebservice::tr("server error");
}

} // namespace

ExtensionWebservice::ExtensionWebservice(QObject *parent)
    : Extension(parent)
{
}

ExtensionWebservice::~ExtensionWebservice()
{
    // Every caller is owed its answer, even when the extension goes away mid-request.
    const QList<PendingRequest> pending = std::exchange(m_pending, {});
    // The list was emptied before this loop, so a handler that leads back here finds no request to
    // answer a second time.
    for (const PendingRequest &request : pending) {
        // Disconnect before aborting, or the abort could call handleFinished on an object that is
        // being destroyed.
        request.reply->disconnect(this);
        request.reply->abort();
        if (request.completionHandler)
            request.completionHandler(false);
    }
}

// Both branches go through initializeExtensionWithDict, so the template is read exactly like
// stored settings and needs the same keys and value types.
std::unique_ptr<ExtensionWebservice> ExtensionWebservice::itemFromDictionary(
    const std::optional<QVariantMap> &dictionary)
{
    auto extension = std::make_unique<ExtensionWebservice>();
    if (dictionary) {
        extension->initializeExtensionWithDict(*dictionary);
        return extension;
    }
    // The template a new extension of this kind starts from: a local address and a parameter
    // text the user replaces with the service's own fields.
    const QVariantMap stored {
        { ExtensionClassKey, ClassName },
        { LifeReportingKey, false },
        { ShowInExportMenuKey, true },
        { FlagAsBilledKey, false },
        { ServerURLKey, TokenArray { u"http://localhost/worktime"_qs } },
        { ParameterKey, TokenArray { u"title="_qs, TokenDictionary { { TokenKeys::Placeholder, u"title"_qs } } } },
        { RequestMethodeKey, int(Post) },
        { RequestOnStartKey, false },
        { RequestOnUpdateKey, false },
    };
    extension->initializeExtensionWithDict(stored);
    return extension;
}

QString ExtensionWebservice::defaultTitle() const
{
    return tr("Webservice Extension");
}

void ExtensionWebservice::setUrlTokenArray(const TokenArray &tokens)
{
    setSetting(m_urlTokenArray, tokens);
}

void ExtensionWebservice::setParameterTokenArray(const TokenArray &tokens)
{
    setSetting(m_parameterTokenArray, tokens);
}

// Any value but Post becomes Get, for example 7, so the member holds one of the two enum values.
// The signal goes out even when the method stays the same.
void ExtensionWebservice::setRequestMethode(int methode)
{
    m_requestMethode = methode == Post ? Post : Get;
    Q_EMIT settingsChanged();
}

void ExtensionWebservice::setRequestOnStart(bool on)
{
    setSetting(m_requestOnStart, on);
}

void ExtensionWebservice::setRequestOnUpdate(bool on)
{
    setSetting(m_requestOnUpdate, on);
}

// Describes the rows of the settings editor. The binding strings repeat the names of this class's
// accessors, so renaming an accessor means changing its string here too.
QVariantList ExtensionWebservice::parameterArray() const
{
    auto row = [](const QString &label, const QString &binding, const QString &cell, int height,
                   const QString &buttonTitle = {}) {
        // Label and button title are added below only when they have text; a row without them
        // lacks the key instead of carrying an empty string.
        QVariantMap entry { { u"fieldBinding"_qs, binding }, { u"cellID"_qs, cell }, { u"defaultHeight"_qs, height } };
        if (!label.isEmpty())
            entry.insert(u"label"_qs, label);
        if (!buttonTitle.isEmpty())
            entry.insert(u"buttonTitle"_qs, buttonTitle);
        return entry;
    };
    return {
        row(QString(), QString(), u"cellParameterHeader"_qs, 42),
        row(tr("Server URL:"), u"urlTokenArray"_qs, u"cellParameterText"_qs, 38),
        row(tr("Parameter:"), u"parameterTokenArray"_qs, u"cellParameterText"_qs, 152),
        row(tr("Methode:"), u"requestMethode"_qs, u"cellRequestMethode"_qs, 38),
        row(tr("On Start:"), u"requestOnStart"_qs, u"cellParameterButton"_qs, 38,
            tr("Send request on work-time start")),
    };
}

// Writes the keys that readDictionary reads; a new setting has to be added to both or it is lost
// on the next load. The base class goes first, so the keys here win over equal ones.
QVariantMap ExtensionWebservice::convertToDictionary() const
{
    QVariantMap dictionary = Extension::convertToDictionary();
    dictionary.insert(ServerURLKey, m_urlTokenArray);
    dictionary.insert(ParameterKey, m_parameterTokenArray);
    dictionary.insert(RequestMethodeKey, qint64(m_requestMethode));
    dictionary.insert(RequestOnStartKey, m_requestOnStart);
    dictionary.insert(RequestOnUpdateKey, m_requestOnUpdate);
    return keptAsStored(dictionary);
}

// A missing key does not keep the former value: an invalid QVariant gives 0 and false, so the
// method becomes Get and both switches go off.
void ExtensionWebservice::readDictionary(const QVariantMap &dictionary)
{
    Extension::readDictionary(dictionary);
    m_urlTokenArray = tokenArrayFromValue(dictionary.value(ServerURLKey));
    m_parameterTokenArray = tokenArrayFromValue(dictionary.value(ParameterKey));
    m_requestMethode = dictionary.value(RequestMethodeKey).toInt() == Post ? Post : Get;
    m_requestOnStart = dictionary.value(RequestOnStartKey).toBool();
    m_requestOnUpdate = dictionary.value(RequestOnUpdateKey).toBool();
}

// Works on bytes, so one character can give several escapes: "ü" is C3 BC in UTF-8 and becomes
// "%C3%BC". The result is pure ASCII, which prepareRequest relies on when it calls toLatin1.
QString ExtensionWebservice::escapedURLText(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString escaped;
    escaped.reserve(bytes.size());
    // isxdigit is undefined for negative values, and char may be signed, hence the cast.
    const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        // An escape already in the text stays; a "%" that starts none is a percent sign.
        const bool escape = c == '%' && i + 2 < bytes.size() && isHex(bytes.at(i + 1)) && isHex(bytes.at(i + 2));
        // For an escape only the "%" is appended here; its two digits pass keptInURL in the next
        // rounds. "%2F" stays as it is, while "%zz" becomes "%25zz" and a trailing "%4" becomes
        // "%254".
        if (keptInURL(c) || escape) {
            escaped.append(QLatin1Char(c));
        } else {
            // Unsigned before the shift, since a negative char would index outside the digit
            // table. For C3 the high half gives "C" and the low half "3".
            const auto byte = static_cast<unsigned char>(c);
            escaped.append(u'%');
            escaped.append(QLatin1Char(hex[byte >> 4]));
            escaped.append(QLatin1Char(hex[byte & 0xF]));
        }
    }
    return escaped;
}

// Works on segments because the joined text would no longer show which "&" came from the template
// and which from a value. The literal "title=" with the value "A&B 50%" gives
// "title=A%26B%2050%25"; escapedURLText later leaves these escapes alone.
QString ExtensionWebservice::parameterTextFromSegments(const QList<TimeRecordTokens::Segment> &segments)
{
    QString text;
    for (const TimeRecordTokens::Segment &segment : segments) {
        if (segment.kind == TimeRecordTokens::Segment::Kind::Literal)
            text += segment.text;
        else
            text += QString::fromLatin1(QUrl::toPercentEncoding(segment.text));
    }
    return text;
}

// Expects parameterText with its values already encoded, as parameterTextFromSegments returns it;
// here it gets just the escaping that a URL or form body still needs.
std::optional<ExtensionWebservice::PreparedRequest> ExtensionWebservice::prepareRequest(
    const QString &serverText, const QString &parameterText, int methode)
{
    PreparedRequest prepared;
    const QString address = methode == Post ? serverText : u"%1?%2"_qs.arg(serverText, parameterText);
    prepared.url = QUrl::fromEncoded(escapedURLText(address).toLatin1(), QUrl::TolerantMode);
    // Only web addresses: a rendered text must never make the program read local files.
    const QString scheme = prepared.url.scheme().toLower();
    // The host is tested on its own because a URL such as "http:/path" can parse without one.
    if (!prepared.url.isValid() || prepared.url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return std::nullopt;

    prepared.request.url = prepared.url;
    prepared.request.headers.append({ QByteArrayLiteral("User-Agent"), UserAgent });
    if (methode == Post) {
        prepared.method = QByteArrayLiteral("POST");
        prepared.body = escapedURLText(parameterText).toLatin1();
        prepared.request.headers.append({ QByteArrayLiteral("Content-type"), FormContentType });
    } else {
        prepared.method = QByteArrayLiteral("GET");
    }
    prepared.request.method = prepared.method;
    prepared.request.body = prepared.body;
    return prepared;
}

// The object is a child of this extension and is reused for later requests, so callers must not
// delete it.
HttpAccess *ExtensionWebservice::networkAccessManager()
{
    if (!m_networkAccessManager)
        m_networkAccessManager = new HttpAccess(this);
    return m_networkAccessManager;
}

void ExtensionWebservice::fail(const QString &text, const CompletionHandler &completionHandler)
{
    // The texts name the host at most, never the address with its query.
    failExtension(text, completionHandler);
}

// Each path answers the completion once: the early exits do it here, before the call returns, and
// a request that was sent does it from handleFinished or the destructor. Callers must therefore
// cope with an answer that arrives during the call.
void ExtensionWebservice::writeCounterItem(
    TimeRecordMO *record, const ExtensionPublishEntry &entry, WriteMode mode, CompletionHandler completionHandler)
{
    if (!completionHandler)
        completionHandler = [](bool) {};
    // With live reporting off there is nothing to send in the background, and that counts as
    // success, not failure. A Foreground write ignores the switch.
    if (mode == WriteMode::Background && !lifeReporting()) {
        completionHandler(true);
        return;
    }
    if (editing() || problem()) {
        completionHandler(false);
        return;
    }

    // The address is rendered as one plain string, so its values get no encoding beyond
    // escapedURLText. The parameters are rendered as segments below, so that their values can be
    // encoded separately.
    const QString serverText = TimeRecordTokens::stringWithTokenArray(record, m_urlTokenArray);
    if (serverText.isEmpty()) {
        fail(tr("Server URL is missing"), completionHandler);
        return;
    }
    const QString parameterText
        = parameterTextFromSegments(TimeRecordTokens::segmentsWithTokenArray(record, m_parameterTokenArray));
    const std::optional<PreparedRequest> prepared = prepareRequest(serverText, parameterText, m_requestMethode);
    // An address that prepareRequest turns down is reported with the same text as a silent server.
    if (!prepared) {
        fail(tr("No response from server"), completionHandler);
        return;
    }
    send(*prepared, entry, std::move(completionHandler));
}

// The entry is copied, because the answer comes after the caller's reference may have ended. The
// lambdas look the request up by its reply pointer instead of keeping a reference into m_pending,
// which appending or erasing would invalidate.
void ExtensionWebservice::send(
    const PreparedRequest &prepared, const ExtensionPublishEntry &entry, CompletionHandler completionHandler)
{
    HttpReply *reply = networkAccessManager()->send(prepared.request);
    m_pending.append({ reply, std::move(completionHandler), std::make_shared<ExtensionPublishEntry>(entry) });

    // The body is not wanted: drop it as it comes, and give up on an endless one.
    connect(reply, &HttpReply::readyRead, this, [this, reply] {
        for (PendingRequest &request : m_pending) {
            if (request.reply != reply)
                continue;
            // skip() discards the waiting bytes and returns how many there were, so the sum grows
            // without the body being held in memory.
            request.receivedBytes += reply->skip(reply->bytesAvailable());
            if (request.receivedBytes > MaximumAnswerBytes && !request.tooLarge) {
                // Set the flag before aborting: if abort() reports the end at once, handleFinished
                // reads the flag and erases this element, so the reference must not be used
                // afterwards. The timeout below follows the same order.
                request.tooLarge = true;
                reply->abort();
            }
            return;
        }
    });
    connect(reply, &HttpReply::finished, this, [this, reply] { handleFinished(reply); });
    // Armed under the pair of reply and operation name, which handleFinished has to repeat exactly
    // to cancel it.
    Scheduler::shared()->arm(reply, TimeoutOperation, {}, RequestTimeoutSeconds, [this, reply] {
        for (PendingRequest &request : m_pending) {
            if (request.reply == reply) {
                request.timedOut = true;
                reply->abort();
                return;
            }
        }
    });
}

// The order of the checks decides which reason the user sees. An abort by the timeout or the size
// limit can look like a transfer error, so both flags are tested before failed().
void ExtensionWebservice::handleFinished(HttpReply *reply)
{
    const auto found = std::find_if(
        m_pending.begin(), m_pending.end(), [reply](const PendingRequest &request) { return request.reply == reply; });
    if (found == m_pending.end())
        return;
    // Copy the request and erase it before any handler runs: a handler may start the next request,
    // which appends to m_pending and would invalidate the iterator.
    const PendingRequest request = *found;
    m_pending.erase(found);
    Scheduler::shared()->cancel(reply, TimeoutOperation);
    // Not deleted directly, since this runs inside a signal of the reply itself.
    reply->deleteLater();

    // Invalid when no status arrived, for example after a refused connection; that is told apart
    // from a server that answered with an error.
    const QVariant statusAttribute = reply->statusCode();
    if (request.timedOut || !statusAttribute.isValid()) {
        fail(tr("No response from server"), request.completionHandler);
        return;
    }
    const int status = statusAttribute.toInt();
    if (status != 200) {
        qCInfo(lcWebservice) << "extension" << internalUUID() << "answered with status" << status;
        fail(statusText(status), request.completionHandler);
        return;
    }
    if (request.tooLarge) {
        // Goes to failEntry with the stored entry, so the failure is tied to this one report,
        // unlike the other branches, which call fail.
        failEntry(*request.entry, tr("The answer of the server is too large"), request.completionHandler);
        return;
    }
    if (reply->failed()) {
        qCInfo(lcWebservice) << "extension" << internalUUID() << "transfer error" << reply->error();
        // The network layer names the whole address in its texts; the editor shows the host only.
        QString reason = reply->errorString();
        const QUrl url = reply->url();
        for (const QString &address :
            { url.toString(QUrl::FullyEncoded), url.toString(QUrl::FullyDecoded), url.toString() }) {
            // Replacing an empty string would insert the host between all the characters of the
            // text.
            if (!address.isEmpty())
                reason.replace(address, url.host());
        }
        fail(reason.isEmpty() ? tr("Undefined error") : reason, request.completionHandler);
        return;
    }
    request.completionHandler(true);
}

// Refuses the whole report up front while the extension is being edited or has a problem. A report
// without work-times ends in success, as the export loop then counts no failure.
void ExtensionWebservice::writeCounterItemsForReport(ReportMO *report, CompletionHandler completionHandler)
{
    if (!completionHandler)
        completionHandler = [](bool) {};
    if (editing() || problem() || !report) {
        completionHandler(false);
        return;
    }
    exportManualWithItems(timeRecordsOfReport(report), std::move(completionHandler));
}

// Returns after the last answer, but other code runs in the nested loop meanwhile, so the
// extension and the records can be deleted during the call; hence the two QPointers.
void ExtensionWebservice::exportManualWithItems(const QList<TimeRecordMO *> &items, CompletionHandler completionHandler)
{
    if (!completionHandler)
        completionHandler = [](bool) {};
    QPointer<ExtensionWebservice> guard(this);
    int failures = 0;
    for (qsizetype index = 0; index < items.size(); ++index) {
        QPointer<TimeRecordMO> record = items[index];
        // The handler may run before writeCounterItem returns, for example when the server URL is
        // missing. Quitting a loop that has not started has no effect, so without this flag exec()
        // would then wait forever.
        bool waiting = true;
        bool answer = false;
        QEventLoop loop;
        writeCounterItem(
            record, ExtensionPublishEntry {}, WriteMode::Foreground, [&waiting, &answer, &loop](bool success) {
                answer = success;
                waiting = false;
                loop.quit();
            });
        // The answer comes through the event loop, which keeps the interface drawing meanwhile.
        if (waiting)
            loop.exec();
        // The destructor answers the open request with false, which ends the loop above. From
        // there on no member may be touched, so the export stops with a failure.
        if (!guard) {
            completionHandler(false);
            return;
        }
        if (!answer) {
            // Later failures are counted and the list goes on. With three records and a failure of
            // the second, the third is still tried and the result is false.
            ++failures;
            if (index == 0)
                break;
        } else if (flagAsBilled() && record && !record->billed().isValid()) {
            // Reached when the request succeeded, the record still exists and it has no billing
            // date yet, so an earlier date is not overwritten by a repeated export.
            record->setBilled(Clock::now());
        }
    }
    // The user is told once after the list, however many records failed.
    if (failures > 0)
        tellExportFailure(problemText());
    completionHandler(failures == 0);
}
