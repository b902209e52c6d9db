/*
 * Holds the values of one grouped row and emits valueChanged() from most setters, only where a
 * compared value differs. Members and second line can be given as functions that run on the first
 * read, which is why const readers write to mutable fields. Each such function is used once and
 * then dropped, and its result is kept as if it had been set directly.
 */
#include "model/TimeRecordGroupItem.h"

#include "services/DateExtended.h"
#include "services/FormatOptions.h"
#include "services/Formatting.h"

#include <QUuid>

#include <utility>

TimeRecordGroupItem::TimeRecordGroupItem(QObject *parent)
    : QObject(parent)
{
}

QList<TimeRecordMO *> TimeRecordGroupItem::timeRecordArray() const
{
    // The loader is taken out of its field before it runs, so a nested call returns the present
    // list and does not load twice.
    if (m_loader)
        m_timeRecordArray = std::exchange(m_loader, nullptr)();
    return m_timeRecordArray;
}

void TimeRecordGroupItem::setTimeRecordLoader(std::function<QList<TimeRecordMO *>()> loader)
{
    // The old members go at once, but no signal is emitted and nothing is read yet.
    m_loader = std::move(loader);
    m_timeRecordArray.clear();
}

void TimeRecordGroupItem::setTimeRecordArray(const QList<TimeRecordMO *> &records)
{
    // A loader left pending would overwrite these records on the next read.
    m_loader = nullptr;
    m_timeRecordArray = records;
    changed(QStringLiteral("timeRecordArray"));
}

void TimeRecordGroupItem::addTimeRecord(TimeRecordMO *record)
{
    if (!record)
        return;
    // Called for its effect: a pending loader must run before the append, or its result would
    // later replace the list and lose this record.
    timeRecordArray();
    m_timeRecordArray.append(record);
    changed(QStringLiteral("timeRecordArray"));
}

TimeRecordMO *TimeRecordGroupItem::lastTimeRecord() const
{
    const QList<TimeRecordMO *> records = timeRecordArray();
    return records.isEmpty() ? nullptr : records.last();
}

void TimeRecordGroupItem::setCDuration(double seconds)
{
    if (m_cDuration == seconds)
        return;
    m_cDuration = seconds;
    changed(QStringLiteral("cDuration"));
    // The shown text is computed from the duration, so its readers must be told as well.
    changed(QStringLiteral("subText3"));
}

void TimeRecordGroupItem::setRevenue(double revenue)
{
    if (m_revenue == revenue)
        return;
    m_revenue = revenue;
    changed(QStringLiteral("revenue"));
}

void TimeRecordGroupItem::setCurrency(const QString &code)
{
    if (m_currency == code)
        return;
    m_currency = code;
    changed(QStringLiteral("currency"));
}

void TimeRecordGroupItem::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    changed(QStringLiteral("title"));
    changed(QStringLiteral("listTitle"));
}

void TimeRecordGroupItem::setSubText1(const QString &text)
{
    if (m_subText1 == text)
        return;
    m_subText1 = text;
    changed(QStringLiteral("subText1"));
}

QString TimeRecordGroupItem::subText2() const
{
    // Runs once like the member loader; the text is kept without a signal, as the reader is just
    // receiving it.
    if (m_subText2Provider)
        m_subText2 = std::exchange(m_subText2Provider, nullptr)();
    return m_subText2;
}

void TimeRecordGroupItem::setSubText2Provider(std::function<QString()> provider)
{
    m_subText2Provider = std::move(provider);
}

void TimeRecordGroupItem::setSubText2(const QString &text)
{
    // Dropped before the comparison: even when the text is equal, a pending provider would
    // otherwise replace it on the next read.
    m_subText2Provider = nullptr;
    if (m_subText2 == text)
        return;
    m_subText2 = text;
    changed(QStringLiteral("subText2"));
}

void TimeRecordGroupItem::setSubText3(const QString &text)
{
    // No signal, since subText3() does not read this field.
    m_subText3 = text;
}

void TimeRecordGroupItem::setAddition(const QString &uri)
{
    if (m_addition == uri)
        return;
    m_addition = uri;
    changed(QStringLiteral("addition"));
}

void TimeRecordGroupItem::setTextString(const QString &text)
{
    if (m_textString == text)
        return;
    m_textString = text;
    changed(QStringLiteral("textString"));
}

QColor TimeRecordGroupItem::subText2Color() const
{
    return DateExtended::disabledControlTextColor();
}

QString TimeRecordGroupItem::subText3() const
{
    if (m_cDuration == 0)
        return QStringLiteral("--");
    return Formatting::stringForDuration(m_cDuration,
        { { FormatOptions::CustomUnits, 0 }, { FormatOptions::Style, 1 },
            { FormatOptions::UnitsFormat, QStringLiteral("wk:day:hr:min:sec") } });
}

QString TimeRecordGroupItem::internalUUID() const
{
    // Filled on demand, so a row whose identity is never asked for makes no UUID.
    if (m_internalUUID.isEmpty())
        m_internalUUID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return m_internalUUID;
}

void TimeRecordGroupItem::setIsShowingDetails(bool showing)
{
    if (m_isShowingDetails == showing)
        return;
    m_isShowingDetails = showing;
    changed(QStringLiteral("isShowingDetails"));
}

void TimeRecordGroupItem::changed(const QString &key)
{
    Q_EMIT valueChanged(key);
}
