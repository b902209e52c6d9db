#include "app/AppDelegate.h"

#include "additions/AdditionType.h"
#include "additions/AdditionTypeEvent.h"
#include "additions/AdditionTypeReminder.h"
#include "additions/context/AdditionTypeContext.h"
#include "additions/location/AdditionTypeLocation.h"
#include "additions/things/AdditionTypeThings.h"
#include "app/AppLog.h"
#include "app/CalendarServices.h"
#include "app/EngineListActions.h"
#include "app/EngineWindowServices.h"
#include "app/ScriptRunnerThingsCalls.h"
#include "app/StatusItemController.h"
#include "contacts/ContactController.h"
#include "engine/CountController.h"
#include "extensions/Extension.h"
#include "extensions/csv/AppDocumentController.h"
#include "extensions/editor/CalendarMenuSource.h"
#include "extensions/editor/ExtensionEditorWindowController.h"
#include "extensions/script/ScriptRunner.h"
#include "inspectors/InspectorInstallation.h"
#include "inspectors/editors/DateEditorWindowController.h"
#include "inspectors/editors/DurationEditorWindowController.h"
#include "inspectors/editors/RevenueEditorWindowController.h"
#include "location/LocationController.h"
#include "location/LocationControllerAdapter.h"
#include "mainwindow/ListAdditionSource.h"
#include "mainwindow/ListJournalRows.h"
#include "mainwindow/ListMainPage.h"
#include "mainwindow/ListSourcesOfAdditions.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowController.h"
#include "model/RecordDictionary.h"
#include "model/VorloModel.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/FreedesktopStatusNotifierItem.h"
#include "platform/desktop/FreedesktopUserNotifications.h"
#include "platform/desktop/LogindSessionMonitor.h"
#include "platform/desktop/SystemIdleTimeSource.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "preferences/ControlViewController.h"
#include "preferences/PreferencesWindowController.h"
#include "services/CurrencyCodes.h"
#include "services/CurrencyController.h"
#include "services/DefaultsKeys.h"
#include "shortcuts/ShortcutController.h"
#include "store/AppPaths.h"
#include "store/CloudController.h"
#include "store/ModelNotifications.h"
#include "windows/AboutPanelWindowController.h"
#include "windows/RatesWindowController.h"
#include "windows/WelcomeWindowController.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QEvent>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

namespace {
AppDelegate *s_shared = nullptr;

// The window can outlive the delegate (tests, the quit): then there is no status item to tell.
StatusItemController *currentStatusItem()
{
    AppDelegate *app = AppDelegate::shared();
    return app ? app->statusItemViewController() : nullptr;
}

// Highlights the status item while the main window is on screen.
class StatusHighlightFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            Scheduler::shared()->rearm(this, QStringLiteral("statusItemHighlight"), {}, 0, [] {
                if (StatusItemController *item = currentStatusItem())
                    item->statusItemHighlight();
            });
        } else if (event->type() == QEvent::Hide) {
            Scheduler::shared()->cancel(this, QStringLiteral("statusItemHighlight"));
            if (StatusItemController *item = currentStatusItem())
                item->setHighlightMode(false);
        }
        return QObject::eventFilter(watched, event);
    }
};

const QString kExecutableName = QStringLiteral("vorlo");
const QString kVersion = QStringLiteral(VORLO_VERSION);
const QString kBuild = QStringLiteral(VORLO_BUILD);
} // namespace

AppDelegate *AppDelegate::shared()
{
    return s_shared;
}

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent)
{
    initialize();
    s_shared = this;
    ShellServices::setShared(this);
}

AppDelegate::~AppDelegate()
{
    if (m_launched)
        tearDownSharedInstances();
    if (m_listPage) {
        MainWindowController::sharedMainWindowController()->setListPage(nullptr);
        MainWindowController::sharedMainWindowController()->setServices(nullptr);
    }
    if (s_shared == this)
        s_shared = nullptr;
    if (ShellServices::shared() == this)
        ShellServices::setShared(nullptr);
    if (m_calendarServices && AdditionSourcesInterface::shared() == m_calendarServices)
        AdditionSourcesInterface::setShared(nullptr);
}

void AppDelegate::tearDownSharedInstances()
{
    // Every window first, as they show what the controllers below hold; then the controllers
    // and sources in the reverse order of the launch. All of it while the application object
    // exists, so that nothing is left for static destruction.
    ExtensionEditorWindowController::releaseSharedWindowController();
    RatesWindowController::setSharedWindowController(nullptr);
    AboutPanelWindowController::releaseSharedWindowController();
    WelcomeWindowController::releaseSharedWindowController();
    DateEditorWindowController::releaseSharedWindowController();
    DurationEditorWindowController::releaseSharedWindowController();
    RevenueEditorWindowController::releaseSharedWindowController();
    if (m_listPage) {
        MainWindowController::sharedMainWindowController()->setListPage(nullptr);
        MainWindowController::sharedMainWindowController()->setServices(nullptr);
    }
    MainWindowController::releaseSharedMainWindowController();
    m_listPage.reset();
    PreferencesWindowController::releaseSharedWindowController();
    AppDocumentController::releaseSharedDocumentController();

    ScriptRunner::setShared(nullptr);
    CalendarMenuSource::setShared(nullptr);
    ListAdditionSources::shared()->clear();
    m_additionArray.clear();
    AdditionTypeThings::setSharedAdditionType(nullptr);
    AdditionTypeContext::setSharedAdditionType(nullptr);
    AdditionTypeLocation::setSharedAdditionType(nullptr);
    AdditionTypeEvent::releaseSharedAdditionType();
    AdditionTypeReminder::releaseSharedAdditionType();
    LocationInterface::setShared(nullptr);
    ThingsScriptCalls::setShared(nullptr);
    ShortcutController::resetSharedShortcutController();
    m_shortcutController = nullptr;
    ContactController::resetSharedContactController();
    m_contactController = nullptr;
    LocationController::setSharedLocationController(nullptr);
    m_locationController = nullptr;
    m_cloudController = nullptr;
    CloudController::releaseSharedCloudController();
}

QVariantMap AppDelegate::registeredDefaults()
{
    using namespace DefaultsKeys;
    const QString systemCurrency = CurrencyCodes::osCurrencyCode();
    return {
        { ShowWelcomeScreen, true },
        { WindowSizeRaster, qint64(1) },
        { CloseOnConcealed, true },
        { MenuBarClickAction, qint64(1) },
        { MenuBarDisplayTime, false },
        { MenuBarDisplayRevenue, false },
        { MultiTimelineTracking, true },
        { CounterNotification, true },
        { CounterNotificationDelay, qint64(5) },
        { DetectIdle, true },
        { DetectIdleTime, qint64(15) },
        { DetectIdleNotification, true },
        { StartAtLogin, false },
        { CounterDisplayMode, qint64(1) },
        { CounterDisplayTimeRange, qint64(1) },
        { CounterShowTime, true },
        { CounterShowRevenue, false },
        { CounterShowAlwaysSeconds, true },
        { DefaultCurrency, systemCurrency.isEmpty() ? QStringLiteral("EUR") : systemCurrency },
        { DefaultRevenuePerHour, qint64(80) },
        { WorkingHoursPerDay, qint64(8) },
        { WorkingDaysPerWeek, qint64(5) },
        { UseSelectedTimeline, false },
        { ValideTermination, true },
        { ShowLocationTimelines, false },
        { ShowArchivedTimelines, false },
    };
}

void AppDelegate::initialize()
{
    // Registering again is harmless, and covers a defaults object installed since (tests).
    UserDefaults::standardUserDefaults()->registerDefaults(registeredDefaults());
    CoreDataController::setDefaultModelFactory(&VorloModel::create);
    CloudController::setDefaultRecordCoding({ &RecordDictionary::dictForEntity, &RecordDictionary::updateWithDict,
        &RecordDictionary::iCloudAttributeNames });
}

void AppDelegate::normaliseDefaultCurrency()
{
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    if (!defaults->hasStoredValue(DefaultsKeys::DefaultCurrency))
        return;
    const QString stored = defaults->stringForKey(DefaultsKeys::DefaultCurrency);
    const QString code = CurrencyCodes::currencyCodeForLocalIdentifier(stored);
    if (code.isEmpty())
        defaults->removeObjectForKey(DefaultsKeys::DefaultCurrency);
    else if (code != stored)
        defaults->setObject(code, DefaultsKeys::DefaultCurrency);
}

void AppDelegate::applicationDidFinishLaunching()
{
    initialize();
    normaliseDefaultCurrency();

    // The status item brings the counting engine up; the engine is made just before it, so that
    // it starts with the desktop's services and knows the extension kinds when it reads the
    // stored extension list.
    // The calendar store comes first: the calendar sources and extensions look for it when made.
    if (!m_calendarServices) {
        m_calendarServices = std::make_shared<CalendarServices>();
        m_calendarServices->install();
        AdditionSourcesInterface::setShared(m_calendarServices);
    }
    Extension::registerStandardKinds();
    // Read before the engine marks this run as not yet ended.
    CoreDataController::sharedCoreDataController()->setLastRunEndedCleanly(
        UserDefaults::standardUserDefaults()->boolForKey(DefaultsKeys::ValideTermination));
    const QDBusConnection sessionBus = QDBusConnection::sessionBus();
    auto *idleTimeSource = new SystemIdleTimeSource(sessionBus, qEnvironmentVariable("DISPLAY"), this);
    CountController::createSharedCountController(
        { idleTimeSource, new LogindSessionMonitor(QDBusConnection::systemBus(), sessionBus, this),
            new FreedesktopUserNotifications(sessionBus, this) });
    statusItemViewController()->activate();

    m_cloudController = CloudController::sharedCloudController();
    m_countController = CountController::sharedCountController();
    // The General pane re-arms the reminder and the idle check when their settings change.
    PreferencesWindowController::sharedWindowController()->setGeneralServices({ idleTimeSource,
        [this] { m_countController->scheduleCountingNotificationReset(CountController::ReminderDelay::RestartNow); },
        [this] { m_countController->scheduleIdleObserver(); }, {} });
    PreferencesWindowController::sharedWindowController()->setShortcutEditorFactory([](QWidget *parent) {
        return new ControlViewController(ShortcutController::sharedShortcutController(), parent);
    });
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                applicationDidBecomeActive();
        });
    }
    m_countController->setShowWindowModeHandler([this](int mode) { showWindowMode(mode); });
    InspectorInstallation::install();
    // The window's list page, there before the window is first made.
    if (!m_listPage) {
        MainWindowController *window = MainWindowController::sharedMainWindowController();
        // Starting and stopping belong to the counting engine: undo must not bring a work-time
        // back to counting behind its back.
        if (UndoManager *undo = windowWillReturnUndoManager())
            undo->setBarrierKeys({ QStringLiteral("cState") });
        window->setViewFactory([this](MainWindowController *owner) {
            auto *made = new MainWindow(owner);
            // A text field's own undo comes first while it has the focus. The shared window may
            // outlive this delegate, so the shortcut goes quiet with it.
            new QShortcut(QKeySequence::Undo, made, this, [this] {
                // What undo brings back (a deleted work-time) shows in the list after a rebuild.
                if (UndoManager *undo = windowWillReturnUndoManager(); undo && undo->undo())
                    NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, nullptr);
            });
            made->installEventFilter(new StatusHighlightFilter(made));
            return made;
        });
        m_listPage = std::make_unique<ListMainPage>(window, std::make_shared<EngineListActions>());
        window->setListPage(m_listPage.get());
        // The journal's export menu offers the engine's extensions and opens their editor.
        m_listPage->journalRows()->setExtensionsProvider(
            [] { return CountController::sharedCountController()->extensions(); });
        m_listPage->journalRows()->setOpenExtensionsHandler([this] { openExtensionEditior(); });
        window->setServices(std::make_shared<EngineWindowServices>());
    }
    m_locationController = LocationController::sharedLocationController();
    m_contactController = ContactController::sharedContactController();
    m_shortcutController = ShortcutController::sharedShortcutController();
    ShortcutController::setFunctionHandler(
        ShortcutController::NextTimelineFunction, [this] { return m_countController->selectNextTimeline(); });
    ShortcutController::setFunctionHandler(ShortcutController::ToggleWindowFunction, [this] {
        toggleWindowAtPoint({ 0, 0 }, 0);
        return true;
    });
    ThingsScriptCalls::setShared(std::make_shared<ScriptRunnerThingsCalls>());
    LocationInterface::setShared(std::make_shared<LocationControllerAdapter>(m_locationController, [] {
        const AdditionTypeLocation *places = AdditionTypeLocation::sharedAdditionType();
        return LocationControllerAdapter::PlacesSettings { places->activated(), places->trackOnStart(),
            places->trackJourneys() };
    }));

    m_additionArray = { AdditionTypeReminder::sharedAdditionType(), AdditionTypeEvent::sharedAdditionType(),
        AdditionTypeLocation::sharedAdditionType(), AdditionTypeContext::sharedAdditionType(),
        AdditionTypeThings::sharedAdditionType() };
    ListSourcesOfAdditions::registerContextThingsAndPlaces();

    if (!coreDataController()->storeExisted())
        Scheduler::shared()->arm(this, QStringLiteral("delayedShow"), {}, 2.0, [this] { delayedShow(); });

    if (UserDefaults::standardUserDefaults()->boolForKey(DefaultsKeys::ShowWelcomeScreen))
        openWelcome();

    // A few thousand dated entries: made once the window is up, not on the way to it, and on a
    // worker, for their dates and labels take the main thread tens of milliseconds (far more in
    // a checked build). The user's locale, zone and time are taken here, as the main thread sees them.
    Scheduler::shared()->arm(this, QStringLiteral("buildSelectorLists"), {}, SelectorListsDelaySeconds, [this] {
        const DateCalendar user;
        const DateCalendar calendar(user.localeIdentifier(), user.timeZoneId());
        const QDateTime now = Clock::now();
        auto *made = new QFutureWatcher<DateSelectorLists::Made>(this);
        connect(made, &QFutureWatcherBase::finished, this, [this, made] {
            m_selectorLists.adopt(made->result());
            made->deleteLater();
            qCDebug(lcApp) << "selector lists made";
            Q_EMIT selectorListsMade();
        });
        made->setFuture(QtConcurrent::run([calendar, now] { return DateSelectorLists::makeAll(calendar, now); }));
    });

    // Where the last run's quit put the edits of its document windows.
    AppDocumentController::tellEditsKeptAtQuit();

    m_launched = true;
    Q_EMIT launched();
}

CoreDataController::TerminateReply AppDelegate::applicationShouldTerminate()
{
    return coreDataController()->applicationShouldTerminate();
}

void AppDelegate::applicationWillTerminate()
{
    UserDefaults::standardUserDefaults()->setBool(true, DefaultsKeys::ValideTermination);
    if (m_statusItemController)
        m_statusItemController->deactivate();
    // The editor's window goes before the engine that owns the extensions it shows.
    ExtensionEditorWindowController::releaseSharedWindowController();
    if (m_countController)
        m_countController->applicationWillTerminate();
    // Staged calendar edits are written before the store goes with the process.
    if (m_calendarServices)
        m_calendarServices->flushCommits();
    // So are a to-do's title and notes typed just before, within a bound: the to-do manager is
    // another process.
    AdditionTypeThings::sharedAdditionType()->flushEdits();
    AdditionTypeThings::sharedAdditionType()->waitForEdits(AdditionTypeThings::QuitEditWaitSeconds);
    CurrencyController::sharedCurrencyController()->archiveCurrencies();
    if (m_shortcutController)
        m_shortcutController->archiveShortcuts();
    auto saved = UserDefaults::standardUserDefaults()->synchronize();
    if (!saved)
        qCWarning(lcApp) << "settings not saved at quit:" << saved.error().displayText();
}

bool AppDelegate::terminate()
{
    if (m_terminated)
        return true;
    // Open documents keep their edits first; one the user keeps open keeps the program running.
    if (!AppDocumentController::sharedDocumentController()->closeAllDocuments())
        return false;
    if (applicationShouldTerminate() == CoreDataController::TerminateReply::TerminateCancel)
        return false;
    m_terminated = true;
    applicationWillTerminate();
    // exit(), not quit(): quit asks every window to close, and a window that hides itself
    // instead of closing would cancel it.
    QCoreApplication::exit(0);
    return true;
}

void AppDelegate::applicationDidBecomeActive()
{
    CloudController::sharedCloudController()->applicationDidBecomeActive();
}

ManagedObjectContext *AppDelegate::managedObjectContext()
{
    return coreDataController()->mainQueueContext();
}

UndoManager *AppDelegate::windowWillReturnUndoManager()
{
    ManagedObjectContext *context = managedObjectContext();
    return context ? context->undoManager() : nullptr;
}

CoreDataController *AppDelegate::coreDataController()
{
    return CoreDataController::sharedCoreDataController();
}

QList<DateSelectorEntry> AppDelegate::dateSelectorArrayForMode(int mode) const
{
    return DateSelectorLists::dateSelectorArrayForMode(mode);
}

QString AppDelegate::applicationFilesDirectory()
{
    return AppPaths::applicationFilesDirectory();
}

StatusItemController *AppDelegate::statusItemViewController()
{
    if (!m_statusItemController)
        m_statusItemController
            = new StatusItemController(new FreedesktopStatusNotifierItem(QDBusConnection::sessionBus(), this), this);
    return m_statusItemController;
}

void AppDelegate::showWindowMode(int mode)
{
    MainWindowController *window = MainWindowController::sharedMainWindowController();
    if (!window->isVisible() || window->occluded())
        toggleWindowAtPoint({}, mode);
    if (mode == 2)
        window->showSearchField();
}

void AppDelegate::showWindow()
{
    toggleWindowAtPoint({}, 0);
}

void AppDelegate::toggleWindowAtPoint(const QPoint &, int)
{
    m_windowToggled = true;
    MainWindowController *window = MainWindowController::sharedMainWindowController();
    if (window->isVisible()) {
        if (window->occluded())
            window->bringToFront();
        else
            window->close();
    } else {
        window->showWindow();
    }
}

void AppDelegate::openPreferences()
{
    PreferencesWindowController::sharedWindowController()->showWindow();
}

void AppDelegate::openPreferencesShowView(int paneIndex)
{
    PreferencesWindowController *preferences = PreferencesWindowController::sharedWindowController();
    preferences->setPreferenceView(paneIndex);
    preferences->showWindow();
}

void AppDelegate::openWelcome()
{
    // Beside the main window, which grows downwards from where it is, or will be, placed.
    QRect frame = MainWindowController::sharedMainWindowController()->windowFrame();
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!frame.isValid() && screen)
        frame = MainWindow::initialFrame(screen->availableGeometry());
    if (frame.isValid() && screen)
        frame = QRect(
            frame.left(), screen->availableGeometry().top(), frame.width(), screen->availableGeometry().height());
    WelcomeWindowController::sharedWindowController()->showWindow(frame);
}

void AppDelegate::openExtensionEditior()
{
    ExtensionEditorWindowController::sharedWindowController()->showWindow();
}

void AppDelegate::openAboutPanel()
{
    AboutPanelWindowController::sharedWindowController()->showWindow();
}

void AppDelegate::showOpenPanel()
{
    AppDocumentController::sharedDocumentController()->myOpenDocument();
}

namespace {
// Runs an action once, when `watched` first receives an event of `type`, then goes.
class OneShotEventFilter : public QObject {
public:
    OneShotEventFilter(QObject *watched, QEvent::Type type, QObject *context, std::function<void()> action)
        : QObject(context)
        , m_type(type)
        , m_action(std::move(action))
    {
        watched->installEventFilter(this);
        connect(watched, &QObject::destroyed, this, &QObject::deleteLater);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == m_type && m_action) {
            watched->removeEventFilter(this);
            std::exchange(m_action, nullptr)();
            deleteLater();
        }
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_action;
};
} // namespace

void AppDelegate::delayedShow()
{
    // A window the user opened or closed since the launch stays as they left it.
    if (m_windowToggled)
        return;
    showWindowMode(0);
    // The welcome window opened first stays in front of the main window that follows it, once
    // that is on screen (the desktop gives a window the keyboard only when it has mapped it).
    WelcomeWindowController *welcome = WelcomeWindowController::sharedWindowController();
    MainWindowController *main = MainWindowController::sharedMainWindowController();
    if (welcome->isVisible())
        connect(
            main, &MainWindowController::windowShowRequested, welcome,
            [welcome, main] {
                QWidget *shown = main->window();
                if (!shown || !shown->windowHandle()) {
                    welcome->bringToFront();
                    return;
                }
                // Goes by itself once it has run.
                new OneShotEventFilter(
                    shown->windowHandle(), QEvent::Expose, welcome, [welcome] { welcome->bringToFront(); });
            },
            Qt::SingleShotConnection);
}

QString AppDelegate::feedbackSubject()
{
    return tr("Support request concerning %1 %2 (%3)").arg(kExecutableName, kVersion, kBuild);
}

QUrl AppDelegate::feedbackMailUrl(const QStringList &bodyItems)
{
    const QByteArray encoded = "mailto:" + QUrl::toPercentEncoding(SupportAddress, "@") + "?subject="
        + QUrl::toPercentEncoding(feedbackSubject()) + "&body=" + QUrl::toPercentEncoding(bodyItems.join(u'\n'));
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QList<FeedbackService> AppDelegate::feedbackServices()
{
    // Mail is always there through the desktop's mailto: handler; there is no sharing service
    // for short messages on this system.
    return { { tr("Email"), QStringLiteral("email") } };
}

void AppDelegate::sendFeedback()
{
    Q_EMIT openUrlRequested(feedbackMailUrl({ QString(), tr("Hello Borvane Support Team,"), QString() }));
}

void AppDelegate::sendTweet()
{
    qCInfo(lcApp) << "no sharing service for short messages on this system";
}

void AppDelegate::openBorvaneWebsite()
{
    Q_EMIT openUrlRequested(QUrl(WebsiteAddress));
}

void AppDelegate::menuNeedsUpdate(QMenu *menu)
{
    if (!menu)
        return;
    m_feedbackMenu = menu;
    menu->clear();
    const QList<FeedbackService> services = feedbackServices();
    for (const FeedbackService &service : services) {
        QAction *action = menu->addAction(service.title);
        connect(action, &QAction::triggered, this, [this, service] { sendFeedbackFromService(service); });
    }
    if (services.isEmpty())
        menu->addAction(tr("Not available"))->setEnabled(false);
}

void AppDelegate::sendFeedbackFromService(const FeedbackService &service)
{
    if (service.identifier == u"email")
        Q_EMIT openUrlRequested(feedbackMailUrl({}));
}

QMenu *AppDelegate::feedbackMenu() const
{
    return m_feedbackMenu;
}
