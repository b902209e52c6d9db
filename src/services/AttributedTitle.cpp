/*
 * Builds a title as an ordered list of coloured text runs, which text() joins again without
 * separators.
 */
#include "services/AttributedTitle.h"

AttributedTitle::AttributedTitle(const QString &primary, const QString &secondary)
{
    append(primary, ColorRole::Primary);
    append(secondary, ColorRole::Secondary);
}

void AttributedTitle::append(const QString &text, ColorRole role)
{
    // Empty text adds no run, so a title without a secondary part has just one.
    if (!text.isEmpty())
        m_runs.append(Run{text, role});
}

QString AttributedTitle::text() const
{
    QString joined;
    for (const Run &run : m_runs)
        joined += run.text;
    return joined;
}

QColor AttributedTitle::colorForRole(ColorRole role)
{
    return role == ColorRole::Primary ? QColor(Qt::white) : QColor::fromRgbF(2.0f / 3, 2.0f / 3, 2.0f / 3);
}
