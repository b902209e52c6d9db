#pragma once

#include "model/ModelObject.h"

#include <QList>
#include <QStringList>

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

    // Stored attributes.
    QDateTime cStartDate() const { return dateValue(ModelKeys::cStartDate); }
    void setCStartDate(const QDateTime &date);
    // Seconds. While counting this is the live value from the start to now (also through
    // value("cDuration")); reading it never changes the stored value or marks the object
    // changed (the counting engine stores it on its ticks).
    float cDuration() const;
    void setCDuration(float seconds);
    // The stored seconds, whatever the state.
    float storedDuration() const { return primitiveValue(ModelKeys::cDuration).toFloat(); }
    WorkTimeState cState() const { return static_cast<WorkTimeState>(intValue(ModelKeys::cState)); }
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
    bool counting() const { return cState() == WorkTimeState::Counting; }
    // The fixed amount, or the hourly rate applied to the hours worked; no conversion.
    float revenue() const;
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

protected:
    void awakeFromInsert() override;
    void awakeFromFetch() override;
    std::optional<QVariant> computedValue(const QString &key) const override;
    bool setComputedValue(const QString &key, const QVariant &value) override;

private:
    DateEditMode m_dateEditMode = DateEditMode::Start;
    QString m_subText1;
    bool m_isShowingDetails = false;
    bool m_refreshInformation = false;
    bool m_additionsVisible = false;
};
