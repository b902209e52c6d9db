#pragma once

#include "services/CurrencyMenu.h"
#include "services/DateSelectorLists.h"
#include "store/CoreDataController.h"
#include "windows/ShellServices.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class AdditionType;
class CalendarServices;
class CloudController;
class ContactController;
class CountController;
class ListMainPage;
class LocationController;
class ManagedObjectContext;
class QMenu;
class ShortcutController;
class StatusItemController;
class UndoManager;

// The application's delegate: registers the settings, brings the shared controllers up in a
// fixed order at launch and down in reverse at quit, and offers the services the rest of the
// program reaches through it.
class AppDelegate : public QObject, public ShellServices {
    Q_OBJECT

public:
    static inline const QString SupportAddress = QStringLiteral("support@vorlo.example");
    static inline const QString WebsiteAddress = QStringLiteral("https://vorlo.example/");
    // After launch, when the date-strip lists are made.
    static constexpr double SelectorListsDelaySeconds = 1.0;

    static AppDelegate *shared();
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // Registers the 26 settings with their defaults; runs once, on first use of the class.
    static void initialize();
    static QVariantMap registeredDefaults();

    void applicationDidFinishLaunching();
    CoreDataController::TerminateReply applicationShouldTerminate();
    void applicationWillTerminate();
    void applicationDidBecomeActive();
    bool applicationShouldOpenUntitledFile() const { return false; }
    bool applicationShouldHandleReopen() const { return false; }
    // The whole quit path: ask, then take everything down and leave the event loop.
    // Answers false when the quit was cancelled.
    bool terminate() override;

    ManagedObjectContext *managedObjectContext();
    // The main-queue context's undo: Ctrl+Z in the main window reverts the last edit or deletion.
    // Nothing when the store did not open.
    UndoManager *windowWillReturnUndoManager();
    CoreDataController *coreDataController();
    static QString applicationFilesDirectory();
    StatusItemController *statusItemViewController();
    const QList<AdditionType *> &additionArray() const override { return m_additionArray; }
    CloudController *cloudController() const { return m_cloudController; }
    CountController *countController() const { return m_countController; }
    LocationController *locationController() const { return m_locationController; }
    ContactController *contactController() const { return m_contactController; }
    ShortcutController *shortcutController() const { return m_shortcutController; }
    bool hasFinishedLaunching() const { return m_launched; }

    // The date-strip lists, made at launch and remade when their period has passed.
    QList<DateSelectorEntry> dateSelectorArrayForMode(int mode) const;
    QList<DateSelectorEntry> daySeletorArray() { return m_selectorLists.daySeletorArray(); }
    QList<DateSelectorEntry> weekSeletorArray() { return m_selectorLists.weekSeletorArray(); }
    QList<DateSelectorEntry> monthSeletorArray() { return m_selectorLists.monthSeletorArray(); }
    QList<DateSelectorEntry> yearSeletorArray() { return m_selectorLists.yearSeletorArray(); }
    QList<CurrencyMenuEntry> allCurrencyArray() override { return m_currencyMenu.allCurrencyArray(); }

    // Window and menu actions.
    void showWindowMode(int mode);
    void showWindow();
    void toggleWindowAtPoint(const QPoint &point, int mode);
    void openPreferences() override;
    void openPreferencesShowView(int paneIndex) override;
    void openWelcome();
    void openExtensionEditior() override;
    void openAboutPanel() override;
    void showOpenPanel();
    void delayedShow();
    void sendFeedback() override;
    void sendTweet();
    void openBorvaneWebsite();
    void menuNeedsUpdate(QMenu *menu);
    void sendFeedbackFromService(const FeedbackService &service) override;

    // The services the feedback menu offers, in menu order.
    static QList<FeedbackService> feedbackServices();
    QList<FeedbackService> feedbackMenuServices() const override { return feedbackServices(); }
    // The support mail with every field percent-encoded.
    static QUrl feedbackMailUrl(const QStringList &bodyItems);
    static QString feedbackSubject();

    QMenu *feedbackMenu() const;

Q_SIGNALS:
    void launched();
    // The date strip's lists of the launch are in.
    void selectorListsMade();
    // Asks the platform to open a URL (mail, web); the application connects it to the desktop.
    void openUrlRequested(const QUrl &url);

private:
    void normaliseDefaultCurrency();
    // Takes down, in the reverse order of the launch, the shared instances the launch made.
    void tearDownSharedInstances();

    StatusItemController *m_statusItemController = nullptr;
    CloudController *m_cloudController = nullptr;
    CountController *m_countController = nullptr;
    LocationController *m_locationController = nullptr;
    ContactController *m_contactController = nullptr;
    ShortcutController *m_shortcutController = nullptr;
    QList<AdditionType *> m_additionArray;
    std::shared_ptr<CalendarServices> m_calendarServices;
    std::unique_ptr<ListMainPage> m_listPage;
    QPointer<QMenu> m_feedbackMenu;
    DateSelectorLists m_selectorLists;
    CurrencyMenu m_currencyMenu;
    bool m_launched = false;
    bool m_terminated = false;
    // The window was opened or closed since the launch (the first launch's show then stays away).
    bool m_windowToggled = false;
};
