#pragma once

#include <QString>

// The settings keys the application shell registers, written once.
namespace DefaultsKeys {
inline const QString ShowWelcomeScreen = QStringLiteral("showWelcomeScreen");
inline const QString WindowSizeRaster = QStringLiteral("windowSizeRaster");
inline const QString CloseOnConcealed = QStringLiteral("closeOnConcealed");
inline const QString MenuBarClickAction = QStringLiteral("menuBarClickAction");
inline const QString MenuBarDisplayTime = QStringLiteral("menuBarDisplayTime");
inline const QString MenuBarDisplayRevenue = QStringLiteral("menuBarDisplayRevenue");
inline const QString MultiTimelineTracking = QStringLiteral("multiTimelineTracking");
inline const QString CounterNotification = QStringLiteral("counterNotification");
inline const QString CounterNotificationDelay = QStringLiteral("counterNotificationDelay");
inline const QString DetectIdle = QStringLiteral("detectIdle");
inline const QString DetectIdleTime = QStringLiteral("detectIdleTime");
inline const QString DetectIdleNotification = QStringLiteral("detectIdleNotification");
inline const QString StartAtLogin = QStringLiteral("StartAtLogin");
inline const QString CounterDisplayMode = QStringLiteral("counterDisplayMode");
inline const QString CounterDisplayTimeRange = QStringLiteral("counterDisplayTimeRange");
inline const QString CounterShowTime = QStringLiteral("counterShowTime");
inline const QString CounterShowRevenue = QStringLiteral("counterShowRevenue");
inline const QString CounterShowAlwaysSeconds = QStringLiteral("counterShowAlwaysSeconds");
inline const QString DefaultCurrency = QStringLiteral("DefaultCurrency");
inline const QString DefaultRevenuePerHour = QStringLiteral("DefaultRevenuePerHour");
inline const QString WorkingHoursPerDay = QStringLiteral("WorkingHoursPerDay");
inline const QString WorkingDaysPerWeek = QStringLiteral("WorkingDaysPerWeek");
inline const QString UseSelectedTimeline = QStringLiteral("UseSelectedTimeline");
inline const QString ValideTermination = QStringLiteral("valideTermination");
inline const QString ShowLocationTimelines = QStringLiteral("showLocationTimelines");
inline const QString ShowArchivedTimelines = QStringLiteral("showArchivedTimelines");
// The folder a document was last saved into, where the next save panel starts.
inline const QString LastSaveFolder = QStringLiteral("LastSaveFolder");
// Document edits a quit signal kept in a file of their own, or could not keep, told at the next
// launch: a list of {"Document", "File"} or {"Document", "Error"}.
inline const QString EditsKeptAtQuit = QStringLiteral("EditsKeptAtQuit");
} // namespace DefaultsKeys
