#pragma once

#include "model/ModelObject.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

struct Error;

class ClientMO;
class EntityDescription;
class RateProvider;
class ReportMO;
class TimeRecordMO;
class TimelineLocationMO;

// A timeline: a project that work-times are counted on, with a colour, an hourly rate in a
// currency, goals, an optional client and places. Also keeps the current timeline, the one new
// work-times go to, by `buid` in the user default "DefaultTimeline".
class TimelineMO : public ModelObject
{
    Q_OBJECT

public:
    static inline const QString EntityName = QStringLiteral("Timeline");
    // The identity of the initial timeline of a fresh store, the same on every device.
    // The colour a timeline starts with.
    static inline const QColor InitialColor = QColor::fromRgbF(2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f, 1.0f);
    static inline const QString InitialTimelineBuid = QStringLiteral("89164A01-6604-4EE7-B9C4-A7170599A642");
    static inline const QString InitialTitle = QStringLiteral("My Timeline");

    enum class InitialIdentity { Fixed, New };

    static QStringList iCloudAttributeNames();
    static void describeDerivedKeys(EntityDescription &entity);

    // A new, numbered "My Timeline" at the top of the list, handed to the record sync.
    // Null when there is no context.
    static TimelineMO *createInitialTimeline(InitialIdentity identity, ManagedObjectContext *context = nullptr);
    // The live timelines, highest display position first. Never empty after a successful fetch:
    // without any timeline the initial one is made (with the fixed identity on a new store).
    // A failed fetch is presented once and answers an empty list; nothing is created then.
    static QList<TimelineMO *> allTimelinesInContext(ManagedObjectContext *context = nullptr);
    // The current timeline: the one named by "DefaultTimeline" unless it is missing or
    // soft-deleted, else the first listed one (which becomes current). Null only when no
    // timeline can be had (no store, or a failed fetch).
    static TimelineMO *currentTimeline();
    static TimelineMO *timelineForBuid(const QString &buid);
    static void setCurrentTimeline(TimelineMO *timeline);

    // The place found or made, or none, and the location error, if any.
    using LocationCompletion = std::function<void(TimelineLocationMO *place, const std::optional<Error> &error)>;

    TimelineMO();

    // Ties the timeline to the timeline place where the user is, found or made (entered and
    // monitored). Answers the refusal text at once when location services are off (the handler
    // is then never called), else "" and calls the handler once on the main thread.
    // `refreshInformation` is true while the look-up runs.
    QString addCurrentLocationWithcompletionHandler(LocationCompletion handler);

    bool archived() const { return boolValue(ModelKeys::archived); }
    void setArchived(bool archived);
    QString title() const { return stringValue(ModelKeys::title); }
    void setTitle(const QString &title);
    QString notes() const { return stringValue(ModelKeys::notes); }
    void setNotes(const QString &notes);
    QString label() const { return stringValue(ModelKeys::label); }
    void setLabel(const QString &label);
    float revenuePerHour() const { return floatValue(ModelKeys::revenuePerHour); }
    void setRevenuePerHour(float rate);
    QString currency() const { return stringValue(ModelKeys::currency); }
    void setCurrency(const QString &code);
    // The colour painted; the stored colour text keeps more precision than a QColor holds.
    QColor displayColor() const;
    void setDisplayColor(const QColor &color);
    int displayPosition() const { return intValue(ModelKeys::displayPosition); }
    void setDisplayPosition(int position);
    bool counterNotifications() const { return boolValue(ModelKeys::counterNotifications); }
    void setCounterNotifications(bool enabled);
    // Hours.
    float goalPerDay() const { return floatValue(ModelKeys::goalPerDay); }
    void setGoalPerDay(float hours);
    float goalPerMonth() const { return floatValue(ModelKeys::goalPerMonth); }
    void setGoalPerMonth(float hours);

    QList<TimeRecordMO *> timeRecords() const;
    QList<ReportMO *> reports() const;
    ClientMO *client() const;
    void setClient(ClientMO *client);
    QList<TimelineLocationMO *> locations() const;
    void addLocationsObject(TimelineLocationMO *location);
    void removeLocationsObject(TimelineLocationMO *location);

    // Transient flags.
    bool refreshInformation() const { return m_refreshInformation; }
    void setRefreshInformation(bool pending);
    bool locationUpdated() const { return m_locationUpdated; }
    void setLocationUpdated(bool updated);

    // "<rate>/h", then the client's title, joined by " - ".
    QString titleSub() const;
    // A 40 x 40 circle in the timeline's colour.
    QImage colorImage() const;
    QString archivedImage() const;
    QString archivedImageTipText() const;
    QString locationImage() const;
    QString locationImageTipText() const;

    // Seconds over the work-times that are not soft-deleted (running ones live).
    double totalDuration() const;
    // The revenue of those work-times converted into `currencyCode` with the known rates
    // (nothing when a rate is missing for one of them).
    std::optional<double> totalRevenueInCurrency(const QString &currencyCode, RateProvider &rates) const;
    // That total in the default currency (the user default "DefaultCurrency"), as a money text
    // in that currency; empty when an amount cannot be converted.
    QString totalRevenueString(RateProvider &rates) const;
    // The same with the exchange rates known now.
    QString totalRevenue() const;
    // The total duration as a duration text ("wk:day:hr:min").
    QString totalWorkingHours() const;

    // Soft deletion: the record stays, lists stop showing it.
    void markDefunct();

protected:
    void awakeFromInsert() override;
    void awakeFromFetch() override;
    std::optional<QVariant> computedValue(const QString &key) const override;
    bool setComputedValue(const QString &key, const QVariant &value) override;

private:
    bool isAtCurrentLocation() const;

    bool m_refreshInformation = false;
    bool m_locationUpdated = false;
    // The colour last read from its stored text: rows painted every second ask for it.
    mutable QString m_colorText;
    mutable QColor m_color;
};
