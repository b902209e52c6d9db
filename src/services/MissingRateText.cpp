/*
 * Builds the two texts for a figure with missing rates: the amount with its mark, and the tip that
 * explains it. An empty code list leaves the amount bare and the tip empty, so both agree on when
 * there is something to report.
 */
#include "services/MissingRateText.h"

#include <QCoreApplication>

namespace MissingRateText {

QString markedAmount(const QString &amount, const QStringList &codes)
{
    if (codes.isEmpty())
        return amount;
    return amount + u' ' + QChar(Mark);
}

QString toolTip(const QStringList &codes, const QString &target)
{
    if (codes.isEmpty())
        return {};
    QStringList pairs;
    // USD and CHF against EUR give "USD to EUR, CHF to EUR" once joined.
    for (const QString &code : codes)
        pairs.append(QCoreApplication::translate("MissingRateText", "%1 to %2").arg(code, target));
    // Two lines: a tip does not wrap its plain text.
    return QCoreApplication::translate(
               "MissingRateText", "No exchange rate is known from %1: these amounts count as they are, unconverted.")
               .arg(pairs.join(QStringLiteral(", ")))
        + u'\n'
        + QCoreApplication::translate("MissingRateText", "Enter the rate under Preferences, Defaults, Exchange Rates…");
}

} // namespace MissingRateText
