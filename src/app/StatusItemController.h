#pragma once

#include <QFont>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;
class StatusNotifierItem;

// The tray item: the program's image, dimmed while nothing counts, with the counter's time and
// revenue when the settings ask for them: beside the image in a panel that shows status-notifier
// items with a text, else in the tool tip (an XEmbed tray gives the image a square of its own).
// A left click toggles the main window or opens the status menu as the user chose; a right click
// always opens the menu. A status-notifier panel is used while one runs, the XEmbed tray
// otherwise; where the desktop has neither at launch, the main window opens instead.
class StatusItemController : public QObject {
    Q_OBJECT

public:
    static constexpr int ShowHideItemTag = 100001;
    static constexpr double LengthPadding = 38;
    enum class ClickButton { Left, Right };
    enum class ClickOutcome { Nothing, MenuOpened, WindowToggled };
    enum class TrayKind { None, SystemTray, StatusNotifier };
    Q_ENUM(TrayKind)

    explicit StatusItemController(QObject *parent = nullptr);
    // `notifierItem` (not owned) is the item for status-notifier panels; null where none can be.
    StatusItemController(StatusNotifierItem *notifierItem, QObject *parent);
    ~StatusItemController() override;

    void activate();
    void deactivate();
    bool isActive() const { return m_active; }
    // Whether a panel or a tray shows the item now.
    bool hasTray() const;
    TrayKind trayKind() const { return m_trayKind; }
    // Tests pretend that an XEmbed tray is present, or absent, whatever the platform says.
    static void setTrayHostOverride(std::optional<bool> present);

    bool counting() const { return m_counting; }
    void setCounting(bool counting);
    double counterTime() const { return m_counterTime; }
    bool statusMenuVisible() const { return m_statusMenuVisible; }
    void setStatusMenuVisible(bool visible);
    // The text beside the image; empty while nothing counts or nothing is to be shown.
    QString statusIconString();
    // The item's width in points for `text`, or for the current title when none is given.
    void adjustLengthForText(const std::optional<QString> &text);
    double length() const { return m_length; }

    // `at` is where the click was on the screen, when known.
    ClickOutcome statusButtonAction(ClickButton button, std::optional<QPoint> at = std::nullopt);
    void menuWillOpen() { setStatusMenuVisible(true); }
    void menuDidClose() { setStatusMenuVisible(false); }
    void menuNeedsUpdate();
    // While the main window shows, the item is drawn highlighted (a pressed button).
    bool highlightMode() const { return m_highlightMode; }
    void setHighlightMode(bool on);
    // Turns the highlight mode on and highlights the button now.
    void statusItemHighlight();
    bool isHighlighted() const { return m_highlightMode && m_highlighted; }

    QMenu *statusItemMenu() const;
    QAction *showHideAction() const;
    bool looksEnabled() const { return m_counting || m_statusMenuVisible; }
    // "VorloOn", or "VorloMenu" while the menu is open.
    QString imageName() const;
    // What the tray shows now: pushed to the tray only when it changes.
    QString toolTip() const { return m_shownToolTip; }
    QIcon icon() const { return m_shownIcon; }
    int trayUpdates() const { return m_trayUpdates; }

Q_SIGNALS:
    void menuPopupRequested();

private:
    void refreshItem();
    QIcon drawIcon() const;
    bool systemTrayAvailable() const;
    // Shows the item in the status-notifier panel while one runs, else in the XEmbed tray.
    void chooseTray();
    void showTrayIcon();
    void connectNotifierItem();

    QPointer<StatusNotifierItem> m_notifierItem;
    TrayKind m_trayKind = TrayKind::None;
    QPointer<QSystemTrayIcon> m_trayIcon;
    QPointer<QMenu> m_menu;
    QPointer<QAction> m_showHideAction;
    bool m_active = false;
    bool m_counting = false;
    double m_counterTime = 0;
    bool m_statusMenuVisible = false;
    bool m_highlightMode = false;
    bool m_highlighted = false;
    bool m_shownHighlighted = false;
    double m_length = LengthPadding;
    // The text and font the length was measured for: the title moves once a minute at most.
    std::optional<QString> m_measuredText;
    QFont m_measuredFont;
    // The settings the title follows, as of the defaults' revision they were read at (none is 0).
    quint64 m_titleSettingsRevision = 0;
    bool m_showTime = false;
    bool m_showRevenue = false;
    QString m_currency;
    QString m_shownTitle;
    QString m_shownToolTip;
    QString m_shownRateTip;
    QString m_shownImage;
    bool m_shownEnabled = false;
    bool m_shownOnce = false;
    QIcon m_shownIcon;
    int m_trayUpdates = 0;
};
