#pragma once

#include <QString>
#include <QStringList>

// The mark and the tip of a figure that holds amounts counted as they are, for want of an
// exchange rate into the figure's currency.
namespace MissingRateText {
// Shown right of such a figure.
inline constexpr char16_t Mark = u'\u26A0';

// `amount` with the mark after it where `codes` is not empty.
QString markedAmount(const QString &amount, const QStringList &codes);
// Names each pair without a rate, from one of `codes` to `target`, and where a rate is
// entered; empty where `codes` is.
QString toolTip(const QStringList &codes, const QString &target);
} // namespace MissingRateText
