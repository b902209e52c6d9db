#pragma once

#include "model/AdditionSourcesInterface.h"
#include "model/CountableItemInterface.h"
#include "model/CountingEngineInterface.h"
#include "model/ExtensionInterface.h"
#include "model/LocationInterface.h"
#include "model/SystemBeepInterface.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class AdditionMO;
class TimelineMO;

// Fakes of the neighbours the work-time operations talk to. Each records what it was asked;
// ModelFakeHooks installs all of them and removes them again.

class ModelFakeExtension : public ExtensionInterface {
public:
    void updateItemWithIdentifier(ExtensionIdentifierMO *link) override;
    void removeItemWithIdentifier(ExtensionIdentifierMO *link) override;
    void restoreItemWithIdentifier(ExtensionIdentifierMO *link) override;
    QString removesItemsAs() const override { return removesAs; }

    QString removesAs; // empty: it keeps what it wrote, as a file's lines
    QStringList updated; // identifiers of the links
    QStringList removed;
    QStringList restored;
};

class ModelFakeCountingEngine : public CountingEngineInterface {
public:
    void removeFromCountingRecords(TimeRecordMO *record) override { removedFromCounting.append(record); }
    void publishStopForTimeRecord(TimeRecordMO *record) override { publishedStops.append(record); }
    TimelineMO *currentTimeline() override { return current; }
    ExtensionInterface *extensionWithUUID(const QString &uuid) override;
    QDateTime lastWorkingTimeOfDayForTimeRecord(TimeRecordMO *) override { return dayEnd; }

    QList<TimeRecordMO *> removedFromCounting;
    QList<TimeRecordMO *> publishedStops;
    TimelineMO *current = nullptr;
    QDateTime dayEnd;
    QHash<QString, std::shared_ptr<ModelFakeExtension>> extensions;
};

// Positions are answered by answerLocation(), in request order.
class ModelFakeLocation : public LocationInterface {
public:
    bool activated() const override { return isActivated; }
    bool trackOnStart() const override { return isTrackingOnStart; }
    bool trackJourneys() const override { return isTrackingJourneys; }
    void requestCurrentLocationWithcompletionHandler(LocationHandler handler) override;
    // A start place at the position (its place has `placeRadius` when set).
    AdditionLocationMO *additionForLocation(const GeoPoint &location, ManagedObjectContext *context) override;
    AdditionJourneyMO *journeyForLocation(const GeoPoint &location, ManagedObjectContext *context) override;

    // Answers the oldest pending request; false when none is pending.
    bool answerLocation(const Result<GeoPoint> &location);

    bool isActivated = true;
    bool isTrackingOnStart = true;
    bool isTrackingJourneys = true;
    std::optional<double> placeRadius;
    QList<LocationHandler> pending;
};

class ModelFakeAdditionSources : public AdditionSourcesInterface {
public:
    EventAdjustment eventAdjustment() const override { return adjustment; }
    std::optional<EventTimes> eventTimesForAddition(AdditionEventMO *) override { return eventTimes; }
    void setEventTimesForAddition(AdditionEventMO *, const EventTimes &times) override
    {
        savedEventTimes.append(times);
    }
    QObject *reminderItemForAddition(AdditionReminderMO *addition) override;

    EventAdjustment adjustment = EventAdjustment::None;
    std::optional<EventTimes> eventTimes;
    QList<EventTimes> savedEventTimes;
    std::vector<std::unique_ptr<QObject>> reminderItems;
};

// A list item of any kind, answering a prepared addition.
class ModelFakeCountableItem : public QObject, public CountableItemInterface {
    Q_OBJECT

public:
    ModelFakeCountableItem(Kind kind, const QString &title, AdditionMO *addition = nullptr);

    Kind countableKind() const override { return m_kind; }
    QString countingTitle() const override { return m_title; }
    AdditionMO *additionForCountingInContext(ManagedObjectContext *) override { return m_addition; }
    void setAddition(AdditionMO *addition) override { toldAddition = addition; }

    AdditionMO *toldAddition = nullptr;
    // The reminder addition a reminder list item made for a query wraps.
    AdditionMO *wrapped = nullptr;

private:
    Kind m_kind;
    QString m_title;
    AdditionMO *m_addition;
};

class ModelFakeBeep : public SystemBeepInterface {
public:
    void beep() override { ++beeps; }
    int beeps = 0;
};

// Installs one of each fake as the shared ones while it lives.
class ModelFakeHooks {
public:
    ModelFakeHooks();
    ~ModelFakeHooks();
    ModelFakeHooks(const ModelFakeHooks &) = delete;
    ModelFakeHooks &operator=(const ModelFakeHooks &) = delete;

    std::shared_ptr<ModelFakeCountingEngine> engine = std::make_shared<ModelFakeCountingEngine>();
    std::shared_ptr<ModelFakeLocation> location = std::make_shared<ModelFakeLocation>();
    std::shared_ptr<ModelFakeAdditionSources> sources = std::make_shared<ModelFakeAdditionSources>();
    std::shared_ptr<ModelFakeBeep> beep = std::make_shared<ModelFakeBeep>();
};
