#pragma once

#include "extensions/Extension.h"
#include "extensions/ExtensionQueueHost.h"
#include "model/CountingEngineInterface.h"
#include "model/TimeRecordMO.h"
#include "platform/desktop/IdleTimeSource.h"
#include "platform/desktop/SessionMonitor.h"
#include "platform/desktop/UserNotifications.h"
#include "services/PeriodBounds.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class Extension;
class ExtensionQueue;
class ManagedObjectContext;
class TimelineMO;
class TimelineLocationMO;

// The counting engine: knows which work-times run, starts and stops them for the interface,
// keeps their durations current with a refresh timer (1 s while something is counted, 60 s
// otherwise) and drives what depends on counting: the idle watch, the reminder to count, the
// live reports to extensions, the counter values and the current timeline. One shared
// instance, kept for the run; its parts live in the CountController*.cpp files.
class CountController : public QObject, public CountingEngineInterface, public ExtensionQueueHost {
    Q_OBJECT

public:
    // How a running work-time is stopped; the values are those of the work-time model.
    using StopMode = TimeRecordMO::StopMode;

    // What to do with idle work-times.
    enum class IdleResolveMode { ContinueCounting = 0, StopAtLastIdle = 1, RestartCounting = 2 };
    Q_ENUM(IdleResolveMode)

    // Whether the periodic publish-and-save starts over (counting began) or goes on.
    enum class PublishReset { Begin, Continue };
    // Whether the reminder's delay starts again from now.
    enum class ReminderDelay { RestartNow, Keep };
    // Whether the idle notification offers to resume.
    enum class IdleNotificationText { WithResume, WithoutResume };
    enum class InsertPosition { Front, Back };

    // The desktop services the engine listens to; none of them is owned. Missing ones leave
    // their part quiet (no idle check, no sleep handling, no notifications).
    struct Services {
        IdleTimeSource *idleTimeSource = nullptr;
        SessionMonitor *sessionMonitor = nullptr;
        UserNotifications *userNotifications = nullptr;
    };

    static inline const QString ChangeOfRegionsNotification = QStringLiteral("ChangeOfRegions");
    static inline const QString CounterNotificationIdentifier = QStringLiteral("CounterNotification");
    static inline const QString ResolveIdleNotificationIdentifier = QStringLiteral("ResolveIdleNotification");
    static inline const QString ContinueCountingAction = QStringLiteral("CC");
    static inline const QString RestartCountingAction = QStringLiteral("RC");
    static inline const QString StopAtLastIdleAction = QStringLiteral("SLI");
    static inline const QString ExtensionsKey = QStringLiteral("Extensions");

    static constexpr double CountingRefreshSeconds = 1.0;
    static constexpr double IdleRefreshSeconds = 60.0;
    static constexpr double PublishIntervalSeconds = 60.0;
    static constexpr double LaunchPublishDelaySeconds = 2.0;
    static constexpr double NotificationDeliveryDelaySeconds = 1.0;
    // "detectIdleTime" and "counterNotificationDelay" are minutes within these bounds.
    static constexpr qint64 MinimumMinutes = 1;
    static constexpr qint64 MaximumMinutes = 1440;

    // The one engine, made on first use with no desktop services.
    static CountController *sharedCountController();
    // Makes the shared engine with these services (at launch, and in tests); answers the
    // existing one, services unchanged, when there is one already.
    static CountController *createSharedCountController(const Services &services);
    // Drops the shared engine (tests).
    static void resetSharedCountController();
    ~CountController() override;

    // Replace a service after creation; the engine listens to the new one from then on.
    void setIdleTimeSource(IdleTimeSource *source) { m_idleTimeSource = source; }
    IdleTimeSource *idleTimeSource() const { return m_idleTimeSource; }
    void setSessionMonitor(SessionMonitor *monitor);
    void setUserNotifications(UserNotifications *notifications);
    UserNotifications *userNotifications() const { return m_userNotifications; }

    // Running list and state.
    QList<TimeRecordMO *> currentCountingTimeRecords() const;
    TimeRecordMO *lastStartedTimeRecord() const { return m_lastStartedTimeRecord; }
    double lastStartedTimeRecordDuration() const { return m_lastStartedTimeRecordDuration; }
    double lastStartedTimeRecordRevenue() const;
    bool counting() const { return m_counting; }
    int countingCount() const { return m_countingCount; }
    QDateTime countingStopTime() const { return m_countingStopTime; }
    bool idleDetected() const { return m_idleDetected; }
    QDateTime lastPublishDate() const { return m_lastPublishDate; }
    double refreshInterval() const { return m_refreshInterval; }
    QObject *selectedTableItem() const { return m_selectedTableItem; }
    void setSelectedTableItem(QObject *item);
    QDateTime startOnSearchDate() const { return m_startOnSearchDate; }
    void setStartOnSearchDate(const QDateTime &date) { m_startOnSearchDate = date; }

    // Starts a work-time on the item (a work-time to continue, an addition item or record, a
    // new-work-time proposal) in the main context; null when there is no store.
    TimeRecordMO *startWithItem(QObject *item);
    // Stops one running work-time. Answers false, changing nothing, for an unknown mode.
    bool stopTimeRecord(TimeRecordMO *record, StopMode mode);
    // Stops every running work-time as the user would (the main window's stop button).
    void stopAll();
    bool addToCountingRecords(TimeRecordMO *record, InsertPosition position);
    void removeFromCountingRecords(TimeRecordMO *record) override;
    void setCountingCount(int count);

    void activateTimerWithInterval(double seconds);
    void deactivateTimer();
    void doRefreshTimer();
    void schedulePublishReset(PublishReset reset);

    // The end of the working day of the work-time's start day: now for a work-time started
    // today, else the latest end among that day's finished work-times; invalid when none.
    QDateTime lastWorkingTimeOfDayForTimeRecord(TimeRecordMO *record) override;
    void invalidateLastWorkingTimeOfDayForTimeRecord(TimeRecordMO *record);

    // The engine's share of the quit sequence; runs after the store's quit-time save.
    void applicationWillTerminate();

    // Idle and sleep.
    // `Start`: counting begins now, which an idle time over the limit cannot be right about (it
    // would end the new work-time at once, at no length): the user is taken as present then.
    enum class IdleCheck { Recheck, Start };
    void scheduleIdleObserver(IdleCheck check = IdleCheck::Recheck);
    // Stops the work-times stored as counting into the idle state when "detectIdle" is on.
    int idleRunningWorkTimes();
    // Stops every work-time stored as counting in `context` with `mode`; answers how many.
    int idleRunningRecordsUpdateDuration(StopMode mode, ManagedObjectContext *context);
    void restartIdleRecordsInContext(ManagedObjectContext *context);
    void registerNotifications();
    void unregisterNotifications();
    // Acts only on those of the list that are idle now.
    void resolveIdleMismatchForTimeRecords(const QList<TimeRecordMO *> &records, IdleResolveMode mode);
    // The input idle limit, in seconds.
    static double idleLimitSeconds();

    // Reminders to count and notifications.
    void scheduleCountingNotificationReset(ReminderDelay delay);
    void sendCountingNotification();
    void sendIdleNotificationWithResume(IdleNotificationText text);
    void handleNotificationActivated(
        const QString &identifier, UserNotifications::ActivationType type, const QString &actionIdentifier);
    static QString counterNotificationText(qint64 delayMinutes);
    static qint64 counterNotificationDelayMinutes();
    // Asked to show the main window in a display mode (0 normal, 2 search); the application
    // connects it to its window.
    void setShowWindowModeHandler(std::function<void(int mode)> handler) { m_showWindowMode = std::move(handler); }

    // Live reports to extensions.
    void publishStartForTimeRecord(TimeRecordMO *record);
    void publishStopForTimeRecord(TimeRecordMO *record) override;
    void publish() override;
    void armPublish(double delaySeconds) override;
    void cancelPublish() override;
    void dropReport(quint64 entry) override;
    void dropReports(const QString &extensionID, const QString &cause) override;
    QString publishArchiveURL() const;
    ExtensionQueue *extensionQueue() const { return m_queue; }
    QList<Extension *> extensions();
    void archiveExtensions() override;
    Extension *extensionWithUUID(const QString &uuid) override;
    // The extension editor's changes to the list; the engine owns the extensions.
    void addExtension(std::unique_ptr<Extension> extension);
    void removeExtension(Extension *extension);

    // Counter values: seconds and revenue over the chosen scope and period.
    double counterTime() const { return m_counterTime; }
    void setCounterTime(double seconds);
    // The running work-time's part is worked out every second only while the band or the status
    // item shows revenue; otherwise when this is read.
    double counterRevenue() const;
    void setCounterRevenue(double revenue);
    // The currencies whose amounts the counter's revenue holds as they are, for want of an
    // exchange rate into the default currency, in the order of their codes.
    const QStringList &counterUnconvertedCurrencies() const { return m_counterUnconvertedCurrencies; }
    void setCounterUnconvertedCurrencies(const QStringList &codes);
    QString counterLabelScope() const { return m_counterLabelScope; }
    void setCounterLabelScope(const QString &scope);
    QString counterLabelRange() const { return m_counterLabelRange; }
    void setCounterLabelRange(const QString &range);
    bool counterRecalculate() const { return m_counterRecalculate; }
    // Setting it asks for the base values to be summed again before the next update.
    void setCounterRecalculate(bool recalculate);
    void calculateCurrentSecondsAndRevenue();
    // Sums again when asked for, then sets counterTime and counterRevenue.
    void updateCounterValues();
    double counterBaseValueTime() const { return m_counterBaseValueTime; }
    double counterBaseValueRevenue() const { return m_counterBaseValueRevenue; }

    // Current timeline.
    TimelineMO *currentTimeline() override;
    TimelineMO *adjustedCurrentTimeline();
    void setCurrentTimeline(TimelineMO *timeline);
    bool selectNextTimeline();

Q_SIGNALS:
    void refreshed();
    void countingChanged(bool counting);
    void countingCountChanged(int count);
    void lastStartedTimeRecordChanged(TimeRecordMO *record);
    void lastStartedTimeRecordDurationChanged(double seconds);
    void counterTimeChanged(double seconds);
    void counterRevenueChanged(double revenue);
    void counterUnconvertedCurrenciesChanged(const QStringList &codes);
    // After counterTimeChanged and counterRevenueChanged, once for both when they move together.
    void counterValuesChanged();
    void counterLabelScopeChanged(const QString &scope);
    void counterLabelRangeChanged(const QString &range);
    void counterRecalculateChanged(bool recalculate);
    void currentTimelineChanged(TimelineMO *timeline);
    void idleDetectedChanged(bool detected);

private:
    // Today's bounds in the user's calendar, kept until the clock leaves them.
    const PeriodBounds &todayBounds(const QDateTime &now);
    // Drops the kept day bounds when the user's locale or time zone is not the one they were
    // worked out in.
    void followUserCalendar();
    // The key of the day `start` lies in, as dayKeyForDate gives it.
    const QString &dayKeyForStart(const QDateTime &start);
    static constexpr qsizetype MaximumCachedStartDays = 4096;
    explicit CountController(const Services &services);
    void startUp();
    ManagedObjectContext *mainContext() const;
    void setLastStartedTimeRecord(TimeRecordMO *record);
    void handleLastStartedDurationChanged();
    bool revenueShown();
    // The running work-time's revenue as of now, and the counter's with it, where a second left
    // them as they were.
    void takeStaleRevenue() const;
    // An amount of the running work-time's own currency in the default currency, which the
    // counter's sum is in; unchanged where no rate is known either way.
    double runningRevenueInDefaultCurrency(double revenue) const;
    // Rates or the list moved: the running work-time's part and the sum are worked out again.
    void handleRatesChanged();
    // Names the stored scope and period in labels that no subject has named yet.
    void nameCounterLabelsFromSettings();
    bool stopTimeRecordWithDuration(TimeRecordMO *record, StopMode mode, float duration);
    // Stops the work-times stored as counting; with `endAt` valid each ends there (never before
    // its start), else as the mode says.
    int stopCountingRecordsInContext(StopMode mode, ManagedObjectContext *context, const QDateTime &endAt);
    void handleSleepNote();
    void handleWakeNote();
    void loadExtensions();
    bool storedExtensionExists(const QString &uuid) const;
    QList<TimelineLocationMO *> currentTimelineLocations() const;
    static QString dayKeyForDate(const QDateTime &date);

    Services m_services;
    QPointer<IdleTimeSource> m_idleTimeSource;
    QPointer<SessionMonitor> m_sessionMonitor;
    QPointer<UserNotifications> m_userNotifications;
    QList<QPointer<TimeRecordMO>> m_currentCountingTimeRecords;
    QPointer<TimeRecordMO> m_lastStartedTimeRecord;
    QMetaObject::Connection m_lastStartedConnection;
    double m_lastStartedTimeRecordDuration = 0;
    mutable double m_lastStartedTimeRecordRevenue = 0;
    // Its revenue was left as it was by a second while no revenue was shown.
    mutable bool m_lastStartedRevenueStale = false;
    // The factor of the running work-time's currency into the default one, as last looked up.
    struct RunningRate {
        QString from;
        quint64 settingsRevision = 0;
        quint64 ratesGeneration = 0;
        double factor = 1.0;
        QString unconverted; // the code counted as it is, for want of a rate
    };
    mutable std::optional<RunningRate> m_runningRate;
    quint64 m_ratesGeneration = 0;
    // Whether the band or the status item shows revenue, as the settings said at that revision.
    std::optional<quint64> m_revenueShownRevision;
    bool m_revenueShown = true;
    int m_countingCount = 0;
    bool m_counting = false;
    QDateTime m_countingStopTime;
    bool m_idleDetected = false;
    QDateTime m_lastPublishDate;
    QPointer<QObject> m_selectedTableItem;
    QDateTime m_startOnSearchDate;
    QHash<QString, QDateTime> m_lastTimeOfDayDict;
    QHash<qint64, QString> m_dayKeyForStart; // start in ms since 1970 -> key of its day
    QString m_userCalendar; // the locale and zone the kept day bounds belong to
    std::array<QByteArray, 4> m_calendarVariables; // LC_ALL, LC_TIME, LANG and TZ at the last look-up
    qint64 m_zoneLookedUpAt = -1; // the minute of the last look-up of the system zone
    QString m_currentDayKey;
    PeriodBounds m_today;
    QDate m_refreshDay;
    double m_refreshInterval = 0;
    std::function<void(int)> m_showWindowMode;

    ExtensionQueue *m_queue = nullptr;
    QList<Extension *> m_extensions;
    // Stored extensions of kinds this build cannot load, with their place in the stored list;
    // stored back unchanged.
    QList<QPair<qsizetype, QVariant>> m_unloadedExtensions;
    bool m_extensionsLoaded = false;

    double m_counterBaseValueTime = 0;
    double m_counterBaseValueRevenue = 0;
    QStringList m_counterBaseUnconverted;
    QStringList m_counterUnconvertedCurrencies;
    // The scope has nothing to count (goal mode without a goal, client scope without a client).
    bool m_counterScopeEmpty = false;
    bool m_counterRecalculate = true;
    double m_counterTime = 0;
    mutable double m_counterRevenue = 0;
    bool m_updatingCounterValues = false;
    // Whether the counter counts down to a goal, as the settings said at that revision.
    quint64 m_counterModeRevision = 0;
    bool m_counterTowardsGoal = false;
    QString m_counterLabelScope;
    QString m_counterLabelRange;

    QPointer<TimelineMO> m_currentTimeline;
    bool m_currentTimelineRead = false;
};
