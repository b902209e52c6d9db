#pragma once

#include "model/ModelObject.h"

#include <QStringList>

struct SumSummaryDescription;
class TimelineMO;

// A saved selection of work-times (period, timeline, billing filter, grouping). Stored
// accessors only; ranges, titles and computation belong to the report code.
class ReportMO : public ModelObject {
    Q_OBJECT

public:
    static inline const QString EntityName = QStringLiteral("Report");
    static inline const QString InitialReportBuid = QStringLiteral("0740E6B8-86A3-4613-BF38-ABCDA5594C82");

    static QStringList iCloudAttributeNames();

    ReportMO();

    QString title() const { return stringValue(ModelKeys::title); }
    void setTitle(const QString &title);
    int dateMode() const { return intValue(ModelKeys::dateMode); }
    void setDateMode(int mode);
    // Days; may hold a fraction.
    double dateOffset() const { return doubleValue(ModelKeys::dateOffset); }
    void setDateOffset(double days);
    QDateTime dateFromStored() const { return dateValue(ModelKeys::dateFromStored); }
    void setDateFromStored(const QDateTime &date);
    QDateTime dateToStored() const { return dateValue(ModelKeys::dateToStored); }
    void setDateToStored(const QDateTime &date);
    bool absoluteDate() const { return boolValue(ModelKeys::absoluteDate); }
    void setAbsoluteDate(bool absolute);
    int groupBy() const { return intValue(ModelKeys::groupBy); }
    void setGroupBy(int period);
    bool combineTimelines() const { return boolValue(ModelKeys::combineTimelines); }
    void setCombineTimelines(bool combine);
    bool combineAdditions() const { return boolValue(ModelKeys::combineAdditions); }
    void setCombineAdditions(bool combine);
    int displayPosition() const { return intValue(ModelKeys::displayPosition); }
    void setDisplayPosition(int position);
    int billingMode() const { return intValue(ModelKeys::billingMode); }
    void setBillingMode(int mode);
    TimelineMO *timeline() const;
    void setTimeline(TimelineMO *timeline);

    // Ranges, titles, the current report and computation.
    // (The types named with `class` here are declared in model/ReportResultRow.h,
    // services/AttributedTitle.h, services/DateSelectorEntry.h and the object store; include
    // those to use them.)
    static inline const QString DefaultReportKey = QStringLiteral("DefaultReport");

    // The kind of a range (`dateMode`) and of the grouping (`groupBy`); 0 counts as a day
    // wherever a range is computed.
    enum class ReportPeriod { None = 0, Day = 1, Week = 2, Month = 3, Year = 4 };
    Q_ENUM(ReportPeriod)
    enum class ReportBillingMode { All = 0, Billed = 1, Billable = 2 };
    Q_ENUM(ReportBillingMode)
    enum class InitialIdentity { Fixed, New };

    // Declares which derived keys change along with which stored ones.
    static void describeDerivedKeys(class EntityDescription &entity);
    // The sums by month that the store keeps for grouped reports (month and year periods).
    static SumSummaryDescription monthSums();

    // `type` 1-4: a "Today", "Week", "Month" or "Year" report of the current period; any other
    // type: a report with nothing set. Handed to the record sync. Null without a context.
    static ReportMO *createReportType(int type, ManagedObjectContext *context = nullptr);
    // A "Today" report at the end of the list, with the identity every device's first report
    // shares when asked for. Handed to the record sync.
    static ReportMO *createInitialReport(InitialIdentity identity, ManagedObjectContext *context = nullptr);
    // The live reports by display position, each computed once for its totals. An empty store
    // gets its initial report; a failed fetch is presented (once until a fetch succeeds) and
    // answers an empty list, creating nothing.
    static QList<ReportMO *> allReportsInContext(ManagedObjectContext *context = nullptr);
    static void allReportsInContext(
        ManagedObjectContext *context, const std::function<void(const QList<ReportMO *> &reports)> &completionHandler);
    // The first report of the main context, or null.
    static ReportMO *dayReport();
    // The report "DefaultReport" names when it is a live report of this store, else the first
    // report (which becomes current). Null only when no report can be had.
    static ReportMO *currentReport();
    static void setCurrentReport(ReportMO *report);

    // A fresh "Today" report in this report's context; nothing is copied, nothing synced.
    ReportMO *cloneReport() const;

    // The range: `dateFrom` inclusive, `dateTo` exclusive, both in UTC.
    QDateTime dateFrom() const;
    void setDateFrom(const QDateTime &date);
    QDateTime dateTo() const;
    void setDateTo(const QDateTime &date);
    // Sets the range from a picked date and a span in seconds (the span counts in calendar
    // days, so a daylight-saving change cannot shorten it). Posts "ModelChangedNotification".
    void updateFromToForDate(const QDateTime &date, double interval);
    // The picking step of a mode in seconds (0 above years).
    static double stepForMode(int mode);

    // The date-strip list of the mode; empty for modes outside 1-4.
    QList<class DateSelectorEntry> dateSelectorArray() const;
    // The strip entries the range covers, ascending.
    QList<int> dateSelectorIndex();
    // Stores the selection; a changed one is applied to the range one turn of the loop later.
    void setDateSelectorIndex(const QList<int> &indexes);
    void resetDateSelectorIndex();

    // Texts and image of the report list and the journal header.
    QString displayTitle() const;
    // Empty (no runs) for modes outside 1-4.
    class AttributedTitle attributedDisplayTitle() const;
    QString displayTitleSub() const;
    QString dateFromDateString() const;
    QString dateToDateString() const;
    QString totalDurationString() const;
    QString totalRevenueString() const;
    // 60 x 8 pixels times `devicePixelRatio`: a billing dot and the timeline's colour bar.
    class QImage settingsImage(qreal devicePixelRatio = 1.0) const;
    QString subText1() const;
    // Bounds for date pickers.
    static QDateTime tomorrow();
    static QDateTime longAgo();

    // Totals of the last computation (not stored): work-times counted, seconds, revenue in
    // `currency`.
    int recordCount() const { return m_recordCount; }
    float totalDuration() const { return m_totalDuration; }
    float totalRevenue() const { return m_totalRevenue; }
    QString currency() const { return m_currency; }
    // The currencies whose amounts the totals hold as they are, for want of an exchange rate
    // into `currency`, in the order of their codes.
    const QStringList &unconvertedCurrencies() const { return m_unconvertedCurrencies; }

    // Computes the rows (work-times, or groups when `groupBy` is 1-4) and the totals. `context`
    // null: the report's own. `fetchLimit` 0: no limit. Reads only; nothing is written to any
    // record. Amounts whose exchange rate is not known yet count at 1.0 while the rate is asked
    // for (CurrencyController::ratesChanged tells when to compute again).
    QList<class ReportResultRow> reportResultArrayInContext(
        ManagedObjectContext *context = nullptr, int offset = 0, int fetchLimit = 0);
    void reportResultArrayInContext(ManagedObjectContext *context, int offset, int fetchLimit,
        const std::function<void(const QList<class ReportResultRow> &rows)> &completionHandler);

protected:
    std::optional<QVariant> computedValue(const QString &key) const override;

    // Sets the totals alone, from the store's sums over the report's work-times (pending edits
    // are saved first); the rows are not made. Answers false when the sums cannot be had.
    bool updateTotalsInContext(ManagedObjectContext *context = nullptr);

    // Grouped reports are summed by the store per period; above this many periods the rows are
    // made from the work-times instead.
    static constexpr int MaximumReportBuckets = 4000;

private:
    void setTotals(int recordCount, float duration, float revenue);
    void setUnconvertedCurrencies(const QStringList &codes) { m_unconvertedCurrencies = codes; }
    QList<class Predicate> reportConditions() const;
    // The rows of a grouped report from the store's sums, reading no work-time; nothing when
    // the sums cannot stand in for the walk over the work-times.
    std::optional<QList<class ReportResultRow>> groupedResultFromSums(ManagedObjectContext *context, int fetchLimit);
    void applyDateSelectorIndex(const QList<int> &indexes);

    int m_recordCount = 0;
    float m_totalDuration = 0;
    float m_totalRevenue = 0;
    QString m_currency;
    QStringList m_unconvertedCurrencies;
    QList<int> m_dateSelectorIndex;

protected:
    void awakeFromInsert() override;
};
