#pragma once

#include <QObject>
#include <QPointer>

#include <optional>

class QMenu;
class QSystemTrayIcon;

// The tray item: shows the program in the panel and toggles the main window. Where the
// desktop has no tray, the main window opens at launch instead.
class StatusItemController : public QObject
{
    Q_OBJECT

public:
    explicit StatusItemController(QObject *parent = nullptr);
    ~StatusItemController() override;

    void activate();
    void deactivate();
    bool isActive() const { return m_active; }
    bool hasTray() const;
    // Tests pretend that a tray host is present, or absent, whatever the platform says.
    static void setTrayHostOverride(std::optional<bool> present);

private:
    QPointer<QSystemTrayIcon> m_trayIcon;
    QPointer<QMenu> m_menu;
    bool m_active = false;
};
