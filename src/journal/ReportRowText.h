#pragma once

#include "services/AttributedTitle.h"

#include <QList>
#include <QString>

class QFontMetrics;

// Fits the second line of a report row into its room: the period's runs, then the filter (the
// timeline and the billing word) after a gap. The filter is the shorter and says what the
// report holds, so the period is shortened first; the filter only where it alone is too long.
namespace ReportRowText {

inline constexpr int FilterGap = 6;

struct Fitted {
    QList<AttributedTitle::Run> runs; // as drawn, each maybe shortened; empty ones left out
    QString filter; // as drawn; empty for none
};

Fitted fit(const QFontMetrics &metrics, const QList<AttributedTitle::Run> &runs, const QString &filter, int room);

} // namespace ReportRowText
