#pragma once

#include "model/ModelObject.h"

#include <QList>
#include <QStringList>

#include <optional>

class AdditionMO;
class EntityDescription;
class ExtensionIdentifierMO;
class KeywordMO;
class TimelineMO;

// One work-time: an interval of work on a timeline, counting live while it runs. Stored
// accessors, states, the values derived from them and per-object transient state. Starting,
// stopping, editing and queries live in further .cpp files of this class.
class TimeRecordMO : public ModelObject
{
    Q_OBJECT

public:
    static inline const QString EntityName = QStringLiteral("TimeRecord");

    enum class WorkTimeState { Counting = 0, Stopped = 1, Idle = 2 };
    Q_ENUM(WorkTimeState)

    // Which linked addition names the work-time; stored values outside 1...6 mean none.
    enum class MainAdditionType { None = 0, Reminder = 1, Event = 2, Location = 3, Journey = 4, Context = 5, Things = 6 };
    Q_ENUM(MainAdditionType)

    // Which end of the work-time an edit moves.
    enum class DateEditMode { Start = 0, End = 1 };
    Q_ENUM(DateEditMode)

    // Keys of `additionalInfo`.
    static inline const QString UserNameKey = QStringLiteral("userName");
    static inline const QString FullUserNameKey = QStringLiteral("fullUserName");
    static inline const QString HostNameKey = QStringLiteral("hostName");
    static inline const QString FullHostNameKey = QStringLiteral("fullHostName");
    static inline const QString WLANNameKey = QStringLiteral("wLANName");

    static inline const QString DefaultTitle = QStringLiteral("New record");

    // The keys the record dictionary carries.
    static QStringList iCloudAttributeNames();
    // Declares the derived keys of the entity (which keys change along with which).
    static void describeDerivedKeys(EntityDescription &entity);

    // The addition class that a main-addition type names ("" for none), its kind text and the
    // name of its row image.
    static QString additionClassNameForType(int mainAdditionType);
    static QString timeRecordKindForType(int mainAdditionType);
    static QString imageNameForType(int mainAdditionType);

    // Who and where, as recorded at the start: the keys above whose value is known now.
    static QVariantMap currentAdditionalInfo();

    TimeRecordMO();

    // Stored attributes. The start and the state have no computed value; the live duration
    // reads them as last worked out from the stored values (see liveBase()).
    QDateTime cStartDate() const { return primitiveValue(ModelKeys::cStartDate).toDateTime(); }
    void setCStartDate(const QDateTime &date);
    // Seconds. While counting this is the live value from the start to now (also through
    // value("cDuration")); reading it never changes the stored value or marks the object
    // changed (the counting engine stores it on its ticks).
    float cDuration() const;
    void setCDuration(float seconds);
    // The stored seconds, whatever the state.
    float storedDuration() const { return primitiveValue(ModelKeys::cDuration).toFloat(); }
    WorkTimeState cState() const { return static_cast<WorkTimeState>(primitiveValue(ModelKeys::cState).toInt()); }
    void setCState(WorkTimeState state);
    QString title() const { return stringValue(ModelKeys::title); }
    void setTitle(const QString &title);
    QString note() const { return stringValue(ModelKeys::note); }
    void setNote(const QString &note);
    QString url() const { return stringValue(ModelKeys::url); }
    void setUrl(const QString &url);
    float revenueBase() const { return floatValue(ModelKeys::revenueBase); }
    void setRevenueBase(float amount);
    bool revenueFixed() const { return boolValue(ModelKeys::revenueFixed); }
    void setRevenueFixed(bool fixed);
    QString currency() const { return stringValue(ModelKeys::currency); }
    void setCurrency(const QString &code);
    // Invalid: billable.
    QDateTime billed() const { return dateValue(ModelKeys::billed); }
    void setBilled(const QDateTime &date);
    int mainAdditionType() const { return intValue(ModelKeys::mainAdditionType); }
    void setMainAdditionType(int type);
    void setMainAdditionType(MainAdditionType type) { setMainAdditionType(static_cast<int>(type)); }
    QVariantMap additionalInfo() const { return mapValue(ModelKeys::additionalInfo); }
    void setAdditionalInfo(const QVariantMap &info);
    QString deviceNameStart() const { return stringValue(ModelKeys::deviceNameStart); }
    void setDeviceNameStart(const QString &name);

    // Relationships.
    TimelineMO *timeline() const;
    void setTimeline(TimelineMO *timeline);
    QList<AdditionMO *> additions() const;
    void addAdditionsObject(AdditionMO *addition);
    void removeAdditionsObject(AdditionMO *addition);
    QList<ExtensionIdentifierMO *> extensionIdentifier() const;
    void addExtensionIdentifierObject(ExtensionIdentifierMO *link);
    void removeExtensionIdentifierObject(ExtensionIdentifierMO *link);
    QList<KeywordMO *> keywords() const;
    TimeRecordMO *parentRecord() const;
    QList<TimeRecordMO *> children() const;

    // Derived values.
    QDateTime endDate() const;
    bool counting() const { return liveBase().counting; }
    // The fixed amount, or the hourly rate applied to the hours worked; no conversion.
    float revenue() const { return revenueForDuration(cDuration()); }
    float revenueForDuration(float seconds) const;
    AdditionMO *mainAddition() const;
    // The first addition whose class is exactly `className` (a subclass does not match).
    AdditionMO *additionWithClassName(const QString &className) const;
    QString internalUUID() const { return buid(); }

    // Billed now when billable, billable again when billed.
    void billedAction();

    // Sorted by label; setting replaces the whole set.
    QList<KeywordMO *> keywordArray() const;
    void setKeywordArray(const QList<KeywordMO *> &keywords);
    QString keywordTitleString() const;

    // Read now, not from the stored `additionalInfo`.
    QString userName() const;
    QString fullUserName() const;
    QString hostName() const;
    QString fullHostName() const;
    QString wLANName() const;

    // Transient state: not stored, fresh for every loaded object.
    DateEditMode dateEditMode() const { return m_dateEditMode; }
    void setDateEditMode(DateEditMode mode);
    QString subText1() const { return m_subText1; }
    void setSubText1(const QString &text);
    bool isShowingDetails() const { return m_isShowingDetails; }
    void setIsShowingDetails(bool showing);
    bool refreshInformation() const { return m_refreshInformation; }
    void setRefreshInformation(bool pending);
    // True for a work-time inserted in this run, false for one loaded from the store.
    bool additionsVisible() const { return m_additionsVisible; }
    void setAdditionsVisible(bool visible);

    // Starting, stopping, editing, queries and totals.
    // How a work-time ends; modes 1 and 3 leave it idle, modes 0 and 2 report the stop.
    enum class StopMode { User = 0, Idle = 1, IdleResolved = 2, Launch = 3 };
    Q_ENUM(StopMode)
    // Duration arguments of the stop: up to now, or the stored one kept.
    static constexpr float DurationUpToNow = -1.0f;
    static constexpr float DurationKept = -2.0f;
    // Seconds of the window of arrayWithNewestAdditionsInContext.
    static constexpr double NewestAdditionsWindowSeconds = 240000.0;

    // The one way work-times are made: a new counting work-time in `context` on the item (a
    // work-time to continue, a context, or a CountableItemInterface item; any other object
    // gives an untitled one), after the running work-times that must give way have stopped.
    // Null only without a context.
    static TimeRecordMO *startCountingWithAddition(QObject *addition, ManagedObjectContext *context);
    // The same for a typed text, which becomes the title.
    static TimeRecordMO *startCountingWithAddition(const QString &text, ManagedObjectContext *context);
    // Stops the running work-times that give way to `record` (those of its timeline, or all
    // with "multiTimelineTracking" off), each ending where `record` begins.
    static void stopCountingWithTimeRecord(TimeRecordMO *record, ManagedObjectContext *context);
    // `duration`: DurationUpToNow, DurationKept (or less), or the new seconds (never stored
    // below 0). Answers true.
    bool stopCountingWithDuration(float duration, StopMode mode);
    // Copies the continuable content of a finished work-time into this new one.
    void cloneWithRecord(TimeRecordMO *record);
    // Asks for the current place and links it as start place (counting) or journey (stopped);
    // the link follows when the position arrives.
    void addCurrentLocation();

    // Edits of the times; each moves one end as dateEditMode says, and ends with updateExtension().
    QDateTime startDate() const { return cStartDate(); }
    void setStartDate(const QDateTime &date);
    QDateTime startDateDate() const { return cStartDate(); }
    // Moves only the start: a stopped work-time moves whole, a counting one keeps ending now.
    void setStartDateDate(const QDateTime &date);
    void setEndDate(const QDateTime &date);
    float duration() const { return cDuration(); }
    void setDuration(float seconds);
    // Parts of the duration; each setter replaces its part, keeping the start.
    int durationHours() const { return hoursOfDuration(cDuration()); }
    void setDurationHours(int hours);
    int durationMinutes() const { return minutesOfDuration(cDuration()); }
    void setDurationMinutes(int minutes);
    float durationSeconds() const { return secondsOfDuration(cDuration()); }
    void setDurationSeconds(float seconds);
    // Parts of the absolute value, with the duration's sign.
    static int hoursOfDuration(float seconds);
    static int minutesOfDuration(float seconds);
    static float secondsOfDuration(float seconds);

    // Validation before a value is set: always true; an out-of-range `value` is replaced by
    // the bound (with a beep for dates when the current value is not that bound already).
    bool validateStartDate(QVariant &value);
    bool validateEndDate(QVariant &value);
    bool validateDuration(QVariant &value);
    bool validateDurationHours(QVariant &value);
    bool validateDurationMinutes(QVariant &value);
    bool validateDurationSeconds(QVariant &value);
    // The validation of `key`; true without change for keys that have none.
    bool validateValueForKey(QVariant &value, const QString &key);

    // Bounds from the neighbouring work-times of the same timeline; invalid means unbounded.
    QDateTime startDateMin() const;
    QDateTime startDateMax() const;
    QDateTime endDateMin() const;
    QDateTime endDateMax() const;
    // The work-times of the same timeline right before and after this one (none at either end).
    TimeRecordMO *previousTimeRecord() const;
    TimeRecordMO *nextTimeRecord() const;
    // The end of the previous work-time (invalid when none); the start of the next (now when none).
    QDateTime previousTimeRecordDate() const;
    QDateTime nextTimeRecordDate() const;
    // 0 touching (under a whole second apart), 1 a gap, 2 no neighbour.
    int previousGapMode() const;
    int nextGapMode() const;
    QString startDateModeImage() const;
    QString endDateModeImage() const;

    // Passes a change of times, the deletion, or its undoing on to the items extensions wrote
    // for it.
    void updateExtension();
    void removeFromExtension();
    void restoreInExtension();
    // The titles of the extensions whose items removeFromExtension() takes away, each once.
    QStringList extensionsRemovingItems() const;

    // Queries; each answers an empty list when the fetch fails.
    static QList<TimeRecordMO *> arrayWithIdleTimeRecordsInContext(ManagedObjectContext *context);
    static QList<TimeRecordMO *> arrayWithNewestTimeRecordsInContext(ManagedObjectContext *context, int offset,
                                                                      int fetchLimit);
    static QList<TimeRecordMO *> arrayWithTimeRecordsForPredicate(const class Predicate &predicate,
                                                                   ManagedObjectContext *context);
    // The distinct main additions of the work-times of the last NewestAdditionsWindowSeconds,
    // newest first: contexts as themselves, reminders as new list items of the reminder
    // source (which owns them). `days` does not change the window.
    static QList<QObject *> arrayWithNewestAdditionsInContext(ManagedObjectContext *context, int days);
    // Total seconds of the saved work-times meeting all conditions; `revenue` gets their revenue
    // in `currency` (the default currency when empty). 0 with `revenue` untouched when the save fails.
    // Amounts without a known rate count as they are; `unconverted`, where given, gets their
    // currencies in the order of their codes.
    static double durationForPredicateArray(const QList<class Predicate> &predicates, float *revenue,
        const QString &currency, ManagedObjectContext *context, QStringList *unconverted = nullptr);
    static TimeRecordMO *timeRecordForRepresentationString(const QString &text);
    QString representationString() const;

    // The row of the main list.
    QString cellIdentifier() const;
    QString listTitle() const { return title(); }
    QString searchString() const { return title(); }
    QString subText2() const { return {}; }
    QColor subText2Color() const;
    QString subText3() const;
    QString image() const { return imageNameForType(mainAdditionType()); }
    QString imageRightButton() const;
    bool rightButtonActive() const { return true; }
    QString timeRecordKind() const { return timeRecordKindForType(mainAdditionType()); }
    struct ListItemMenu menuForItem() const;
    // Deletes the work-time unless it counts; answers whether the row may go.
    bool removeItem();
    bool additionMenuActionForTag(int tag);
    // Reach the main list's controller through its own menu handling; nothing to do here.
    void selectListItem() {}
    void showInfo() {}
    void removeListItem() {}
    // Time bar of the list cell, in points: 38 points an hour, so that a running work-time's
    // ends move at most this far a second.
    static constexpr double BarPointsPerMinute = 0.6333333;
    float widthTick() const;
    float endTick() const;

    // Display texts of the inspector.
    QString durationHMSString() const;
    QString fromToTimeString() const;
    QString fromToTimeStringAlt() const;
    QString startDateDateString() const;
    QString endDateDateString() const;
    QString startTimeString() const;
    QString revenueString() const;
    QString revenueBaseString() const;
    QString revenueLabelString() const;
    QString billedString() const;
    QString billedLabel() const;
    // "m:ss".
    static QString minSecTimeStringForSeconds(qint64 seconds);

    // Key access to the keys above, for computedValue() and setComputedValue().
    std::optional<QVariant> operationValue(const QString &key) const;
    bool setOperationValue(const QString &key, const QVariant &value);

protected:
    void awakeFromInsert() override;
    void awakeFromFetch() override;
    // Undo passes the times and the deletion on to the extensions' items, as the edits did.
    void didRevertChanges(const QSet<QString> &keys) override;
    std::optional<QVariant> computedValue(const QString &key) const override;
    bool setComputedValue(const QString &key, const QVariant &value) override;

private:
    // What the live duration is counted from: whether it counts, and its start in milliseconds
    // since the epoch (none without a valid start). Every read of a running second asks for it
    // (the engine's tick, the counter, the list's row): it is read from the stored values once
    // after each change of them.
    struct LiveBase {
        quint64 revision = 0;
        bool known = false;
        bool counting = false;
        std::optional<qint64> startMSecs;
    };
    const LiveBase &liveBase() const;

    mutable LiveBase m_liveBase;
    DateEditMode m_dateEditMode = DateEditMode::Start;
    QString m_subText1;
    bool m_isShowingDetails = false;
    bool m_refreshInformation = false;
    bool m_additionsVisible = false;
};
