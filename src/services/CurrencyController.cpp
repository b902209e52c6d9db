/*
 * Holds the list of exchange rates, turns requests for missing ones into HTTP queries and hands
 * the answers back. A request collects items and waits for one or more fetches; a fetch stands for
 * one network reply and may serve several requests, with m_fetchForPair telling which fetch is out
 * for a pair. handleFetchFinished() judges the reply, writes the rates into the items and finishes
 * the requests that wait for nothing more. Requests, fetches and early answers draw their ids from
 * the one counter m_nextId, which is raised before use, so 0 is free to mean "no fetch". The list
 * is loaded on first use.
 */
#include "services/CurrencyController.h"

#include "platform/Clock.h"
#include "platform/HttpAccess.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "services/ExchangeRateQuery.h"
#include "services/ServicesLog.h"

#include <QCoreApplication>

namespace {

// Names of the scheduled work. The finish, timeout and answer operations are armed together with
// an id, since several of them can be pending at once; archiving needs none, as one write covers
// the whole list.
const QString FinishOperation = QStringLiteral("finishRateRequest");
const QString TimeoutOperation = QStringLiteral("rateQueryTimeout");
const QString AnswerOperation = QStringLiteral("answerRateRequest");
const QString ArchiveOperation = QStringLiteral("archiveCurrencies");

std::unique_ptr<CurrencyController> s_shared;

// The key of m_fetchForPair, m_recentFailures and a request's pairErrors. It is made from the
// item's codes at the time of the call, so an item edited while a query runs is looked up under
// its new pair afterwards.
QString pairTextOf(const CurrencyItem &item)
{
    return ExchangeRateQuery::pairText(item.currencyCode1(), item.currencyCode2());
}

} // namespace

CurrencyController::CurrencyController(UserDefaults *defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_network(new HttpAccess(this))
{
}

CurrencyController::~CurrencyController()
{
    if (m_loaded)
        archiveCurrencies();
    for (auto &[id, fetch] : m_fetches) {
        // Disconnected before abort(), which finishes the reply: handleFetchFinished() would
        // otherwise erase entries of m_fetches while this loop walks over it, and would run
        // completion handlers.
        fetch.reply->disconnect(this);
        fetch.reply->abort();
        fetch.reply->deleteLater();
    }
    m_fetches.clear();
    m_requests.clear();
}

CurrencyController *CurrencyController::sharedCurrencyController()
{
    if (!s_shared)
        s_shared = std::make_unique<CurrencyController>();
    return s_shared.get();
}

void CurrencyController::setSharedCurrencyController(std::unique_ptr<CurrencyController> controller)
{
    // The controller replaced here is destroyed, which archives its list and drops its running
    // queries.
    s_shared = std::move(controller);
}

UserDefaults *CurrencyController::defaults() const
{
    return m_defaults ? m_defaults : UserDefaults::standardUserDefaults();
}

void CurrencyController::loadIfNeeded()
{
    // The flag and not an empty list tells that loading took place, so a list the user has emptied
    // is not filled again from the defaults.
    if (m_loaded)
        return;
    m_loaded = true;
    const QVariantList stored = defaults()->arrayForKey(CurrencyKeys::Currencies);
    for (const QVariant &entry : stored) {
        if (entry.typeId() != QMetaType::QVariantMap) {
            qCWarning(lcServices) << "Skipping a stored exchange rate that is no dictionary";
            continue;
        }
        m_currencyArray.append(CurrencyItem::itemFromDictionary(entry.toMap()));
    }
    // Also reached when entries were stored but every one of them was skipped above.
    if (m_currencyArray.isEmpty())
        m_currencyArray.append(CurrencyItem::itemFromDictionary(std::nullopt));
}

const QList<CurrencyItemPtr> &CurrencyController::currencyArray()
{
    loadIfNeeded();
    return m_currencyArray;
}

void CurrencyController::appendItem(const CurrencyItemPtr &item)
{
    insertItem(item);
    scheduleArchive();
}

void CurrencyController::insertItem(const CurrencyItemPtr &item)
{
    Q_ASSERT(item);
    loadIfNeeded();
    // The two signals bracket the change: observers can still read the old list at the first one
    // and find the new list at the second.
    Q_EMIT currencyArrayAboutToChange();
    m_currencyArray.append(item);
    Q_EMIT currencyArrayChanged();
}

void CurrencyController::removeItem(const CurrencyItemPtr &item)
{
    if (takeItem(item))
        scheduleArchive();
}

bool CurrencyController::takeItem(const CurrencyItemPtr &item)
{
    loadIfNeeded();
    // Items are compared by pointer, so another item with the same two codes stays. An item that
    // is not in the list causes no signals and no archiving.
    if (!m_currencyArray.contains(item))
        return false;
    Q_EMIT currencyArrayAboutToChange();
    m_currencyArray.removeAll(item);
    // The set holds plain addresses. An entry left behind could later match a new item that
    // happens to be created at the same address.
    m_addedForQuery.remove(item.get());
    Q_EMIT currencyArrayChanged();
    return true;
}

void CurrencyController::noteItemChanged(const CurrencyItemPtr &item)
{
    // Comes first, so that the item no longer counts as added for a query when the archive is
    // written; archiveCurrencies() would leave it out otherwise.
    keepItem(item);
    Q_EMIT ratesChanged();
    scheduleArchive();
}

void CurrencyController::keepItem(const CurrencyItemPtr &item)
{
    // remove() is true only for an item that was marked, so keeping an item that is already the
    // user's costs no write.
    if (item && m_addedForQuery.remove(item.get()))
        scheduleArchive();
}

void CurrencyController::scheduleArchive()
{
    // Several changes in one turn of the main loop share one write: the first arms it and the
    // later ones find it armed.
    if (!Scheduler::shared()->isArmed(this, ArchiveOperation))
        Scheduler::shared()->arm(this, ArchiveOperation, {}, 0.0, [this] { archiveCurrencies(); });
}

CurrencyItemPtr CurrencyController::itemForPair(const QString &from, const QString &to)
{
    for (const CurrencyItemPtr &item : currencyArray()) {
        // The direction counts: an item from EUR to USD is no match for USD to EUR.
        if (item->currencyCode1() == from && item->currencyCode2() == to)
            return item;
    }
    return nullptr;
}

void CurrencyController::archiveCurrencies()
{
    if (m_currencyArray.isEmpty())
        return;
    // A pair the user added keeps its place without a rate (0 reads back as no rate); one
    // added only for a query still out is not the user's, and goes again if the query fails.
    QVariantList list;
    list.reserve(m_currencyArray.size());
    for (const CurrencyItemPtr &item : std::as_const(m_currencyArray)) {
        // Marks are looked up at the time of writing, so an item kept a moment ago is included.
        if (!m_addedForQuery.contains(item.get()))
            list.append(item->convertToDictionary());
    }
    // The list can be empty here although m_currencyArray is not, when all its items were added
    // for queries still running.
    if (list.isEmpty() || defaults()->objectForKey(CurrencyKeys::Currencies).toList() == list)
        return;
    defaults()->setObject(list, CurrencyKeys::Currencies);
}

QHash<QString, double> CurrencyController::ratesForDestinartionCurrency(const QString &code)
{
    QHash<QString, double> rates;
    for (const CurrencyItemPtr &item : currencyArray()) {
        // An item without a usable rate is passed over and so does not hide an earlier one of the
        // same source that has a rate.
        if (item->currencyCode2() == code && !item->currencyCode1().isEmpty() && item->hasKnownRate())
            rates.insert(item->currencyCode1(), item->rate());
    }
    return rates;
}

std::optional<double> CurrencyController::knownFactor(const QString &from, const QString &to)
{
    if (from == to)
        return 1.0;
    if (const std::optional<double> direct = knownRate(from, to))
        return direct;
    // A pair stored one way only (or without a rate one way) converts back through its inverse.
    if (const std::optional<double> inverse = knownRate(to, from)) {
        // With only EUR to USD stored at 1.25, USD to EUR gives 1 / 1.25 = 0.8.
        const double factor = 1.0 / *inverse;
        // The inverse of a usable rate need not be usable itself: for an extremely small rate such
        // as 1e-310 the division overflows to infinity.
        if (CurrencyItem::isUsableRate(factor))
            return factor;
    }
    return std::nullopt;
}

std::optional<double> CurrencyController::knownRate(const QString &from, const QString &to)
{
    // The later item of a pair wins, as in ratesForDestinartionCurrency().
    std::optional<double> rate;
    for (const CurrencyItemPtr &item : currencyArray()) {
        // Runs to the end of the list, and only items with a known rate replace the one found
        // before.
        if (item->currencyCode1() == from && item->currencyCode2() == to && item->hasKnownRate())
            rate = item->rate();
    }
    return rate;
}

void CurrencyController::setRecentFailure(const QString &pairText, const Error &error)
{
    // 60 seconds become 60000 ms on the monotonic clock, so setting the system time neither
    // prolongs nor shortens the pause.
    const qint64 until = Clock::shared()->monotonicMilliseconds() + qint64(FailureCacheSeconds * 1000);
    m_recentFailures.insert(pairText, { until, error });
}

std::optional<Error> CurrencyController::recentFailure(const QString &pairText) const
{
    const auto it = m_recentFailures.constFind(pairText);
    // An entry has expired as soon as the clock reaches its time. Expired entries stay in the hash
    // until the pair is answered or fails again.
    if (it == m_recentFailures.constEnd() || it->first <= Clock::shared()->monotonicMilliseconds())
        return std::nullopt;
    return it->second;
}

void CurrencyController::getRatesForCurrencyItems(
    const QList<CurrencyItemPtr> &items, RateQueryCompletion completion, RecentFailures recentFailures)
{
    const quint64 requestId = ++m_nextId;
    // The reference stays valid while other requests are added, because std::map does not move its
    // elements.
    Request &request = m_requests[requestId];
    request.completion = std::move(completion);

    QStringList newPairs;
    for (const CurrencyItemPtr &item : items) {
        // A null item is dropped and an item passed twice is taken once, so it appears once in the
        // result.
        if (!item || request.items.contains(item))
            continue;
        request.items.append(item);
        const QString pair = pairTextOf(*item);
        // Two different items of the same pair both stay in the request, but the pair is asked for
        // once and its outcome applies to both.
        if (request.pairErrors.contains(pair) || newPairs.contains(pair))
            continue;
        // A pair that cannot be asked for fails alone; the other pairs of the request are still
        // queried.
        if (!CurrencyItem::isQueryableCode(item->currencyCode1())
            || !CurrencyItem::isQueryableCode(item->currencyCode2())
            || item->currencyCode1() == item->currencyCode2()) {
            request.pairErrors.insert(pair, ExchangeRateQuery::makeError(ExchangeRateQuery::Failure::InvalidCode));
            continue;
        }
        if (recentFailures == RecentFailures::Respect) {
            if (const std::optional<Error> failure = recentFailure(pair)) {
                request.pairErrors.insert(pair, *failure);
                continue;
            }
        }
        // Joins the running fetch. The link is kept on both sides: the fetch needs to know whom to
        // serve, and the request which fetches it still waits for. One request may wait for
        // several.
        if (const auto running = m_fetchForPair.constFind(pair); running != m_fetchForPair.constEnd()) {
            request.waitingFor.insert(running.value());
            m_fetches.at(running.value()).requests.insert(requestId);
            continue;
        }
        newPairs.append(pair);
    }

    if (!newPairs.isEmpty()) {
        Error startError;
        // All new pairs of a request travel in a single query.
        const quint64 fetchId = startFetch(newPairs, &startError);
        if (fetchId == 0) {
            // No fetch was started, so nothing will report back for these pairs; the error is
            // entered here and finishRequest() finds it.
            for (const QString &pair : std::as_const(newPairs))
                request.pairErrors.insert(pair, startError);
        } else {
            request.waitingFor.insert(fetchId);
            m_fetches.at(fetchId).requests.insert(requestId);
        }
    }

    // An empty list of items ends here as well and is answered with nothing missing, which counts
    // as success.
    if (request.waitingFor.isEmpty()) {
        // Answered from what is known: still reported later, so callers see one order of events.
        Scheduler::shared()->arm(
            this, FinishOperation, requestId, 0.0, [this, requestId] { finishRequest(requestId); });
    }
}

quint64 CurrencyController::startFetch(const QStringList &pairTexts, Error *startError)
{
    QStringList pairs = pairTexts;
    // Sorted, so that the same set of pairs leads to the same request whatever the order of the
    // items.
    pairs.sort();
    const Result<QUrl> url
        = ExchangeRateQuery::requestUrl(defaults()->stringForKey(CurrencyKeys::ExchangeRateServiceURL), pairs,
            defaults()->stringForKey(CurrencyKeys::ExchangeRateTableStoreHost));
    if (!url) {
        qCDebug(lcServices) << "No exchange-rate query:" << url.error().description;
        *startError = url.error();
        return 0;
    }

    HttpRequest networkRequest;
    networkRequest.url = url.value();
    networkRequest.headers.append({ QByteArrayLiteral("User-Agent"), ExchangeRateQuery::UserAgent });
    HttpReply *reply = m_network->send(networkRequest);

    const quint64 fetchId = ++m_nextId;
    Fetch &fetch = m_fetches[fetchId];
    fetch.reply = reply;
    fetch.pairTexts = pairs;
    // From here on other requests for these pairs join this fetch instead of starting their own.
    for (const QString &pair : std::as_const(pairs))
        m_fetchForPair.insert(pair, fetchId);
    // An announced length above the limit ends the fetch before the body is collected. When no
    // length is announced, handleReadyRead() counts the bytes instead. The handlers carry the id
    // and look the fetch up, so one that comes after its end finds nothing and returns.
    connect(reply, &HttpReply::metaDataChanged, this, [this, fetchId, reply] {
        const QVariant length = reply->contentLength();
        if (length.isValid() && length.toLongLong() > ExchangeRateQuery::MaximumAnswerBytes)
            abortFetch(fetchId, ExchangeRateQuery::makeError(ExchangeRateQuery::Failure::TooLarge));
    });
    connect(reply, &HttpReply::readyRead, this, [this, fetchId] { handleReadyRead(fetchId); });
    connect(reply, &HttpReply::finished, this, [this, fetchId] { handleFetchFinished(fetchId); });
    // The limit covers the whole fetch, not a pause between two pieces of data; nothing that
    // arrives extends it.
    Scheduler::shared()->arm(this, TimeoutOperation, fetchId, ExchangeRateQuery::TimeoutSeconds,
        [this, fetchId] { abortFetch(fetchId, ExchangeRateQuery::makeError(ExchangeRateQuery::Failure::TimedOut)); });
    qCDebug(lcServices) << "Asking for exchange rates" << pairs;
    return fetchId;
}

void CurrencyController::handleReadyRead(quint64 fetchId)
{
    const auto it = m_fetches.find(fetchId);
    // After an abort the body has been cleared and must not grow again.
    if (it == m_fetches.end() || it->second.abortReason)
        return;
    Fetch &fetch = it->second;
    fetch.body += fetch.reply->readAll();
    if (fetch.body.size() > ExchangeRateQuery::MaximumAnswerBytes)
        abortFetch(fetchId, ExchangeRateQuery::makeError(ExchangeRateQuery::Failure::TooLarge));
}

void CurrencyController::abortFetch(quint64 fetchId, const Error &reason)
{
    const auto it = m_fetches.find(fetchId);
    // The first reason wins: a timeout after an abort for size changes nothing.
    if (it == m_fetches.end() || it->second.abortReason)
        return;
    // Stored before abort(), because handleFetchFinished() reads the reason and erases the entry.
    // The iterator must not be used after that call.
    it->second.abortReason = reason;
    it->second.body.clear();
    it->second.reply->abort(); // finishes the reply, which reports the reason
}

void CurrencyController::handleFetchFinished(quint64 fetchId)
{
    const auto it = m_fetches.find(fetchId);
    if (it == m_fetches.end())
        return;
    // Taken out of the maps before any handler runs. A completion that asks for the same pair
    // again then starts a new fetch and does not wait for this finished one.
    Fetch fetch = std::move(it->second);
    m_fetches.erase(it);
    Scheduler::shared()->cancel(this, TimeoutOperation, fetchId);
    for (const QString &pair : std::as_const(fetch.pairTexts)) {
        // Only an entry that still points to this fetch is removed.
        if (m_fetchForPair.value(pair) == fetchId)
            m_fetchForPair.remove(pair);
    }
    HttpReply *reply = fetch.reply;
    reply->disconnect(this);
    reply->deleteLater();

    Result<QList<ExchangeRateQuery::ParsedRate>> judged = QList<ExchangeRateQuery::ParsedRate> {};
    if (fetch.abortReason) {
        judged = *fetch.abortReason;
    } else {
        // Picks up what arrived since the last readyRead, which is why the size is checked once
        // more below.
        fetch.body += reply->readAll();
        // Without a status the answer is judged with nullopt, so a missing status stays distinct
        // from a real number.
        const QVariant status = reply->statusCode();
        const QString networkError = reply->failed() ? reply->errorString() : QString();
        judged = fetch.body.size() > ExchangeRateQuery::MaximumAnswerBytes
            ? Result<QList<ExchangeRateQuery::ParsedRate>>(
                ExchangeRateQuery::makeError(ExchangeRateQuery::Failure::TooLarge))
            : ExchangeRateQuery::judgeAnswer(
                status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt, fetch.body, networkError);
    }

    // Only the pairs asked for are taken from the answer.
    QHash<QString, double> rates;
    if (judged) {
        for (const ExchangeRateQuery::ParsedRate &parsed : judged.value()) {
            const QString pair = ExchangeRateQuery::pairText(parsed.from, parsed.to);
            if (fetch.pairTexts.contains(pair) && CurrencyItem::isUsableRate(parsed.rate))
                rates.insert(pair, parsed.rate);
        }
    }
    QHash<QString, Error> errors;
    // Each pair is settled on its own. If two were asked for and one has a usable rate, that one's
    // recent failure is forgotten and the other fails with NoRate; if the whole query failed, both
    // get its error. Every failed pair is then not asked for again for FailureCacheSeconds.
    for (const QString &pair : std::as_const(fetch.pairTexts)) {
        if (rates.contains(pair)) {
            m_recentFailures.remove(pair);
            continue;
        }
        const Error error = judged ? ExchangeRateQuery::makeError(ExchangeRateQuery::Failure::NoRate) : judged.error();
        errors.insert(pair, error);
        setRecentFailure(pair, error);
    }
    if (!judged)
        qCWarning(lcServices) << "Exchange-rate query failed:" << judged.error().description
                              << judged.error().failureReason;
    else if (!errors.isEmpty())
        qCWarning(lcServices) << "No usable exchange rate in the answer for" << errors.keys();

    bool changed = false;
    bool userRateChanged = false;
    QList<quint64> ready;
    for (const quint64 requestId : std::as_const(fetch.requests)) {
        const auto requestIt = m_requests.find(requestId);
        if (requestIt == m_requests.end())
            continue;
        Request &request = requestIt->second;
        for (const QString &pair : std::as_const(fetch.pairTexts)) {
            // A request may receive errors of pairs it did not ask for, since others share the
            // fetch; finishRequest() looks up only the pairs of its own items.
            if (const auto error = errors.constFind(pair); error != errors.constEnd())
                request.pairErrors.insert(pair, error.value());
        }
        for (const CurrencyItemPtr &item : std::as_const(request.items)) {
            const auto rate = rates.constFind(pairTextOf(*item));
            // An item whose codes were edited during the query finds no rate here and keeps its
            // own. Receiving the rate it already has counts as no change, so observers are not
            // made to recompute.
            if (rate != rates.constEnd() && item->rate() != rate.value()) {
                item->setRate(rate.value());
                changed = true;
                // Items added only for a query do not cause a write here;
                // getRatesForCurrencyCodes() archives them once it has decided to keep them.
                userRateChanged = userRateChanged || !m_addedForQuery.contains(item.get());
            }
        }
        request.waitingFor.remove(fetchId);
        // Only collected for now: a completion may start new requests, and it should run after all
        // items have their rates and ratesChanged() has been emitted.
        if (request.waitingFor.isEmpty())
            ready.append(requestId);
    }
    if (changed)
        Q_EMIT ratesChanged();
    if (userRateChanged)
        scheduleArchive();
    for (const quint64 requestId : std::as_const(ready))
        finishRequest(requestId);
}

void CurrencyController::finishRequest(quint64 requestId)
{
    const auto it = m_requests.find(requestId);
    if (it == m_requests.end())
        return;
    // Moved out and erased before the completion is called, so that it runs once and may itself
    // start new requests.
    Request request = std::move(it->second);
    m_requests.erase(it);

    RateQueryResult result;
    for (const CurrencyItemPtr &item : std::as_const(request.items)) {
        const auto error = request.pairErrors.constFind(pairTextOf(*item));
        // A rate alone is not enough: an item that kept an older rate while its query failed is
        // reported as missing. An item without an error but also without a rate is missing too,
        // with NoRate.
        if (error == request.pairErrors.constEnd() && item->hasKnownRate()) {
            result.answered.append(item);
        } else {
            result.missing.append(item);
            // The first error in the order of the items stands for the whole request.
            if (!result.error)
                result.error = error != request.pairErrors.constEnd()
                    ? error.value()
                    : ExchangeRateQuery::makeError(ExchangeRateQuery::Failure::NoRate);
        }
    }
    if (request.completion)
        request.completion(result);
}

void CurrencyController::getRatesForCurrencyCodes(const QStringList &codes, RateAnswerCompletion completion)
{
    Q_ASSERT(codes.size() == 2);
    const QString from = codes.value(0);
    const QString to = codes.value(1);

    // The user's text names the two currencies, while the code and the description of the cause
    // are carried along as code and reason.
    const auto noRateError = [from, to](const Error &cause) {
        return Error::make(ErrorDomain::Network, cause.code,
            QCoreApplication::translate("CurrencyController", "No exchange rate was found from %1 to %2.")
                .arg(from, to),
            cause.description);
    };
    // Answers that need no query leave the list alone, so a machine without a service or
    // network does not see pairs come and go on every conversion.
    std::optional<RateAnswer> early;
    // Equal codes are settled first, because reasonNotToAsk() would report them as an invalid
    // pair.
    if (from == to)
        early = RateAnswer { 1.0, std::nullopt };
    else if (const std::optional<Error> reason = reasonNotToAsk(from, to))
        early = RateAnswer { 1.0, noRateError(*reason) };
    if (early) {
        // Each early answer gets its own id, so that several can be pending in the same turn.
        const quint64 answerId = ++m_nextId;
        Scheduler::shared()->arm(
            this, AnswerOperation, answerId, 0.0, [answer = *early, completion = std::move(completion)] {
                if (completion)
                    completion(answer);
            });
        return;
    }

    QList<CurrencyItemPtr> added;
    CurrencyItemPtr forward = itemForPair(from, to);
    if (!forward) {
        // Starts with rate 0, which reads as no rate, so knownFactor() passes over it until the
        // answer arrives. insertItem() is used because appendItem() would schedule a write.
        forward = std::make_shared<CurrencyItem>(from, to, 0.0);
        insertItem(forward);
        added.append(forward);
    }
    CurrencyItemPtr backward = itemForPair(to, from);
    if (!backward) {
        backward = std::make_shared<CurrencyItem>(to, from, 0.0);
        insertItem(backward);
        added.append(backward);
    }

    // Only the items made by this call are marked. A second call for the same pair finds both in
    // the list, adds none and joins the running fetch, so removing them on failure is left to the
    // first call.
    for (const CurrencyItemPtr &item : std::as_const(added))
        m_addedForQuery.insert(item.get());

    // Both directions are asked for together. The captured pointers keep the items alive even if
    // they are taken off the list meanwhile.
    getRatesForCurrencyItems({ forward, backward },
        [this, forward, added, noRateError, completion = std::move(completion)](const RateQueryResult &result) {
            // What the user took up meanwhile (edited or added in the rate sheet) stays.
            const auto dropIfOnlyQueried = [this](const CurrencyItemPtr &item) {
                // An item the user removed meanwhile has lost its mark as well, so it is not taken
                // out a second time.
                if (m_addedForQuery.contains(item.get()))
                    takeItem(item);
            };
            RateAnswer answer;
            // Success depends on the forward rate alone. If it arrives as 0.8 without a reverse
            // rate, an added reverse item is dropped and knownFactor() answers the way back with 1
            // / 0.8 = 1.25.
            if (result.answered.contains(forward)) {
                // A reverse pair that got no rate is not kept as a rate of 0.
                for (const CurrencyItemPtr &item : added) {
                    if (result.answered.contains(item))
                        keepItem(item);
                    else
                        dropIfOnlyQueried(item);
                }
                // Has to follow the loop, since items still marked would be left out. A write that
                // keepItem() scheduled then finds the stored list equal and does nothing.
                archiveCurrencies();
                answer.rate = forward->rate();
            } else {
                // Applies to the reverse item too, even if it did get a rate. The answer keeps its
                // initial rate of 1.0.
                for (const CurrencyItemPtr &item : added)
                    dropIfOnlyQueried(item);
                answer.error = noRateError(
                    result.error.value_or(ExchangeRateQuery::makeError(ExchangeRateQuery::Failure::NoRate)));
            }
            if (completion)
                completion(answer);
        });
}

void CurrencyController::requestMissingRate(const QString &from, const QString &to)
{
    // A known inverse counts as known, so a pair stored only the other way round is not fetched.
    if (knownFactor(from, to) || reasonNotToAsk(from, to))
        return;
    getRatesForCurrencyCodes({ from, to }, {});
}

double CurrencyController::conversionFactor(const QString &from, const QString &to)
{
    // An amount without a currency is left as it is, and no query is made for it.
    if (from.isEmpty() || to.isEmpty())
        return 1.0;
    if (const std::optional<double> factor = knownFactor(from, to))
        return *factor;
    requestMissingRate(from, to);
    // Callers cannot tell this 1.0 from a real factor of 1; knownFactor() shows the difference.
    return 1.0;
}

bool CurrencyController::hasExchangeRateService() const
{
    // Built without pairs, so only the service address decides whether a URL results. Nothing is
    // sent.
    return bool(ExchangeRateQuery::requestUrl(defaults()->stringForKey(CurrencyKeys::ExchangeRateServiceURL), {}));
}

std::optional<Error> CurrencyController::reasonNotToAsk(const QString &from, const QString &to) const
{
    // The cheap, lasting reasons come first and the passing one last; nullopt means the pair may
    // be asked for.
    if (!CurrencyItem::isQueryableCode(from) || !CurrencyItem::isQueryableCode(to) || from == to)
        return ExchangeRateQuery::makeError(ExchangeRateQuery::Failure::InvalidCode);
    if (!hasExchangeRateService())
        return ExchangeRateQuery::makeError(ExchangeRateQuery::Failure::NoService);
    // Only the failure of this direction counts. A reverse pair that failed a moment ago does not
    // stop the query; it is merely left out of it.
    return recentFailure(ExchangeRateQuery::pairText(from, to));
}
