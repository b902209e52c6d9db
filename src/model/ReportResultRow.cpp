/*
 * Answers for a report row in one of two modes. A row made from a work-time asks that work-time at
 * each call, so it follows later edits, while a group returns the values stored in it. A group is
 * filled either with appendTimeRecord(), which adds to the totals member by member, or with
 * setSums() and setMemberLoader(), which give the totals first and leave the members unread until
 * timeRecordArray() is called.
 */
#include "model/ReportResultRow.h"

#include "model/TimeRecordMO.h"

#include <algorithm>

ReportResultRow::ReportResultRow(TimeRecordMO *record)
    : m_kind(Kind::TimeRecord)
    , m_records { record }
{
}

ReportResultRow::ReportResultRow(
    const QString &subText1, const QString &title, const QString &addition, const QString &currency)
    : m_kind(Kind::Group)
    , m_subText1(subText1)
    , m_title(title)
    , m_addition(addition)
    , m_currency(currency)
{
}

QString ReportResultRow::subText1() const
{
    if (const TimeRecordMO *record = timeRecord())
        return record->subText1();
    return m_subText1;
}

QString ReportResultRow::title() const
{
    if (const TimeRecordMO *record = timeRecord())
        return record->title();
    return m_title;
}

double ReportResultRow::cDuration() const
{
    if (const TimeRecordMO *record = timeRecord())
        return record->cDuration();
    return m_duration;
}

double ReportResultRow::revenue() const
{
    if (const TimeRecordMO *record = timeRecord())
        return record->revenue();
    return m_revenue;
}

QString ReportResultRow::currency() const
{
    if (const TimeRecordMO *record = timeRecord())
        return record->currency();
    return m_currency;
}

const QList<TimeRecordMO *> &ReportResultRow::timeRecordArray() const
{
    // Once a loader is set, m_records is no longer consulted.
    if (!m_members)
        return m_records;
    if (!m_members->loaded) {
        // Set before the loader runs: a loader that comes back to this row gets the still empty
        // list instead of starting itself again.
        m_members->loaded = true;
        if (m_members->loader)
            m_members->records = m_members->loader();
    }
    return m_members->records;
}

void ReportResultRow::appendTimeRecord(TimeRecordMO *record, double seconds, double convertedRevenue)
{
    Q_ASSERT(m_kind == Kind::Group);
    m_records.append(record);
    m_duration += seconds;
    m_revenue += convertedRevenue;
    ++m_count;
}

void ReportResultRow::setSums(qint64 count, double seconds, double convertedRevenue)
{
    Q_ASSERT(m_kind == Kind::Group);
    m_count = count;
    m_duration = seconds;
    m_revenue = convertedRevenue;
}

void ReportResultRow::setUnconvertedCurrencies(const QStringList &codes)
{
    // Goes through the adder code by code, so the input may be unsorted and hold duplicates or
    // empty texts.
    m_unconverted.clear();
    for (const QString &code : codes)
        addUnconvertedCurrency(m_unconverted, code);
}

void ReportResultRow::addUnconvertedCurrency(QStringList &codes, const QString &code)
{
    if (code.isEmpty())
        return;
    // With EUR and USD present, GBP finds USD and goes in before it; a second USD finds its equal
    // and is dropped.
    const auto at = std::lower_bound(codes.begin(), codes.end(), code);
    if (at == codes.end() || *at != code)
        codes.insert(at, code);
}

void ReportResultRow::setMemberLoader(std::function<QList<TimeRecordMO *>()> loader)
{
    Q_ASSERT(m_kind == Kind::Group);
    // A new block each time: copies taken earlier keep the old loader and its members.
    m_members = std::make_shared<Members>();
    m_members->loader = std::move(loader);
}
