#pragma once

#include "mainwindow/CounterTextRun.h"
#include "mainwindow/MainListPage.h"
#include "mainwindow/MainWindowServices.h"
#include "mainwindow/WindowDisplayMode.h"

#include <QDateTime>
#include <QEasingCurve>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>

class QWidget;
class CountController;
struct FeedbackService;

// The keys of the search field that the window handles itself.
enum class SearchCommand { InsertNewline, MoveUp, MoveDown, CancelOperation, Other };
enum class WindowOcclusion { Visible, Covered };
enum class ResizeAnimation { None, Animated };
enum class FirstResponder { SearchField, Table };

// One entry of the general menu; `tag` names the entry (101 needs a selected row, 102 counts).
struct GeneralMenuItem {
    enum class Action { None, ShowInfo, ToggleCount, Preferences, Feedback, About, Quit };
    int tag = 0;
    QString title;
    Action action = Action::None;
    bool enabled = true;
    bool separator = false;
};

// Drives the main window: its display modes and their animations, the band's position and
// text, the list area's height, the covered-window close, the window's menus and the actions of
// its buttons and search field. It holds the whole state as data; the MainWindow widget shows it
// and reports what the user does, so the controller runs without a display in tests.
class MainWindowController : public QObject {
    Q_OBJECT

public:
    static constexpr int SelectionItemTag = 101;
    static constexpr int CountingItemTag = 102;
    static constexpr int BandHeight = 50;
    static constexpr int BandWidth = 320;
    static constexpr int SearchBandWidth = 105;
    static constexpr int BandOffset = -4;
    static constexpr int SearchBandOffset = -322;
    static constexpr int ReportPanelWidth = 183;
    static constexpr int JournalMinimumHeight = 300;
    static constexpr double ConcealedCloseDelay = 30.0;

    // The application's one controller; its window is made the first time it is needed.
    static MainWindowController *sharedMainWindowController();
    // Takes the shared controller and its window down (at quit, while the application exists).
    static void releaseSharedMainWindowController();
    // A controller without a window of its own (tests).
    explicit MainWindowController(QObject *parent = nullptr);
    ~MainWindowController() override;

    // Makes the window widget the first time it is asked for; the widget shows this state.
    void setViewFactory(std::function<QWidget *(MainWindowController *)> factory);
    QWidget *window() const;
    void setListPage(MainListPage *page) { m_listPage = page; }
    MainListPage *listPage() const { return m_listPage; }
    void setServices(std::shared_ptr<MainWindowServices> services);
    MainWindowServices *services() const { return m_services.get(); }
    // Visible height of the screen the window is on (the view installs it); 0 when unknown.
    void setScreenHeightProvider(std::function<double()> provider) { m_screenHeight = std::move(provider); }

    // --- window ---
    // Open, or opening (the list loads before the window shows).
    bool isVisible() const { return m_shown || m_opening; }
    bool isShown() const { return m_shown; }
    // True while the visible window is fully covered by other windows.
    bool occluded() const { return m_occluded; }
    void setOccluded(bool occluded) { m_occluded = occluded; }
    bool isMiniaturized() const { return m_miniaturized; }
    void setMiniaturized(bool miniaturized) { m_miniaturized = miniaturized; }
    void showWindow();
    void close();
    void closeWindow() { close(); }
    void windowClose() { close(); }
    void bringToFront();
    // The window's frame in screen coordinates; the view follows it, and reports moves back.
    QRect windowFrame() const { return m_frame; }
    void setWindowFrame(const QRect &frame);
    int selectedPage() const { return m_selectedPage; }
    double pageTransition() const { return m_pageTransition; } // 0 empty page .. 1 list

    // --- modes ---
    WindowDisplayMode displayMode() const { return m_displayMode; }
    void setDisplayMode(WindowDisplayMode mode);
    bool displayAnimates() const { return m_displayAnimates; }
    void displayModeButtonAction(int tag);
    void normalButtonAction() { displayModeButtonAction(0); }
    void searchButtonAction() { displayModeButtonAction(1); }
    void journalButtonAction() { displayModeButtonAction(2); }
    // Opens search mode, as the application does when it opens the window for a search.
    void showSearchField();
    int searchFieldRequests() const { return m_searchFieldRequests; }
    void hideSearchFieldForDisplayMode(ListDisplayMode mode);
    QDateTime startOnSearchDate() const { return m_startOnSearchDate; }

    bool trackingButtonOn() const { return m_buttonsMode == WindowDisplayMode::Normal; }
    bool additionsButtonOn() const { return m_buttonsMode == WindowDisplayMode::Search; }
    bool journalButtonOn() const { return m_buttonsMode == WindowDisplayMode::Journal; }
    WindowDisplayMode buttonsMode() const { return m_buttonsMode; }
    bool modeButtonsHidden() const { return m_modeButtonsHidden; }
    bool searchFieldHidden() const { return m_searchFieldHidden; }
    bool backButtonHidden() const { return m_searchFieldHidden; }
    bool reportButtonsHidden() const { return m_reportButtonsHidden; }
    double reportButtonsAlpha() const { return m_reportButtonsAlpha; }
    bool reportPanelOpen() const { return m_reportPanelOpen; }
    ListDisplayMode listBackgroundMode() const { return m_listBackgroundMode; }
    double counterViewX() const { return m_counterViewX; }
    double counterViewWidth() const { return m_counterViewWidth; }
    double containerViewHeight() const { return m_containerViewHeight; }

    // --- search field ---
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    void searchFieldAction();
    // Text typed in the list: opens the search (in any mode) with the text added to the field's,
    // and gives the field the keys that follow.
    void typeInSearchField(const QString &text);
    // Answers true when the window handled the key.
    bool controlTextViewDoCommandBySelector(SearchCommand command);

    // --- actions ---
    void toggleCount();
    QList<TimelineEntry> timelinePopupItems() const;
    int timelinePopupSelectedIndex() const;
    // The same among `items` as timelinePopupItems() answered them.
    int timelinePopupSelectedIndex(const QList<TimelineEntry> &items) const;
    void changeTimeline(int index);
    void showInfo();
    void showCounterOptions();
    CountController *countController() const;

    // --- size, covering, sheets ---
    // Sets the list area for a list `height` points high; `completion` runs exactly once.
    void resizeForListViewHeightAnimatesCompletionHandler(
        double height, ResizeAnimation animates, std::function<void()> completion = {});
    void windowDidChangeOcclusionState(WindowOcclusion state);
    // Where a sheet of the window titled `title` attaches, from the default placement.
    static QRect windowWillPositionSheetUsingRect(const QRect &defaultRect, const QString &title);

    // --- counter band ---
    double counterTime() const { return m_counterTime; }
    CounterText counterDisplayAttString() const;
    // Names the exchange rates the shown revenue lacks; empty when it lacks none.
    QString counterToolTip() const;

    // --- menus ---
    // The general menu as it reads when it opens now.
    QList<GeneralMenuItem> updateGeneralMenu();
    void triggerGeneralMenuItem(int tag);
    QList<FeedbackService> feedbackMenuItems() const;
    void sendFeedbackFromService(const FeedbackService &service);

Q_SIGNALS:
    // Any of the state above changed; the view re-reads it.
    void stateChanged();
    void windowShowRequested();
    void windowHideRequested();
    void windowRaiseRequested();
    void firstResponderRequested(FirstResponder responder);
    void counterOptionsRequested();
    void counterTextChanged();
    // A timeline was added, removed or changed (its title, colour, archiving).
    void timelinesChanged();

private:
    void makeWindow();
    void beginSearchField();
    void addReportController();
    void removeReportController();
    void setDisplayAnimates(bool animates);
    void handleCounterTimeChanged(double seconds);
    void animate(
        double seconds, QEasingCurve::Type easing, std::function<void(double)> step, std::function<void()> completion);
    void changed() { Q_EMIT stateChanged(); }
    // Moves the counter band to `x` with `width` (the search slide).
    void slideCounterBand(double x, double width, std::function<void()> completion);

    std::function<QWidget *(MainWindowController *)> m_viewFactory;
    QPointer<QWidget> m_window;
    MainListPage *m_listPage = nullptr;
    std::shared_ptr<MainWindowServices> m_services;
    std::function<double()> m_screenHeight;

    QRect m_frame;
    bool m_shown = false;
    bool m_opening = false;
    quint64 m_openingGeneration = 0;
    bool m_occluded = false;
    bool m_miniaturized = false;
    int m_selectedPage = 0;
    double m_pageTransition = 0;

    WindowDisplayMode m_displayMode = WindowDisplayMode::Normal;
    WindowDisplayMode m_buttonsMode = WindowDisplayMode::Normal;
    bool m_displayAnimates = false;
    bool m_modeButtonsHidden = false;
    bool m_searchFieldHidden = true;
    bool m_reportButtonsHidden = true;
    double m_reportButtonsAlpha = 0;
    bool m_reportPanelOpen = false;
    ListDisplayMode m_listBackgroundMode = ListDisplayMode::Tracking;
    double m_counterViewX = BandOffset;
    double m_counterViewWidth = BandWidth;
    double m_containerViewHeight = 1;
    QString m_searchText;
    QDateTime m_startOnSearchDate;
    int m_searchFieldRequests = 0;
    double m_counterTime = 0;
    QString m_countingItemTitle;
    // What the counter's text shows, as the settings said at `revision` (it is made every second).
    struct CounterSettings {
        quint64 revision = 0;
        bool showTime = false;
        bool showRevenue = false;
        bool alwaysSeconds = false;
        QString currency;
    };
    const CounterSettings &counterSettings() const;
    mutable CounterSettings m_counterSettings;
};
