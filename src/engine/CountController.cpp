// The engine's core: creation, the running list, starting and stopping, the counting
// transitions, the refresh timer, the periodic publish-and-save and the working day's end.

#include "engine/CountController.h"

#include "engine/BoundedLocationLookup.h"
#include "engine/EngineLog.h"
#include "engine/ExtensionQueue.h"
#include "extensions/Extension.h"
#include "model/AdditionMO.h"
#include "model/ExtensionIdentifierMO.h"
#include "model/ModelKeys.h"
#include "model/TimelineMO.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "services/CurrencyCodes.h"
#include "services/CurrencyController.h"
#include "services/DateExtended.h"
#include "services/DefaultsKeys.h"
#include "store/AppPaths.h"
#include "store/CoreDataController.h"

#include <QDir>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {
CountController *s_engine = nullptr;
const QString kRefreshTimer = QStringLiteral("refreshTimer");
const QString kPublishReset = QStringLiteral("schedulePublishReset");
const QString kIdleObserver = QStringLiteral("scheduleIdleObserver");
} // namespace

CountController *CountController::sharedCountController()
{
    return s_engine ? s_engine : createSharedCountController({});
}

CountController *CountController::createSharedCountController(const Services &services)
{
    if (s_engine)
        return s_engine;
    // Shared from the moment it exists, so that work-times stopped during its start-up report
    // back to this same engine.
    s_engine = new CountController(services);
    CountingEngineInterface::setShared(std::shared_ptr<CountingEngineInterface>(s_engine, [](auto *) {}));
    ExtensionQueueHost::setShared(s_engine);
    s_engine->startUp();
    return s_engine;
}

void CountController::resetSharedCountController()
{
    delete s_engine;
    s_engine = nullptr;
}

CountController::CountController(const Services &services)
    : m_services(services)
    , m_idleTimeSource(services.idleTimeSource)
{
}

CountController::~CountController()
{
    if (m_userNotifications)
        m_userNotifications->removeAllDeliveredNotifications();
    unregisterNotifications();
    deactivateTimer();
    Scheduler::shared()->cancelAll(this);
    NotificationCenter::defaultCenter()->removeObserver(this);
    if (CountingEngineInterface::shared().get() == this)
        CountingEngineInterface::setShared(nullptr);
    if (ExtensionQueueHost::shared() == this)
        ExtensionQueueHost::setShared(nullptr);
    if (s_engine == this)
        s_engine = nullptr;
}

ManagedObjectContext *CountController::mainContext() const
{
    return CoreDataController::sharedCoreDataController()->mainQueueContext();
}

void CountController::startUp()
{
    m_lastTimeOfDayDict.clear();
    m_countingStopTime = Clock::now();
    m_currentCountingTimeRecords.clear();

    m_sessionMonitor = m_services.sessionMonitor;
    m_userNotifications = m_services.userNotifications;

    // A counting work-time is the engine's, and so are the links to what extensions wrote for
    // work-times: undo never changes them.
    if (ManagedObjectContext *context = mainContext()) {
        context->undoManager()->setProtectedObjects([](const ManagedObject *object) {
            if (const auto record = qobject_cast<const TimeRecordMO *>(object))
                return record->counting();
            return qobject_cast<const ExtensionIdentifierMO *>(object) != nullptr;
        });
    }

    // Reports wait for a work-time's place; the look-up must always come to an end.
    if (std::shared_ptr<LocationInterface> places = LocationInterface::shared())
        BoundedLocationLookup::install(std::move(places));

    m_queue = new ExtensionQueue(publishArchiveURL(), this);
    m_queue->setExtensionDirectory({ [this](const QString &uuid) { return extensionWithUUID(uuid); },
        [this](const QString &uuid) { return storedExtensionExists(uuid); } });
    m_queue->load();
    m_queue->reattach();

    activateTimerWithInterval(IdleRefreshSeconds);
    idleRunningRecordsUpdateDuration(StopMode::Launch, mainContext());
    UserDefaults::standardUserDefaults()->setBool(false, DefaultsKeys::ValideTermination);
    restartIdleRecordsInContext(mainContext());

    registerNotifications();

    if (!m_queue->isEmpty())
        m_queue->armPublish(LaunchPublishDelaySeconds);

    NotificationCenter::defaultCenter()->addObserver(this, ChangeOfRegionsNotification, nullptr,
        [this](const Notification &) { setCurrentTimeline(adjustedCurrentTimeline()); });
    CurrencyController *currencies = CurrencyController::sharedCurrencyController();
    connect(currencies, &CurrencyController::ratesChanged, this, &CountController::handleRatesChanged);
    connect(currencies, &CurrencyController::currencyArrayChanged, this, &CountController::handleRatesChanged);
    // The counter's labels from the first moment, not from the first start or selection.
    nameCounterLabelsFromSettings();
}

QList<TimeRecordMO *> CountController::currentCountingTimeRecords() const
{
    QList<TimeRecordMO *> records;
    for (const QPointer<TimeRecordMO> &record : m_currentCountingTimeRecords) {
        if (record)
            records.append(record);
    }
    return records;
}

void CountController::setSelectedTableItem(QObject *item)
{
    if (m_selectedTableItem == item)
        return;
    m_selectedTableItem = item;
    setCounterRecalculate(true);
}

TimeRecordMO *CountController::startWithItem(QObject *item)
{
    const UndoManager::Scope engineWork(mainContext(), UndoManager::Scope::Kind::Barrier);
    TimeRecordMO *record = TimeRecordMO::startCountingWithAddition(item, mainContext());
    if (!record)
        return nullptr;
    publishStartForTimeRecord(record);
    addToCountingRecords(record, InsertPosition::Front);
    return record;
}

bool CountController::stopTimeRecord(TimeRecordMO *record, StopMode mode)
{
    switch (mode) {
    case StopMode::User:
    case StopMode::Idle:
        return stopTimeRecordWithDuration(record, mode, TimeRecordMO::DurationUpToNow);
    case StopMode::IdleResolved:
    case StopMode::Launch:
        return stopTimeRecordWithDuration(record, mode, TimeRecordMO::DurationKept);
    }
    qCWarning(lcEngine) << "unknown stop mode" << int(mode) << "ignored";
    return false;
}

void CountController::stopAll()
{
    const QList<TimeRecordMO *> running = currentCountingTimeRecords();
    for (TimeRecordMO *record : running)
        stopTimeRecord(record, StopMode::User);
}

bool CountController::stopTimeRecordWithDuration(TimeRecordMO *record, StopMode mode, float duration)
{
    if (!record)
        return false;
    const UndoManager::Scope engineWork(record->managedObjectContext(), UndoManager::Scope::Kind::Barrier);
    const bool idle = mode == StopMode::Idle || mode == StopMode::Launch;
    record->setSubText1(idle ? tr("Idle") : tr("Recent"));
    if (mode != StopMode::IdleResolved) {
        const QList<AdditionMO *> additions = record->additions();
        for (AdditionMO *addition : additions)
            addition->makeSnapshot();
    }
    QPointer<TimeRecordMO> guard(record);
    record->stopCountingWithDuration(duration, mode);
    // Removed from the running list by the model's stop; also when it was never on it.
    if (guard && m_currentCountingTimeRecords.contains(guard))
        removeFromCountingRecords(guard);
    if (guard && (mode == StopMode::User || mode == StopMode::Idle))
        guard->addCurrentLocation();
    return true;
}

bool CountController::addToCountingRecords(TimeRecordMO *record, InsertPosition position)
{
    if (!record)
        return false;
    m_currentCountingTimeRecords.removeAll(QPointer<TimeRecordMO>(record));
    if (position == InsertPosition::Front)
        m_currentCountingTimeRecords.prepend(record);
    else
        m_currentCountingTimeRecords.append(record);
    setLastStartedTimeRecord(record);
    setCountingCount(int(m_currentCountingTimeRecords.size()));
    return true;
}

void CountController::removeFromCountingRecords(TimeRecordMO *record)
{
    m_currentCountingTimeRecords.removeIf(
        [record](const QPointer<TimeRecordMO> &entry) { return !entry || entry.data() == record; });
    setCountingCount(int(m_currentCountingTimeRecords.size()));
    if (!m_currentCountingTimeRecords.isEmpty())
        setLastStartedTimeRecord(m_currentCountingTimeRecords.first());
}

void CountController::setCountingCount(int count)
{
    const int old = m_countingCount;
    if (count >= 1 && old == 0) {
        m_counting = true;
        // Counting answers the reminder to count, which stays until answered.
        if (m_userNotifications)
            m_userNotifications->removeDeliveredNotification(CounterNotificationIdentifier);
        Q_EMIT countingChanged(true);
        scheduleIdleObserver(IdleCheck::Start);
        activateTimerWithInterval(CountingRefreshSeconds);
        schedulePublishReset(PublishReset::Begin);
    } else if (count == 0 && old >= 1) {
        m_counting = false;
        Q_EMIT countingChanged(false);
        setLastStartedTimeRecord(nullptr);
        activateTimerWithInterval(IdleRefreshSeconds);
        Scheduler::shared()->cancelOperation(this, kIdleObserver);
        scheduleCountingNotificationReset(ReminderDelay::RestartNow);
    }
    if (m_countingCount != count) {
        m_countingCount = count;
        Q_EMIT countingCountChanged(count);
    }
}

void CountController::setLastStartedTimeRecord(TimeRecordMO *record)
{
    if (m_lastStartedTimeRecord == record)
        return;
    disconnect(m_lastStartedConnection);
    m_lastStartedTimeRecord = record;
    if (record) {
        m_lastStartedConnection = connect(record, &ManagedObject::valueChanged, this, [this](const QString &key) {
            if (key == ModelKeys::cDuration)
                handleLastStartedDurationChanged();
        });
    }
    m_lastStartedTimeRecordDuration = record ? double(record->cDuration()) : 0;
    m_lastStartedTimeRecordRevenue = record ? runningRevenueInDefaultCurrency(double(record->revenue())) : 0;
    m_lastStartedRevenueStale = false;
    Q_EMIT lastStartedTimeRecordChanged(record);
    setCounterRecalculate(true);
}

void CountController::handleLastStartedDurationChanged()
{
    if (!m_lastStartedTimeRecord)
        return;
    m_lastStartedTimeRecordDuration = double(m_lastStartedTimeRecord->cDuration());
    // Most users show no revenue: then it is worked out only when read.
    m_lastStartedRevenueStale = !revenueShown();
    if (!m_lastStartedRevenueStale)
        m_lastStartedTimeRecordRevenue = runningRevenueInDefaultCurrency(double(m_lastStartedTimeRecord->revenue()));
    Q_EMIT lastStartedTimeRecordDurationChanged(m_lastStartedTimeRecordDuration);
    updateCounterValues();
}

bool CountController::revenueShown()
{
    if (m_revenueShownRevision != UserDefaults::revision()) {
        m_revenueShownRevision = UserDefaults::revision();
        const UserDefaults *defaults = UserDefaults::standardUserDefaults();
        m_revenueShown = defaults->boolForKey(DefaultsKeys::CounterShowRevenue)
            || defaults->boolForKey(DefaultsKeys::MenuBarDisplayRevenue);
    }
    return m_revenueShown;
}

// At the duration of the last second, as the counter's time shows it.
void CountController::takeStaleRevenue() const
{
    if (!m_lastStartedRevenueStale)
        return;
    m_lastStartedRevenueStale = false;
    if (!m_lastStartedTimeRecord)
        return;
    m_lastStartedTimeRecordRevenue = runningRevenueInDefaultCurrency(
        double(m_lastStartedTimeRecord->revenueForDuration(float(m_lastStartedTimeRecordDuration))));
    // As the last update of the counter values added it up.
    if (!m_counterScopeEmpty && m_counting)
        m_counterRevenue = m_counterBaseValueRevenue + m_lastStartedTimeRecordRevenue;
}

double CountController::runningRevenueInDefaultCurrency(double revenue) const
{
    if (!m_lastStartedTimeRecord)
        return revenue;
    // Looked up again only when the work-time's currency, the settings or the rates moved:
    // this runs every second.
    const QString from = m_lastStartedTimeRecord->currency();
    if (!m_runningRate || m_runningRate->from != from || m_runningRate->settingsRevision != UserDefaults::revision()
        || m_runningRate->ratesGeneration != m_ratesGeneration) {
        const QString code = CurrencyCodes::currencyCodeForStoredValue(from);
        const QString to = UserDefaults::standardUserDefaults()->stringForKey(DefaultsKeys::DefaultCurrency);
        // Without a currency of its own the work-time counted in the default one, as in the sums.
        std::optional<double> factor = 1.0;
        if (!code.isEmpty() && !to.isEmpty())
            factor = CurrencyController::sharedCurrencyController()->knownFactor(code, to);
        m_runningRate = RunningRate {
            from, UserDefaults::revision(), m_ratesGeneration, factor.value_or(1.0), factor ? QString() : code
        };
    }
    return revenue * m_runningRate->factor;
}

void CountController::handleRatesChanged()
{
    ++m_ratesGeneration;
    if (m_lastStartedTimeRecord && !m_lastStartedRevenueStale) {
        m_lastStartedTimeRecordRevenue = runningRevenueInDefaultCurrency(
            double(m_lastStartedTimeRecord->revenueForDuration(float(m_lastStartedTimeRecordDuration))));
    }
    setCounterRecalculate(true);
}

double CountController::lastStartedTimeRecordRevenue() const
{
    takeStaleRevenue();
    return m_lastStartedTimeRecordRevenue;
}

double CountController::counterRevenue() const
{
    takeStaleRevenue();
    return m_counterRevenue;
}

void CountController::activateTimerWithInterval(double seconds)
{
    deactivateTimer();
    m_refreshInterval = seconds;
    Scheduler::shared()->startRepeating(this, kRefreshTimer, {}, seconds, [this] { doRefreshTimer(); });
}

void CountController::deactivateTimer()
{
    Scheduler::shared()->cancel(this, kRefreshTimer);
    m_refreshInterval = 0;
}

void CountController::doRefreshTimer()
{
    // The counter's period follows the calendar: a new day needs a new base.
    const QDate today = todayBounds(Clock::now()).start.date();
    if (m_refreshDay.isValid() && m_refreshDay != today)
        setCounterRecalculate(true);
    m_refreshDay = today;

    // Storing the live duration tells every observer of it; the store is written only by the
    // periodic save.
    const QList<TimeRecordMO *> running = currentCountingTimeRecords();
    for (TimeRecordMO *record : running) {
        const ManagedObjectContext::LiveUpdate live(record->managedObjectContext());
        record->setCDuration(record->cDuration());
    }
    if (m_counterRecalculate)
        updateCounterValues();
    Q_EMIT refreshed();
}

void CountController::schedulePublishReset(PublishReset reset)
{
    Scheduler *scheduler = Scheduler::shared();
    scheduler->cancelOperation(this, kPublishReset);
    if (!m_counting)
        return;
    const QDateTime now = Clock::now();
    if (reset == PublishReset::Begin || !m_lastPublishDate.isValid())
        m_lastPublishDate = now;
    const double x = double(now.msecsTo(m_lastPublishDate)) / 1000.0;
    const bool due = x <= -PublishIntervalSeconds;
    // Armed before anything is called out, so whatever publishing or saving shows the user, the
    // next round comes all the same.
    scheduler->arm(this, kPublishReset, int(PublishReset::Continue),
        due ? PublishIntervalSeconds : std::max(0.0, x + PublishIntervalSeconds),
        [this] { schedulePublishReset(PublishReset::Continue); });
    if (!due)
        return;
    m_lastPublishDate = now;
    publish();
    if (ManagedObjectContext *context = mainContext())
        CoreDataController::sharedCoreDataController()->saveChangesInContext(context);
}

QString CountController::dayKeyForDate(const QDateTime &date)
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return QString::asprintf("%f", double(reference.msecsTo(date)) / 1000.0);
}

void CountController::followUserCalendar()
{
    // Day bounds hold for one locale and zone: a change of either works them out again. Every
    // painted row asks each second. The variables that choose them are compared as they stand;
    // finding the system zone reads the file system, so it is looked up once a minute, and at
    // once when a variable changes.
    // One pass over the environment finds all four, as getenv() would (the first of each name),
    // looking past any other variable at its first letters.
    std::array<const char *, 4> values {};
    const auto take = [&values](std::size_t i, const char *entry, const char *name, std::size_t length) {
        if (!values[i] && std::strncmp(entry, name, length) == 0)
            values[i] = entry + length;
    };
    for (char **entry = environ; entry && *entry; ++entry) {
        const char *variable = *entry;
        if (variable[0] == 'L' && variable[1] == 'C' && variable[2] == '_') {
            take(0, variable, "LC_ALL=", 7);
            take(1, variable, "LC_TIME=", 8);
        } else if (variable[0] == 'L' && variable[1] == 'A') {
            take(2, variable, "LANG=", 5);
        } else if (variable[0] == 'T' && variable[1] == 'Z') {
            take(3, variable, "TZ=", 3);
        }
    }
    bool changed = false;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const char *value = values[i];
        QByteArray &known = m_calendarVariables[i];
        if (value ? (known.isNull() || qstrcmp(known.constData(), value) != 0) : !known.isNull()) {
            known = value ? QByteArray(value) : QByteArray();
            changed = true;
        }
    }
    const qint64 minute = Clock::now().toSecsSinceEpoch() / 60;
    if (!changed && minute == m_zoneLookedUpAt)
        return;
    m_zoneLookedUpAt = minute;
    const DateCalendar calendar;
    const QString identity = calendar.localeIdentifier() + u'|' + QString::fromLatin1(calendar.timeZoneId());
    if (identity == m_userCalendar)
        return;
    m_userCalendar = identity;
    m_today = {};
    m_dayKeyForStart.clear();
    m_lastTimeOfDayDict.clear();
}

const PeriodBounds &CountController::todayBounds(const QDateTime &now)
{
    followUserCalendar();
    // Asked every second: the day's bounds are worked out once a day.
    if (!m_today.contains(now)) {
        m_today = DateExtended::boundsForDayCalendar(now);
        m_currentDayKey = dayKeyForDate(m_today.start);
    }
    return m_today;
}

const QString &CountController::dayKeyForStart(const QDateTime &start)
{
    // Every painted row asks for its day's end each second; a start's day is worked out once.
    const qint64 at = start.toMSecsSinceEpoch();
    auto found = m_dayKeyForStart.constFind(at);
    if (found != m_dayKeyForStart.constEnd())
        return found.value();
    if (m_dayKeyForStart.size() >= MaximumCachedStartDays)
        m_dayKeyForStart.clear();
    return m_dayKeyForStart.insert(at, dayKeyForDate(DateExtended::dayStartOfDateCalendar(start))).value();
}

QDateTime CountController::lastWorkingTimeOfDayForTimeRecord(TimeRecordMO *record)
{
    if (!record)
        return {};
    const QDateTime start = record->cStartDate();
    if (!start.isValid())
        return {};
    const QDateTime now = Clock::now();
    if (todayBounds(now).contains(start))
        return now;
    const QString key = dayKeyForStart(start);
    const auto cached = m_lastTimeOfDayDict.constFind(key);
    if (cached != m_lastTimeOfDayDict.constEnd())
        return cached.value();

    const PeriodBounds day = DateExtended::boundsForDayCalendar(start);
    ManagedObjectContext *context = record->managedObjectContext();
    if (!context)
        return {};
    namespace K = ModelKeys;
    const Predicate condition = Predicate::andPredicate({
        Predicate::equal(K::defunct, false),
        Predicate::notEqual(K::cState, int(TimeRecordMO::WorkTimeState::Counting)),
        Predicate::compare(K::cStartDate, Predicate::Operator::GreaterOrEqual, day.start),
        Predicate::compare(K::cStartDate, Predicate::Operator::Less, day.end),
    });
    const Result<QList<ManagedObject *>> found = context->executeFetchRequest(FetchRequest::forEntity(
        TimeRecordMO::EntityName, condition, { SortDescriptor { K::cStartDate, SortOrder::Descending } }));
    if (!found) {
        qCWarning(lcEngine) << "day end not fetched:" << found.error().description;
        return {};
    }
    // The latest end, which need not be that of the last start (a long work-time begun earlier).
    QDateTime latest;
    for (ManagedObject *object : found.value()) {
        if (auto other = qobject_cast<TimeRecordMO *>(object)) {
            const QDateTime end = other->endDate();
            if (end.isValid() && (!latest.isValid() || end > latest))
                latest = end;
        }
    }
    if (latest.isValid())
        m_lastTimeOfDayDict.insert(key, latest);
    return latest;
}

void CountController::invalidateLastWorkingTimeOfDayForTimeRecord(TimeRecordMO *record)
{
    if (!record || !record->cStartDate().isValid())
        return;
    followUserCalendar();
    m_lastTimeOfDayDict.remove(dayKeyForStart(record->cStartDate()));
}

void CountController::applicationWillTerminate()
{
    archiveExtensions();
    // The store's quit-time save has run already; what happens to the running work-times here
    // is saved now, so the next launch finds them as they were left, to the second.
    if (UserDefaults::standardUserDefaults()->integerForKey(DefaultsKeys::DetectIdle) != 0) {
        idleRunningWorkTimes();
    } else {
        const QList<TimeRecordMO *> running = currentCountingTimeRecords();
        for (TimeRecordMO *record : running)
            record->setCDuration(record->cDuration());
    }
    ManagedObjectContext *context = mainContext();
    if (context && context->hasChanges()) {
        const Result<void> saved = CoreDataController::sharedCoreDataController()->saveChangesWaitInContext(context);
        if (!saved)
            qCWarning(lcEngine) << "work-times not saved at quit:" << saved.error().description;
    }
    if (m_userNotifications)
        m_userNotifications->removeAllDeliveredNotifications();
    deactivateTimer();
}

QString CountController::publishArchiveURL() const
{
    return QDir(AppPaths::applicationFilesDirectory()).filePath(ExtensionQueue::FileName);
}
