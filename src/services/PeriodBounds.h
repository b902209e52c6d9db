#pragma once

#include <QDateTime>

// A half-open period: it holds its start and not its end, which is the next period's start.
struct PeriodBounds
{
    QDateTime start;
    QDateTime end;

    bool contains(const QDateTime &date) const { return date >= start && date < end; }
    friend bool operator==(const PeriodBounds &, const PeriodBounds &) = default;
};
