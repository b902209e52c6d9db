#pragma once

#include <QList>
#include <QString>

#include <optional>

class ManagedObjectContext;
class Predicate;
class RateProvider;

// The totals that timelines and clients show, by one rule: the work-times that are not
// soft-deleted, counting ones with their live duration; each amount is converted from its own
// currency into one currency with the known exchange rates, and where one amount has no known
// rate there is no revenue total rather than a sum of amounts in different currencies.
class WorkTimeTotals {
public:
    // The saved work-times that meet `predicate` are summed by the store (pending edits are
    // saved first); the counting ones are read live.
    static WorkTimeTotals compute(ManagedObjectContext *context, const Predicate &predicate);

    double seconds() const { return m_seconds; }
    std::optional<double> revenueInCurrency(const QString &currencyCode, RateProvider &rates) const;
    // The revenue in the default currency (the user default "DefaultCurrency") as a money text
    // in that currency; empty when an amount cannot be converted.
    QString revenueText(RateProvider &rates) const;
    // The duration as a duration text ("wk:day:hr:min").
    QString workingHoursText() const;

private:
    struct Group {
        QString currency; // as the store holds it
        bool fixed = false;
        double base = 0;
        double seconds = 0;
        qint64 count = 0;
    };
    QList<Group> m_groups;
    double m_seconds = 0;
};
