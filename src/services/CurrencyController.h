#pragma once

#include "platform/Result.h"
#include "services/CurrencyItem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class HttpAccess;
class HttpReply;
class UserDefaults;

// Keeps the list of known exchange rates (stored in the user default "Currencies") and fetches
// missing ones from the exchange-rate query service. Queries never block: they answer through
// completion handlers on the main thread, later than the call that started them. While a pair
// is being asked for, further requests for it join that query; after a pair failed it is not
// asked for again for a short while.
class CurrencyController : public QObject {
    Q_OBJECT

public:
    struct RateQueryResult {
        QList<CurrencyItemPtr> answered; // were given a usable rate
        QList<CurrencyItemPtr> missing; // kept their rate
        std::optional<Error> error; // why some are missing
        bool isSuccess() const { return missing.isEmpty(); }
    };
    using RateQueryCompletion = std::function<void(const RateQueryResult &result)>;

    // The outcome of a rate asked for by its two codes: 1.0 with an error when none was found.
    struct RateAnswer {
        double rate = 1.0;
        std::optional<Error> error;
    };
    using RateAnswerCompletion = std::function<void(const RateAnswer &answer)>;

    enum class RecentFailures { Respect, Ignore };

    static constexpr double FailureCacheSeconds = 60.0;

    // `defaults` nullptr: the standard user defaults of the moment.
    explicit CurrencyController(UserDefaults *defaults = nullptr, QObject *parent = nullptr);
    // Archives the list; running queries are dropped without calling their handlers.
    ~CurrencyController() override;

    static CurrencyController *sharedCurrencyController();
    // Installs the shared controller; nullptr drops it, so the next use makes a fresh one.
    static void setSharedCurrencyController(std::unique_ptr<CurrencyController> controller);

    // Loaded from "Currencies" on first use; one item US dollars to euros when nothing is stored.
    const QList<CurrencyItemPtr> &currencyArray();
    // The user's changes of the list (the rate sheet's), each archived in the next turn of the
    // main loop, so that they are on disk with the other settings and survive a crash.
    void appendItem(const CurrencyItemPtr &item);
    void removeItem(const CurrencyItemPtr &item);
    // Tells observers that an item's codes or rate were edited in place. An edit is the user's:
    // the item is kept from then on, also when it was added for a query that then fails.
    void noteItemChanged(const CurrencyItemPtr &item);
    // The user wants the item in the list (added it in the rate sheet): it is kept, with or
    // without a rate, also when it was added for a query that then fails.
    void keepItem(const CurrencyItemPtr &item);
    // The first item of that pair, or nullptr.
    CurrencyItemPtr itemForPair(const QString &from, const QString &to);

    // Writes a non-empty list to "Currencies"; an empty list is never written, and a list that
    // equals the stored one leaves the user defaults untouched. Pairs added only for a query
    // that has not answered yet are left out; every other item is written, with or without a rate.
    void archiveCurrencies();

    // {source code: rate} of the items into `code` that have a usable rate; the later item of
    // a source wins.
    QHash<QString, double> ratesForDestinartionCurrency(const QString &code);
    // The known factor from one currency to another (1 for the same currency), if any: the
    // pair's rate, else the inverse of the rate of the pair the other way round.
    std::optional<double> knownFactor(const QString &from, const QString &to);

    // Fetches the rates of `items` and sets each answered item's rate. `completion` runs exactly
    // once, never inside this call. Only pairs of two three-letter upper-case codes are asked
    // for; an answer's rate that is missing, not above zero or not finite counts as no rate.
    void getRatesForCurrencyItems(const QList<CurrencyItemPtr> &items, RateQueryCompletion completion,
        RecentFailures recentFailures = RecentFailures::Respect);
    // Fetches the rate from codes[0] to codes[1], adding both directed items to the list where
    // they are missing. On success the list is archived; on failure (no usable rate from
    // codes[0] to codes[1]) both items added here are removed again and the answer is 1.0
    // with the error. Equal codes answer 1.0; codes that cannot be asked for, a missing
    // service or a recent failure of the pair answer 1.0 with the error without touching the list.
    void getRatesForCurrencyCodes(const QStringList &codes, RateAnswerCompletion completion);
    // Starts a fetch of a rate that is not known, for callers that convert with known rates now
    // and recompute on ratesChanged(). Does nothing while that pair is asked for already or
    // failed a moment ago, so a computation over many amounts asks once per pair.
    void requestMissingRate(const QString &from, const QString &to);
    // The factor to convert an amount with now: the known one, else 1.0 while the rate is
    // requested (requestMissingRate()); 1.0 when either code is empty. Never 0.
    double conversionFactor(const QString &from, const QString &to);
    // Whether "ExchangeRateServiceURL" holds a usable address; without one no query is made.
    bool hasExchangeRateService() const;

    int runningQueryCount() const { return int(m_fetches.size()); }

Q_SIGNALS:
    void currencyArrayAboutToChange();
    void currencyArrayChanged();
    // Rates of items changed, by a query or an edit.
    void ratesChanged();

private:
    struct Fetch {
        HttpReply *reply = nullptr;
        QStringList pairTexts;
        QByteArray body;
        std::optional<Error> abortReason;
        QSet<quint64> requests;
    };
    struct Request {
        QList<CurrencyItemPtr> items;
        QSet<quint64> waitingFor;
        QHash<QString, Error> pairErrors;
        RateQueryCompletion completion;
    };

    UserDefaults *defaults() const;
    // The usable rate of the pair from `from` to `to` itself, if the list has one.
    std::optional<double> knownRate(const QString &from, const QString &to);
    void loadIfNeeded();
    // The list changed by the controller alone (a conversion's query): archived with its answer.
    void insertItem(const CurrencyItemPtr &item);
    bool takeItem(const CurrencyItemPtr &item);
    void scheduleArchive();
    void setRecentFailure(const QString &pairText, const Error &error);
    std::optional<Error> recentFailure(const QString &pairText) const;
    std::optional<Error> reasonNotToAsk(const QString &from, const QString &to) const;
    quint64 startFetch(const QStringList &pairTexts, Error *startError);
    void handleReadyRead(quint64 fetchId);
    void handleFetchFinished(quint64 fetchId);
    void abortFetch(quint64 fetchId, const Error &reason);
    void finishRequest(quint64 requestId);

    UserDefaults *m_defaults = nullptr;
    HttpAccess *m_network = nullptr;
    QList<CurrencyItemPtr> m_currencyArray;
    bool m_loaded = false;
    std::map<quint64, Fetch> m_fetches;
    QHash<QString, quint64> m_fetchForPair;
    std::map<quint64, Request> m_requests;
    QHash<QString, std::pair<qint64, Error>> m_recentFailures; // until, in monotonic ms
    // Added by getRatesForCurrencyCodes() for its query and not kept by the user: removed again
    // when the query finds no rate, never archived while it runs.
    QSet<const CurrencyItem *> m_addedForQuery;
    quint64 m_nextId = 0;
};
