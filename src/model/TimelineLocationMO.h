#pragma once

#include "model/ModelObject.h"

#include <QList>

class TimelineMO;

// A place tied to timelines, monitored while the user is inside it. Stored accessors only.
class TimelineLocationMO : public ModelObject
{
    Q_OBJECT

public:
    static inline const QString EntityName = QStringLiteral("TimelineLocation");
    static constexpr double DefaultRadius = 50.0;

    TimelineLocationMO();

    double latitude() const { return doubleValue(ModelKeys::latitude); }
    void setLatitude(double degrees);
    double longitude() const { return doubleValue(ModelKeys::longitude); }
    void setLongitude(double degrees);
    double radius() const { return doubleValue(ModelKeys::radius); }
    void setRadius(double metres);
    QString title() const { return stringValue(ModelKeys::title); }
    void setTitle(const QString &title);
    QString userTitle() const { return stringValue(ModelKeys::userTitle); }
    void setUserTitle(const QString &title);
    QVariantMap locationDict() const { return mapValue(ModelKeys::locationDict); }
    void setLocationDict(const QVariantMap &address);
    // 1 while the user is inside the circle, else 0.
    int insideLocation() const { return intValue(ModelKeys::insideLocation); }
    void setInsideLocation(int inside);
    QString currentTimeline() const { return stringValue(ModelKeys::currentTimeline); }
    void setCurrentTimeline(const QString &timelineBuid);
    QList<TimelineMO *> timelines() const;

protected:
    void awakeFromInsert() override;
};
