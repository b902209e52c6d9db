/*
 * Keeps the tray item in step with the counting engine. Engine signals and changed settings lead
 * to refreshItem(), which builds the title, compares the whole appearance with what was last shown
 * and passes on only a difference. activate() builds the menu and picks the tray, a
 * status-notifier panel before the system tray; the choice is made again when the panel comes or
 * goes. Clicks from either kind of tray meet in statusButtonAction(), which follows the click
 * setting.
 */
#include "app/StatusItemController.h"

#include "app/AppDelegate.h"
#include "app/AppLog.h"
#include "engine/CountController.h"
#include "mainwindow/MainWindowController.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/StatusNotifierItem.h"
#include "services/DefaultsKeys.h"
#include "services/FormatOptions.h"
#include "services/Formatting.h"
#include "services/MissingRateText.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QSvgRenderer>
#include <QSystemTrayIcon>

namespace {
// Without a value the platform is asked; a value replaces the answer about the system tray only,
// not the notifier item's own availability.
std::optional<bool> s_trayHostOverride;
const QString kAdjustLength = QStringLiteral("adjustLengthForText");
constexpr int kIconSize = 22;

// A text as wide as the widest title of its kind, for the panel to keep room for: the digits of
// most faces share one width, so each becomes a zero.
QString labelGuide(const QString &title)
{
    QString guide = title;
    // "1:23:45" becomes "0:00:00", so the guide stays the same from second to second and changes
    // only when the title gains or loses a character.
    for (QChar &c : guide) {
        if (c.isDigit())
            c = u'0';
    }
    return guide;
}
} // namespace

StatusItemController::StatusItemController(QObject *parent)
    : StatusItemController(nullptr, parent)
{
}

StatusItemController::StatusItemController(StatusNotifierItem *notifierItem, QObject *parent)
    : QObject(parent)
    , m_notifierItem(notifierItem)
{
    // The images live in the static library, whose resource object nothing else references.
    Q_INIT_RESOURCE(vorlo);
    // The engine comes up with the status item and opens the store.
    CountController *counter = CountController::sharedCountController();
    // The engine's present values are taken over before the connections are made, so only later
    // changes arrive as signals.
    m_counting = counter->counting();
    m_counterTime = counter->counterTime();
    // At once when counting begins or ends, and again on every tick in case a change was missed.
    connect(counter, &CountController::countingChanged, this, &StatusItemController::setCounting);
    // A tick that brings no change ends in setCounting() without a refresh; the title itself
    // follows counterValuesChanged.
    connect(counter, &CountController::refreshed, this, [this, counter] { setCounting(counter->counting()); });
    connect(counter, &CountController::counterValuesChanged, this, [this, counter] {
        m_counterTime = counter->counterTime();
        refreshItem();
    });
    connect(counter, &CountController::counterUnconvertedCurrenciesChanged, this, [this] { refreshItem(); });
    connect(UserDefaults::standardUserDefaults(), &UserDefaults::valueChanged, this, [this](const QString &key) {
        using namespace DefaultsKeys;
        if (key == MenuBarDisplayTime || key == MenuBarDisplayRevenue || key == DefaultCurrency)
            refreshItem();
        // 3 is the click action that opens the menu in statusButtonAction(); the notifier item has
        // to know it as well. activate() sets the same flag at the start.
        if (key == MenuBarClickAction && m_notifierItem)
            m_notifierItem->setItemIsMenu(UserDefaults::standardUserDefaults()->integerForKey(MenuBarClickAction) == 3);
    });
    connectNotifierItem();
}

void StatusItemController::connectNotifierItem()
{
    if (!m_notifierItem)
        return;
    StatusNotifierItem *item = m_notifierItem;
    // Before activation there is nothing to choose; activate() calls chooseTray() itself.
    connect(item, &StatusNotifierItem::availableChanged, this, [this] {
        if (m_active)
            chooseTray();
    });
    // QPoint counts (0, 0) as null, which is taken here as no position given; statusButtonAction()
    // then uses the cursor's place.
    auto at = [](const QPoint &point) { return point.isNull() ? std::nullopt : std::optional<QPoint>(point); };
    connect(item, &StatusNotifierItem::activated, this,
        [this, at](const QPoint &point) { statusButtonAction(ClickButton::Left, at(point)); });
    connect(item, &StatusNotifierItem::contextMenuRequested, this,
        [this, at](const QPoint &point) { statusButtonAction(ClickButton::Right, at(point)); });
    connect(item, &StatusNotifierItem::menuAboutToShow, this, &StatusItemController::menuNeedsUpdate);
    connect(item, &StatusNotifierItem::menuOpened, this, &StatusItemController::menuWillOpen);
    connect(item, &StatusNotifierItem::menuClosed, this, &StatusItemController::menuDidClose);
}

StatusItemController::~StatusItemController()
{
    // The menu is made without a parent, so it has to be deleted by hand.
    delete m_menu;
}

QMenu *StatusItemController::statusItemMenu() const
{
    return m_menu;
}

QAction *StatusItemController::showHideAction() const
{
    return m_showHideAction;
}

void StatusItemController::setTrayHostOverride(std::optional<bool> present)
{
    s_trayHostOverride = present;
}

bool StatusItemController::hasTray() const
{
    return (m_notifierItem && m_notifierItem->isAvailable()) || systemTrayAvailable();
}

bool StatusItemController::systemTrayAvailable() const
{
    if (s_trayHostOverride)
        return *s_trayHostOverride;
    return QGuiApplication::platformName() != u"offscreen" && QSystemTrayIcon::isSystemTrayAvailable();
}

void StatusItemController::activate()
{
    if (m_active)
        return;
    // Set before the tray is chosen, so that a panel appearing from now on is acted upon.
    m_active = true;
    m_menu = new QMenu;
    m_showHideAction = m_menu->addAction(tr("Show Vorlo"), this, [] {
        if (AppDelegate *app = AppDelegate::shared())
            app->toggleWindowAtPoint({}, 0);
    });
    // The tag marks this entry independently of its text, which changes between show and hide and
    // with the language.
    m_showHideAction->setData(ShowHideItemTag);
    m_menu->addSeparator();
    m_menu->addAction(tr("Preferences..."), this, [] {
        if (AppDelegate *app = AppDelegate::shared())
            app->openPreferences();
    });
    m_menu->addAction(tr("Edit Extensions..."), this, [] {
        if (AppDelegate *app = AppDelegate::shared())
            app->openExtensionEditior();
    });
    m_menu->addSeparator();
    m_menu->addAction(tr("Quit Vorlo"), this, [] {
        if (AppDelegate *app = AppDelegate::shared())
            app->terminate();
    });
    // These serve the Qt menu, opened by the tray icon or by popUp(). The notifier item's own menu
    // signals reach the same three methods through connectNotifierItem().
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        menuNeedsUpdate();
        menuWillOpen();
    });
    connect(m_menu, &QMenu::aboutToHide, this, &StatusItemController::menuDidClose);
    if (m_notifierItem) {
        m_notifierItem->setMenuActions(m_menu->actions());
        m_notifierItem->setItemIsMenu(
            UserDefaults::standardUserDefaults()->integerForKey(DefaultsKeys::MenuBarClickAction) == 3);
    }
    // Makes refreshItem() skip its comparison and draw in any case. That has to happen before
    // chooseTray(), since a tray icon made there copies the stored icon and tool tip.
    m_shownOnce = false;
    refreshItem();
    chooseTray();
    if (m_trayKind == TrayKind::None) {
        qCInfo(lcApp) << "no tray host: the main window opens at launch";
        // Deferred to the event loop, so the window does not open in the middle of activate();
        // deactivate() cancels it if it is still waiting.
        Scheduler::shared()->arm(this, QStringLiteral("showWithoutTray"), {}, 0, [] {
            if (AppDelegate *app = AppDelegate::shared())
                app->showWindowMode(0);
        });
    }
}

void StatusItemController::chooseTray()
{
    // The XEmbed tray is asked only while no panel shows the item: the platform's own tray icon
    // would otherwise become a second status-notifier item.
    TrayKind kind = TrayKind::None;
    if (m_notifierItem && m_notifierItem->isAvailable())
        kind = TrayKind::StatusNotifier;
    else if (systemTrayAvailable())
        kind = TrayKind::SystemTray;
    if (kind == TrayKind::SystemTray && !m_trayIcon)
        showTrayIcon();
    // When a panel takes over or the tray goes away, the old icon is removed, so that the item
    // never shows in both places.
    if (kind != TrayKind::SystemTray && m_trayIcon) {
        m_trayIcon->hide();
        delete m_trayIcon;
    }
    // From here on only a change of kind matters, so a repeated choice is not logged again.
    if (kind == m_trayKind)
        return;
    m_trayKind = kind;
    switch (kind) {
    case TrayKind::StatusNotifier:
        qCInfo(lcApp) << "status item: in a status-notifier panel";
        break;
    case TrayKind::SystemTray:
        qCInfo(lcApp) << "status item: in the system tray";
        break;
    case TrayKind::None:
        qCInfo(lcApp) << "status item: no tray shows it";
        break;
    }
}

void StatusItemController::showTrayIcon()
{
    m_trayIcon = new QSystemTrayIcon(this);
    // QSystemTrayIcon does not take ownership of the menu, so the same menu outlives the icon when
    // the tray changes.
    m_trayIcon->setContextMenu(m_menu);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // The tray opens the context menu on a right click by itself.
        if (reason == QSystemTrayIcon::Trigger)
            statusButtonAction(ClickButton::Left);
    });
    // A new icon starts with what refreshItem() stored last; later changes reach it from there.
    m_trayIcon->setIcon(m_shownIcon);
    m_trayIcon->setToolTip(m_shownToolTip);
    m_trayIcon->show();
}

void StatusItemController::deactivate()
{
    m_active = false;
    // Drops the waiting window opening and the waiting width measurement, so neither runs for an
    // inactive item.
    Scheduler::shared()->cancelAll(this);
    if (m_trayIcon)
        m_trayIcon->hide();
    delete m_trayIcon;
    m_trayKind = TrayKind::None;
}

void StatusItemController::setCounting(bool counting)
{
    if (counting == m_counting)
        return;
    m_counting = counting;
    refreshItem();
}

void StatusItemController::setStatusMenuVisible(bool visible)
{
    m_statusMenuVisible = visible;
    refreshItem();
}

void StatusItemController::setHighlightMode(bool on)
{
    m_highlightMode = on;
    // Leaving the mode also drops the highlight, so switching the mode on again starts without
    // one.
    if (!on)
        m_highlighted = false;
    refreshItem();
}

void StatusItemController::statusItemHighlight()
{
    m_highlightMode = true;
    m_highlighted = true;
    refreshItem();
}

QString StatusItemController::imageName() const
{
    return m_statusMenuVisible ? QStringLiteral("VorloMenu") : QStringLiteral("VorloOn");
}

QString StatusItemController::statusIconString()
{
    // Asked every second: the settings are read again only once they have moved.
    if (m_titleSettingsRevision != UserDefaults::revision()) {
        const UserDefaults *defaults = UserDefaults::standardUserDefaults();
        m_titleSettingsRevision = UserDefaults::revision();
        m_showTime = defaults->boolForKey(DefaultsKeys::MenuBarDisplayTime);
        m_showRevenue = defaults->boolForKey(DefaultsKeys::MenuBarDisplayRevenue);
        m_currency = defaults->stringForKey(DefaultsKeys::DefaultCurrency);
    }
    // The measurement waits because m_shownTitle still holds the former title here: refreshItem()
    // stores the new, empty one only after this method returns, and adjustLengthForText() without
    // a text measures m_shownTitle.
    if (!m_counting || (!m_showTime && !m_showRevenue)) {
        // Measured again only when the shown text is to change, not on every second.
        if (!m_shownOnce || !m_shownTitle.isEmpty())
            Scheduler::shared()->rearm(this, kAdjustLength, {}, 0.01, [this] { adjustLengthForText(std::nullopt); });
        return QString();
    }
    CountController *counter = CountController::sharedCountController();
    const double time = counter->counterTime();
    // A time below zero means the goal is passed, and the message then replaces both the time and
    // the revenue. At exactly zero the normal title is still built.
    if (time < 0)
        return tr("Goal !!!");
    QStringList parts;
    if (m_showTime) {
        // These options never change and are built once; those for the revenue carry the currency
        // and are built on each call.
        static const QVariantMap options { { FormatOptions::CustomUnits, 0 }, { FormatOptions::Style, 1 },
            { FormatOptions::UnitsFormat, QStringLiteral("hr:min:sec") } };
        parts.append(Formatting::stringForDuration(time, options));
    }
    if (m_showRevenue) {
        const QVariantMap options { { FormatOptions::CurrenctSymbol, m_currency }, { FormatOptions::Decimals, 2 },
            { FormatOptions::ThousandsSeperator, true } };
        parts.append(MissingRateText::markedAmount(
            Formatting::stringForRevenue(counter->counterRevenue(), options), counter->counterUnconvertedCurrencies()));
    }
    // Empty parts would leave a stray space in the joined title: "1:00:00" with an empty revenue
    // gives "1:00:00", not "1:00:00 ".
    parts.removeAll(QString());
    const QString title = parts.join(u' ');
    adjustLengthForText(title);
    return title;
}

void StatusItemController::adjustLengthForText(const std::optional<QString> &text)
{
    const QString measured = text ? *text : m_shownTitle;
    const QFont font = QGuiApplication::font();
    // The width depends on both text and font, so it is kept only while both are the same as at
    // the last measurement.
    if (m_measuredText == measured && m_measuredFont == font)
        return;
    m_measuredText = measured;
    m_measuredFont = font;
    m_length = QFontMetricsF(font).horizontalAdvance(measured) + LengthPadding;
}

StatusItemController::ClickOutcome StatusItemController::statusButtonAction(
    ClickButton button, std::optional<QPoint> at)
{
    // The cursor's position stands in when the tray sent none.
    const QPoint point = at.value_or(QCursor::pos());
    auto popUp = [this, point] {
        // Announced before the menu opens and also on the offscreen platform, where no menu
        // appears; the outcome is MenuOpened in both cases.
        Q_EMIT menuPopupRequested();
        if (m_menu && QGuiApplication::platformName() != u"offscreen")
            m_menu->popup(point);
        return ClickOutcome::MenuOpened;
    };
    // A right click opens the menu whatever the setting says. For a left click 3 opens the menu, 1
    // toggles the window and other values do nothing.
    if (button == ClickButton::Right)
        return popUp();
    const qint64 action = UserDefaults::standardUserDefaults()->integerForKey(DefaultsKeys::MenuBarClickAction);
    if (action == 3)
        return popUp();
    if (action == 1) {
        if (AppDelegate *app = AppDelegate::shared())
            app->toggleWindowAtPoint(point, 0);
        return ClickOutcome::WindowToggled;
    }
    return ClickOutcome::Nothing;
}

void StatusItemController::menuNeedsUpdate()
{
    if (!m_showHideAction)
        return;
    MainWindowController *window = MainWindowController::sharedMainWindowController();
    // A visible window that counts as occluded is treated as not shown, so the entry offers to
    // show it.
    const bool shown = window->isVisible() && !window->occluded();
    m_showHideAction->setText(shown ? tr("Hide Vorlo") : tr("Show Vorlo"));
    qCDebug(lcApp) << "status menu show/hide item:" << m_showHideAction->text();
}

QIcon StatusItemController::drawIcon() const
{
    // The image alone: a tray gives the item a square, and a title drawn beside the image would
    // be squeezed into it unreadably. The title goes to the tool tip.
    const int width = kIconSize;
    // Twice the size with a pixel ratio of 2: the pixmap has 44 by 44 pixels, while the painter
    // below works in coordinates from 0 to 22.
    QPixmap pixmap(width * 2, kIconSize * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn before the image, so the translucent white lies behind it, and before the opacity is
    // lowered, so it is not dimmed with it.
    if (isHighlighted()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 64));
        painter.drawRoundedRect(QRectF(0, 0, width, kIconSize), 4, 4);
    }
    if (!looksEnabled())
        painter.setOpacity(0.45);
    QSvgRenderer image(u":/mainwindow/" + imageName() + u".svg");
    image.render(&painter, QRectF(0, 0, kIconSize, kIconSize));
    // The painter has to let go of the pixmap before the icon takes it over.
    painter.end();
    return QIcon(pixmap);
}

void StatusItemController::refreshItem()
{
    // Has to run first: it rereads changed settings into m_showRevenue and m_currency, which the
    // rate text below uses.
    const QString title = statusIconString();
    const bool enabled = looksEnabled();
    // What the revenue in the title holds unconverted, named below the title.
    const QString rateTip = m_showRevenue && !title.isEmpty()
        ? MissingRateText::toolTip(CountController::sharedCountController()->counterUnconvertedCurrencies(), m_currency)
        : QString();
    // The tray is told only of a change: the time text moves once a minute at most.
    if (m_shownOnce && title == m_shownTitle && enabled == m_shownEnabled && imageName() == m_shownImage
        && isHighlighted() == m_shownHighlighted && rateTip == m_shownRateTip)
        return;
    // Each value compared above is recorded here. A new part of the appearance needs both its
    // comparison and its record: without the first a change goes unseen, without the second each
    // call counts as a change.
    m_shownRateTip = rateTip;
    m_shownHighlighted = isHighlighted();
    m_shownOnce = true;
    m_shownTitle = title;
    m_shownEnabled = enabled;
    m_shownImage = imageName();
    // A title of "1:02:03" gives the tool tip "Vorlo: 1:02:03"; without a title the name stands
    // alone.
    m_shownToolTip = title.isEmpty() ? QStringLiteral("Vorlo") : QStringLiteral("Vorlo: ") + title;
    if (!rateTip.isEmpty())
        m_shownToolTip += u'\n' + rateTip;
    m_shownIcon = drawIcon();
    ++m_trayUpdates;
    if (m_trayIcon) {
        m_trayIcon->setIcon(m_shownIcon);
        m_trayIcon->setToolTip(m_shownToolTip);
    }
    // Told even while no panel runs, so that one that comes shows the item as it is.
    if (m_notifierItem) {
        m_notifierItem->setIcon(m_shownIcon);
        // The name is passed as a heading of its own here, so the text below it starts with the
        // bare title.
        m_notifierItem->setToolTip(QStringLiteral("Vorlo"), rateTip.isEmpty() ? title : title + u'\n' + rateTip);
        m_notifierItem->setLabel(title, labelGuide(title));
    }
}
