#pragma once

#include "preferences/HelpManager.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class ActionTableCellView;
class GeneralLoginItemController;
class IdleTimeSource;
class QCheckBox;
class QLabel;
class BoundedSpinBox;
class QToolButton;

// What the General pane reaches beyond the user defaults; any of them may be missing. (Outside
// the pane, so that its member defaults are there for the constructor's default argument.)
struct GeneralPaneServices {
    QPointer<IdleTimeSource> idleTimeSource;
    // Re-arm the reminder to count and the idle check with the changed settings.
    std::function<void()> rescheduleCountObserver;
    std::function<void()> rescheduleIdleObserver;
    // Empty: the standard autostart folder.
    QString autostartDirectory;
    // Where the help pages are copied to, and what opens them (empty: HelpManager's own).
    QString helpFolder = {};
    HelpManager::UrlOpener openUrl = {};
};

// The "General" preferences pane: reminders, idle detection, counting and window settings bound
// to the user defaults, and the start-at-login switch.
class GeneralViewController : public QWidget {
    Q_OBJECT

public:
    using Services = GeneralPaneServices;

    // The anchor of the help book's page on the preferences.
    static inline const QString SettingsHelpAnchor = QStringLiteral("idx_settings");

    explicit GeneralViewController(const Services &services = {}, QWidget *parent = nullptr);

    void rescheduleCountObserver();
    void rescheduleIdleObserver1();
    // Registers or removes the login item as the check box now shows; a failure is shown in
    // the pane and the box returns to the real state.
    void startAtLogin();
    // Opens the help book at its page on the preferences; a failure is shown in the pane.
    void openHelp();

    QCheckBox *startAtLoginButton() const { return m_startAtLogin; }
    BoundedSpinBox *counterNotificationDelayBox() const { return m_notificationDelay; }
    BoundedSpinBox *detectIdleTimeBox() const { return m_idleTime; }
    QLabel *messageLabel() const { return m_message; }
    QToolButton *helpButton() const { return m_helpButton; }
    ActionTableCellView *cellForKey(const QString &preferenceKey) const;
    GeneralLoginItemController *loginItem() const { return m_loginItem; }

private:
    ActionTableCellView *addCell(const QString &title, const QString &key);
    BoundedSpinBox *addMinutesBox(const QString &label, const QString &key, int minimum, int maximum);

    Services m_services;
    GeneralLoginItemController *m_loginItem = nullptr;
    QCheckBox *m_startAtLogin = nullptr;
    BoundedSpinBox *m_notificationDelay = nullptr;
    BoundedSpinBox *m_idleTime = nullptr;
    QLabel *m_message = nullptr;
    QToolButton *m_helpButton = nullptr;
    QList<ActionTableCellView *> m_cells;
};
