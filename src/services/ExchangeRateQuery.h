#pragma once

#include "platform/Result.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The wire format of the exchange-rate query service: the request address for a set of
// currency pairs, and the judging and parsing of its XML answer. No IO happens here.
class ExchangeRateQuery {
public:
    enum class Failure {
        NoService = 1,
        InvalidCode,
        Network,
        HttpStatus,
        RateLimited,
        EmptyAnswer,
        NotText,
        BadAnswer,
        TooLarge,
        TimedOut,
        NoRate,
    };

    struct ParsedRate {
        QString id;
        QString from;
        QString to;
        double rate = 0.0; // NaN when the text was no number
    };

    static constexpr qint64 MaximumAnswerBytes = 1024 * 1024;
    static constexpr double TimeoutSeconds = 20.0;
    static inline const QByteArray UserAgent = QByteArrayLiteral("Vorlo");

    // The key of one pair in a query and its answer: the two codes in double quotes.
    static QString pairText(const QString &from, const QString &to);
    static QString statementForPairTexts(const QStringList &pairTexts);
    // `endpoint` is the service's base address (http or https); the table store's host is
    // the endpoint's own when `tableStoreHost` is empty. Every query value is fully
    // percent-encoded.
    static Result<QUrl> requestUrl(
        const QString &endpoint, const QStringList &pairTexts, const QString &tableStoreHost = {});

    // Judges a finished reply: `httpStatus` is absent when no response came (network error).
    static Result<QList<ParsedRate>> judgeAnswer(
        std::optional<int> httpStatus, const QByteArray &body, const QString &networkError = {});
    static Result<QList<ParsedRate>> parseAnswer(const QByteArray &body);

    static Error makeError(Failure failure, const QString &reason = {});
};
