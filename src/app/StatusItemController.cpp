#include "app/StatusItemController.h"

#include "app/AppDelegate.h"
#include "app/AppLog.h"
#include "app/CountController.h"
#include "platform/Scheduler.h"

#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

StatusItemController::StatusItemController(QObject *parent) : QObject(parent)
{
    // The engine comes up with the status item and opens the store.
    CountController::sharedCountController();
}

StatusItemController::~StatusItemController()
{
    delete m_menu;
}

namespace {
std::optional<bool> s_trayHostOverride;
} // namespace

void StatusItemController::setTrayHostOverride(std::optional<bool> present)
{
    s_trayHostOverride = present;
}

bool StatusItemController::hasTray() const
{
    if (s_trayHostOverride)
        return *s_trayHostOverride;
    return QGuiApplication::platformName() != u"offscreen" && QSystemTrayIcon::isSystemTrayAvailable();
}

void StatusItemController::activate()
{
    if (m_active)
        return;
    m_active = true;
    if (!hasTray()) {
        qCInfo(lcApp) << "no tray host: the main window opens at launch";
        Scheduler::shared()->arm(this, QStringLiteral("showWithoutTray"), {}, 0, [] {
            if (AppDelegate *app = AppDelegate::shared())
                app->showWindowMode(0);
        });
        return;
    }
    m_menu = new QMenu;
    m_menu->addAction(tr("Show Vorlo"), this, [] {
        if (AppDelegate *app = AppDelegate::shared())
            app->showWindow();
    });
    m_menu->addSeparator();
    m_menu->addAction(tr("Quit Vorlo"), this, [] {
        if (AppDelegate *app = AppDelegate::shared())
            app->terminate();
    });
    m_trayIcon = new QSystemTrayIcon(QIcon(QStringLiteral(":/images/statusItem.svg")), this);
    m_trayIcon->setToolTip(QStringLiteral("Vorlo"));
    m_trayIcon->setContextMenu(m_menu);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            if (AppDelegate *app = AppDelegate::shared())
                app->toggleWindowAtPoint({}, 0);
    });
    m_trayIcon->show();
}

void StatusItemController::deactivate()
{
    m_active = false;
    if (m_trayIcon)
        m_trayIcon->hide();
    delete m_trayIcon;
}
