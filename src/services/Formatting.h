#pragma once

#include "services/FormatOptions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

// The texts of durations, dates, periods and amounts of money. Each call reads the options, the
// settings and the current locale afresh; what ICU makes for a locale is kept for it.
class Formatting
{
    Q_DECLARE_TR_FUNCTIONS(Formatting)

public:
    enum class DateShown { WhenNeeded, Always };
    enum class TimeShown { No, Yes };

    // `seconds` may be negative; all parts are written from its absolute value in double
    // precision, so long durations and sums keep their last second.
    static QString stringForDuration(double seconds, const QVariantMap &dict = {});
    // Date part in the user's locale, time part in a fixed locale; both in the user's zone.
    static QString stringForDate(const QDateTime &date, const QVariantMap &dict = {});
    // The period from `start` to `end`; an invalid `end` stands for a work-time still counting.
    static QString stringForDate(const QDateTime &start, const QDateTime &end, DateShown alwaysDate,
                                 TimeShown time);
    static QString stringForRevenue(double amount, const QVariantMap &dict = {});

    // The identifier that writes amounts in `currencyCode` with the user's own separators.
    static QString localeIdentifierForCurrency(const QString &currencyCode);
};
