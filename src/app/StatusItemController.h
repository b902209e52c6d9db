#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>

#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;

// The tray item: the program's image, dimmed while nothing counts, with the counter's time and
// revenue in its tool tip when the settings ask for them (a tray shows the image alone). A left click
// toggles the main window or opens the status menu as the user chose; a right click always opens
// the menu. Where the desktop has no tray, the main window opens at launch instead.
class StatusItemController : public QObject {
    Q_OBJECT

public:
    static constexpr int ShowHideItemTag = 100001;
    static constexpr double LengthPadding = 38;
    enum class ClickButton { Left, Right };
    enum class ClickOutcome { Nothing, MenuOpened, WindowToggled };

    explicit StatusItemController(QObject *parent = nullptr);
    ~StatusItemController() override;

    void activate();
    void deactivate();
    bool isActive() const { return m_active; }
    bool hasTray() const;
    // Tests pretend that a tray host is present, or absent, whatever the platform says.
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

    ClickOutcome statusButtonAction(ClickButton button);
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
    QString m_shownTitle;
    QString m_shownToolTip;
    QString m_shownImage;
    bool m_shownEnabled = false;
    bool m_shownOnce = false;
    QIcon m_shownIcon;
    int m_trayUpdates = 0;
};
