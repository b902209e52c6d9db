/*
 * Holds the texts and the report shown by the journal's first row, and signals when the report or
 * the total's text changes. A total in seconds passes through formatting into the third sub text.
 */
#include "journal/JournalHeaderItem.h"

#include "model/ReportMO.h"
#include "services/FormatOptions.h"
#include "services/Formatting.h"

JournalHeaderItem::JournalHeaderItem(QObject *parent)
    : QObject(parent)
{
}

void JournalHeaderItem::setReport(ReportMO *report)
{
    if (m_report == report)
        return;
    m_report = report;
    // Set before the signal, so receivers already see the flag; it stays set until setNewReport()
    // clears it.
    m_newReport = true;
    Q_EMIT reportChanged();
}

QString JournalHeaderItem::totalText(double seconds)
{
    return Formatting::stringForDuration(seconds,
        { { FormatOptions::CustomUnits, 0 }, { FormatOptions::Style, 1 },
            { FormatOptions::UnitsFormat, QStringLiteral("wk:day:hr:min:sec") } });
}

void JournalHeaderItem::setTotalDuration(double seconds)
{
    setSubText3(totalText(seconds));
}

void JournalHeaderItem::setSubText3(const QString &text)
{
    // Totals that format to the same text send no signal.
    if (m_subText3 == text)
        return;
    m_subText3 = text;
    Q_EMIT subText3Changed();
}

QColor JournalHeaderItem::subText2Color() const
{
    return QColor::fromRgbF(0.25f, 0.25f, 0.25f, 1.0f);
}
