// The texts and the small image that the report list and the journal header show, and the
// report's derived keys.
#include "model/ReportMO.h"

#include "model/ReportCalendar.h"
#include "model/TimelineMO.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/EntityDescription.h"
#include "services/AttributedTitle.h"
#include "services/DateExtended.h"
#include "services/DateSelectorEntry.h"
#include "services/FormatOptions.h"
#include "services/Formatting.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace ReportKeys {
// computedValue compares its key with these names, and describeDerivedKeys and setTotals announce
// changes under them. A name that computedValue does not test for goes on to ModelObject.
const QString dateFrom = QStringLiteral("dateFrom");
const QString dateTo = QStringLiteral("dateTo");
const QString displayTitle = QStringLiteral("displayTitle");
const QString attributedDisplayTitle = QStringLiteral("attributedDisplayTitle");
const QString displayTitleSub = QStringLiteral("displayTitleSub");
const QString dateFromDateString = QStringLiteral("dateFromDateString");
const QString dateToDateString = QStringLiteral("dateToDateString");
const QString totalDurationString = QStringLiteral("totalDurationString");
const QString totalRevenueString = QStringLiteral("totalRevenueString");
const QString settingsImage = QStringLiteral("settingsImage");
const QString subText1 = QStringLiteral("subText1");
const QString recordCount = QStringLiteral("recordCount");
const QString totalDuration = QStringLiteral("totalDuration");
const QString totalRevenue = QStringLiteral("totalRevenue");
const QString currency = QStringLiteral("currency");
} // namespace ReportKeys

namespace {
// Empty for a mode outside 1 to 4, so a caller that needs a text for such a range must use
// rangeText.
QString plainPeriodTitle(int mode, const QDateTime &start)
{
    switch (mode) {
    case 1:
        return DateExtended::stringForDayCalendar(start);
    case 2:
        return DateExtended::stringForWeekCalendar(start);
    case 3:
        return DateExtended::stringForMonthCalendar(start);
    case 4:
        return DateExtended::stringForYearCalendar(start);
    default:
        return {};
    }
}

// Same choice by mode as plainPeriodTitle, and likewise an empty title for other modes; a new mode
// has to be added to both.
AttributedTitle attributedPeriodTitle(int mode, const QDateTime &start)
{
    switch (mode) {
    case 1:
        return DateExtended::stringForDayDayCalendar(start);
    case 2:
        return DateExtended::stringForWeekWeekCalendar(start);
    case 3:
        return DateExtended::stringForMonthMonthCalendar(start);
    case 4:
        return DateExtended::stringForYearYearCalendar(start);
    default:
        return {};
    }
}

// True when the range is exactly one period of the mode, however it is stored.
bool isSinglePeriod(int mode, const QDateTime &from, const QDateTime &to)
{
    if (mode < 1 || mode > 4 || !from.isValid() || !to.isValid())
        return false;
    ReportCalendar calendar;
    // Both ends must lie on period boundaries, the end being the start of the next period. In mode
    // 3, 1 March to 1 April passes, while 1 March to 1 May and 2 March to 1 April do not.
    return calendar.periodStart(mode, from) == from && calendar.periodStart(mode, from, 1) == to;
}

// The period text of a range of several periods, written up to its last moment: the end
// itself belongs to the next period.
QString rangeText(const QDateTime &from, const QDateTime &to)
{
    // With midnight on 1 March and midnight on 4 March, taking off one second gives 23:59:59 on 3
    // March, so the text ends with the last day that belongs to the range.
    return Formatting::stringForDate(
        from, to.addSecs(-1), Formatting::DateShown::WhenNeeded, Formatting::TimeShown::No);
}
} // namespace

// Derived values are not stored, so each entry names the keys whose change makes the derived one
// out of date. When a getter starts to read another key, its entry here has to follow.
void ReportMO::describeDerivedKeys(EntityDescription &entity)
{
    entity.setKeyPathsForValuesAffecting(ReportKeys::settingsImage, { ModelKeys::billingMode, ModelKeys::timeline });
    entity.setKeyPathsForValuesAffecting(
        ReportKeys::dateFromDateString, { ModelKeys::dateMode, ModelKeys::dateOffset, ModelKeys::dateFromStored });
    entity.setKeyPathsForValuesAffecting(
        ReportKeys::dateToDateString, { ModelKeys::dateMode, ModelKeys::dateOffset, ModelKeys::dateToStored });
    entity.setKeyPathsForValuesAffecting(ReportKeys::attributedDisplayTitle,
        { ModelKeys::dateMode, ModelKeys::dateOffset, ModelKeys::dateFromStored, ModelKeys::dateToStored });
    entity.setKeyPathsForValuesAffecting(ReportKeys::displayTitleSub, { ModelKeys::timeline, ModelKeys::billingMode });
    // The totals are not stored keys either: setTotals announces them, and this entry and the next
    // carry that on to the formatted strings.
    entity.setKeyPathsForValuesAffecting(ReportKeys::totalDurationString, { ReportKeys::totalDuration });
    entity.setKeyPathsForValuesAffecting(ReportKeys::totalRevenueString, { ReportKeys::totalRevenue });
}

QString ReportMO::displayTitle() const
{
    const int mode = dateMode();
    const QDateTime from = dateFrom();
    // Without a stored end, dateTo would measure the length up to now, so the range could grow as
    // time passes. The title names the single period at the start instead.
    if (!dateToStored().isValid())
        return plainPeriodTitle(mode, from);
    const QDateTime to = dateTo();
    if (isSinglePeriod(mode, from, to))
        return plainPeriodTitle(mode, from);
    return rangeText(from, to);
}

AttributedTitle ReportMO::attributedDisplayTitle() const
{
    const int mode = dateMode();
    const QDateTime storedFrom = dateFromStored();
    const QDateTime storedTo = dateToStored();
    const QDateTime from = dateFrom();
    // One period is stored as two equal dates, as createReportType does, or as no dates at all.
    // This settles the usual case without working out the end.
    const bool oneStoredPeriod = storedFrom.isValid() ? storedTo == storedFrom : !storedTo.isValid();
    if (oneStoredPeriod)
        return attributedPeriodTitle(mode, from);
    const QDateTime to = dateTo();
    // Stored dates can differ and still fall in one period: a fixed range in month mode with 1
    // March and 20 March runs from 1 March to 1 April and gets the month's title.
    if (isSinglePeriod(mode, from, to))
        return attributedPeriodTitle(mode, from);
    return AttributedTitle(rangeText(from, to));
}

// Each part appears only if its filter is set: a report with no timeline and the billed mode gives
// just "Billed", and one with neither filter gives an empty text. Other billing modes add nothing.
QString ReportMO::displayTitleSub() const
{
    QStringList parts;
    if (const TimelineMO *line = timeline())
        parts.append(QCoreApplication::translate("ReportMO", "%1 ").arg(line->title()));
    if (billingMode() == int(ReportBillingMode::Billed))
        parts.append(QCoreApplication::translate("ReportMO", "Billed"));
    else if (billingMode() == int(ReportBillingMode::Billable))
        parts.append(QCoreApplication::translate("ReportMO", "Billable"));
    return parts.join(QStringLiteral(" - "));
}

QString ReportMO::dateFromDateString() const
{
    ReportCalendar calendar;
    return calendar.formatTemplate(QStringLiteral("yyyyMMdd"), dateFrom());
}

// Formats dateTo as it stands, without the second that rangeText takes off. In a period mode that
// is the start of the following period, so a day range of 5 March gives 6 March.
QString ReportMO::dateToDateString() const
{
    ReportCalendar calendar;
    return calendar.formatTemplate(QStringLiteral("yyyyMMdd"), dateTo());
}

QString ReportMO::totalDurationString() const
{
    return Formatting::stringForDuration(m_totalDuration,
        { { FormatOptions::CustomUnits, 0 }, { FormatOptions::Style, 1 },
            { FormatOptions::UnitsFormat, u"wk:day:hr:min:sec"_qs } });
}

QString ReportMO::totalRevenueString() const
{
    // The currency is read from the user defaults at each call, so the text follows that setting
    // and not m_currency.
    const QString code = UserDefaults::standardUserDefaults()->stringForKey(ModelDefaultsKeys::DefaultCurrency);
    return Formatting::stringForRevenue(m_totalRevenue,
        { { FormatOptions::CurrenctSymbol, code }, { FormatOptions::Decimals, 2 },
            { FormatOptions::ThousandsSeperator, true } });
}

// Draws in logical units on an area of 60 by 8: a dot for the billing mode, then a bar in the
// timeline's colour. A ratio of 2 gives 120 by 16 pixels; zero or a negative ratio counts as 1.
// With neither filter the image is fully transparent.
QImage ReportMO::settingsImage(qreal devicePixelRatio) const
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    QImage image(QSize(qRound(60 * ratio), qRound(8 * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised memory, so it must be cleared before anything is painted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    bool dot = false;
    if (billingMode() == int(ReportBillingMode::Billed) || billingMode() == int(ReportBillingMode::Billable)) {
        painter.setBrush(billingMode() == int(ReportBillingMode::Billed) ? QColor(204, 204, 204) : QColor(76, 187, 23));
        painter.drawEllipse(QRectF(0, 2, 6, 6));
        dot = true;
    }
    if (const TimelineMO *line = timeline()) {
        const QColor color = line->displayColor();
        if (color.isValid()) {
            painter.setBrush(color);
            // After a dot, which takes up 0 to 6, the bar runs from 12 to 36; without one it moves
            // to the left edge. A timeline without a valid colour gets no bar.
            painter.drawRoundedRect(QRectF(dot ? 12 : 0, 3, 24, 4), 2, 2);
        }
    }
    return image;
}

QString ReportMO::subText1() const
{
    return QCoreApplication::translate("ReportMO", "Recent");
}

// A fixed moment at the start of the year 4001 in UTC, independent of the clock; it serves as a
// far upper bound, not as the day after today.
QDateTime ReportMO::tomorrow()
{
    return QDateTime(QDate(4001, 1, 1), QTime(0, 0), Qt::UTC);
}

QDateTime ReportMO::longAgo()
{
    return DateSelectorEntry::distantPast();
}

// Gives access by name to the values that are worked out or kept in memory. The qualified calls
// run this class's own getters, even if a subclass were to override them.
std::optional<QVariant> ReportMO::computedValue(const QString &key) const
{
    if (key == ReportKeys::dateFrom)
        return ReportMO::dateFrom();
    if (key == ReportKeys::dateTo)
        return ReportMO::dateTo();
    if (key == ReportKeys::displayTitle)
        return ReportMO::displayTitle();
    // Only the plain text is passed on; the attributes are available from the getter itself.
    if (key == ReportKeys::attributedDisplayTitle)
        return ReportMO::attributedDisplayTitle().text();
    if (key == ReportKeys::displayTitleSub)
        return ReportMO::displayTitleSub();
    if (key == ReportKeys::dateFromDateString)
        return ReportMO::dateFromDateString();
    if (key == ReportKeys::dateToDateString)
        return ReportMO::dateToDateString();
    if (key == ReportKeys::totalDurationString)
        return ReportMO::totalDurationString();
    if (key == ReportKeys::totalRevenueString)
        return ReportMO::totalRevenueString();
    if (key == ReportKeys::settingsImage)
        return ReportMO::settingsImage();
    if (key == ReportKeys::subText1)
        return ReportMO::subText1();
    if (key == ReportKeys::recordCount)
        return m_recordCount;
    if (key == ReportKeys::totalDuration)
        return m_totalDuration;
    if (key == ReportKeys::totalRevenue)
        return m_totalRevenue;
    if (key == ReportKeys::currency)
        return m_currency;
    return ModelObject::computedValue(key);
}

// Changes are found before the members are overwritten, and all three are assigned before the
// first notification, so an observer that reads another total meanwhile sees the new set and not a
// mixture. Unchanged values are not announced.
void ReportMO::setTotals(int recordCount, float duration, float revenue)
{
    const bool durationChanged = duration != m_totalDuration;
    const bool revenueChanged = revenue != m_totalRevenue;
    const bool countChanged = recordCount != m_recordCount;
    m_recordCount = recordCount;
    m_totalDuration = duration;
    m_totalRevenue = revenue;
    if (countChanged)
        notifyValueChanged(ReportKeys::recordCount);
    if (durationChanged)
        notifyValueChanged(ReportKeys::totalDuration);
    if (revenueChanged)
        notifyValueChanged(ReportKeys::totalRevenue);
}
