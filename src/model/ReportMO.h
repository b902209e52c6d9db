#pragma once

#include "model/ModelObject.h"

#include <QStringList>

class TimelineMO;

// A saved selection of work-times (period, timeline, billing filter, grouping). Stored
// accessors only; ranges, titles and computation belong to the report code.
class ReportMO : public ModelObject
{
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

protected:
    void awakeFromInsert() override;
};
