/*
 * Keeps the main window's state, such as its frame, display mode, search text and report panel,
 * and changes it in answer to user actions, list resizes and counter ticks. The view learns of
 * changes through signals and reads the state back; list work goes to m_listPage and work-time or
 * timeline work to m_services, either of which may be absent. Animations write intermediate values
 * into the same state and emit changed() at each step. While m_displayAnimates is set, mode button
 * presses are ignored. Opening runs through two chained animation groups, and a generation number
 * lets close() cancel it in between.
 */
#include "mainwindow/MainWindowController.h"

#include <cstdio>

#include "engine/CountController.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowAnimation.h"
#include "mainwindow/MainWindowLog.h"
#include "platform/Clock.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "services/DefaultsKeys.h"
#include "services/FormatOptions.h"
#include "services/Formatting.h"
#include "services/MissingRateText.h"
#include "windows/ShellServices.h"

#include <QWidget>

#include <algorithm>
#include <utility>

namespace {
const QString kWindowClose = QStringLiteral("windowClose");
const QString kSelectListItem = QStringLiteral("selectListItem");
constexpr double kSearchSlide = 0.4;
constexpr double kResizeDuration = 0.3;
constexpr double kFrameAnimation = 0.2;
const QColor kLightGray = QColor::fromRgbF(2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0);

double lerp(double from, double to, double t)
{
    return from + (to - from) * t;
}

MainWindowController *s_sharedMainWindow = nullptr;
} // namespace

// Creates the controller on first use and gives it its view factory. No window exists yet at that
// point; makeWindow() builds it when the window is first asked for.
MainWindowController *MainWindowController::sharedMainWindowController()
{
    if (!s_sharedMainWindow) {
        s_sharedMainWindow = new MainWindowController;
        s_sharedMainWindow->setViewFactory([](MainWindowController *owner) { return new MainWindow(owner); });
    }
    return s_sharedMainWindow;
}

void MainWindowController::releaseSharedMainWindowController()
{
    // The pointer is cleared before the delete, so code that runs during destruction cannot get
    // the dying controller from it. A later sharedMainWindowController() call builds a new one,
    // and releasing when there is none does nothing.
    delete std::exchange(s_sharedMainWindow, nullptr);
}

// The connections use this object as their context, so they end with it. Each source leads to
// counterTextChanged() alone rather than changed(), which keeps the tick of every second away from
// the rest of the window state.
MainWindowController::MainWindowController(QObject *parent)
    : QObject(parent)
{
    m_countingItemTitle = tr("Start Counting");
    CountController *counter = CountController::sharedCountController();
    m_counterTime = counter->counterTime();
    // Once a second for time and revenue together: the band's text is built once.
    connect(counter, &CountController::counterValuesChanged, this,
        [this, counter] { handleCounterTimeChanged(counter->counterTime()); });
    connect(counter, &CountController::counterLabelScopeChanged, this, &MainWindowController::counterTextChanged);
    connect(counter, &CountController::counterLabelRangeChanged, this, &MainWindowController::counterTextChanged);
    connect(UserDefaults::standardUserDefaults(), &UserDefaults::valueChanged, this, [this](const QString &key) {
        using namespace DefaultsKeys;
        // Only these four settings enter the counter text; they are the same four that
        // counterSettings() caches. A new setting that affects the text has to be added in both
        // places.
        if (key == CounterShowTime || key == CounterShowRevenue || key == CounterShowAlwaysSeconds
            || key == DefaultCurrency)
            Q_EMIT counterTextChanged();
    });
}

MainWindowController::~MainWindowController()
{
    // Deleted in the destructor body, while the members that the window may still read through its
    // controller are alive.
    delete m_window;
}

void MainWindowController::setViewFactory(std::function<QWidget *(MainWindowController *)> factory)
{
    m_viewFactory = std::move(factory);
}

void MainWindowController::makeWindow()
{
    // Safe to call repeatedly: an existing window is kept, even if setViewFactory() has since been
    // given another factory. Without a factory the controller runs with no window at all.
    if (m_window || !m_viewFactory)
        return;
    m_window = m_viewFactory(this);
}

QWidget *MainWindowController::window() const
{
    return m_window;
}

CountController *MainWindowController::countController() const
{
    return CountController::sharedCountController();
}

void MainWindowController::animate(
    double seconds, QEasingCurve::Type easing, std::function<void(double)> step, std::function<void()> completion)
{
    MainWindowAnimation::run(this, seconds, easing, std::move(step), std::move(completion));
}

// Emits changed() even when the flag keeps its value, so callers also use it to publish other
// fields they have just set. Code that sets several fields together writes m_displayAnimates
// directly and emits once.
void MainWindowController::setDisplayAnimates(bool animates)
{
    m_displayAnimates = animates;
    changed();
}

void MainWindowController::setWindowFrame(const QRect &frame)
{
    // An equal frame is dropped without a signal, so a view that reports back the frame it was
    // just given does not start another round of changes.
    if (frame == m_frame)
        return;
    m_frame = frame;
    changed();
}

// --- window ---

void MainWindowController::showWindow()
{
    // Three cases: a shown window is raised, one that is still opening is left to finish, and
    // otherwise a new opening begins. The second case matters because a fresh start would raise
    // m_openingGeneration and void the opening under way.
    if (m_shown) {
        bringToFront();
        return;
    }
    if (m_opening)
        return;
    if (qEnvironmentVariableIsSet("VORLO_REPORT_FIRST_PAINT"))
        std::fprintf(stderr, "vorlo: window requested\n");
    makeWindow();
    m_opening = true;
    const quint64 generation = ++m_openingGeneration;
    setDisplayAnimates(true);
    // The window opens on page 1 whatever was selected before. The old page is kept only to decide
    // below whether the list page needs its clean-up, which it gets if it was already the selected
    // one.
    const int remembered = m_selectedPage;
    m_selectedPage = 1;
    const double fromTransition = m_pageTransition;
    // Both opening groups run before the window is on screen, so they take no time.
    animate(
        MainWindowAnimation::OffScreenDuration, QEasingCurve::InOutQuad,
        [this, fromTransition](double t) {
            m_pageTransition = lerp(fromTransition, 1.0, t);
            changed();
        },
        [this, remembered, generation] {
            // A close() since the start has raised the number: an opening begun as 5 finds 6 here
            // and stops. It still has to lower m_displayAnimates, or the mode buttons would stay
            // dead.
            if (generation != m_openingGeneration) {
                setDisplayAnimates(false);
                return;
            }
            if (remembered == 1 && m_listPage)
                m_listPage->cleenupAfterDisplay();
            // An empty group: the window shows only once it has run.
            animate(MainWindowAnimation::OffScreenDuration, QEasingCurve::InQuad, {}, [this, generation] {
                // Checked a second time, because close() may also come between the first group's
                // end and this one's.
                if (generation != m_openingGeneration) {
                    setDisplayAnimates(false);
                    return;
                }
                if (m_listPage)
                    m_listPage->display();
                m_opening = false;
                m_shown = true;
                m_occluded = false;
                qCDebug(lcMainWindow) << "window shown";
                Q_EMIT windowShowRequested();
                // Comes last so that the changed() it emits already carries m_shown and the
                // cleared m_opening.
                setDisplayAnimates(false);
            });
        });
}

// Also ends an opening that has not finished: raising the generation makes its callbacks give up,
// and since m_shown is still false then, no hide request is sent. The pending close of a covered
// window is cancelled too, so it cannot hit a window opened again later.
void MainWindowController::close()
{
    ++m_openingGeneration;
    m_opening = false;
    m_occluded = false;
    Scheduler::shared()->cancel(this, kWindowClose);
    if (!m_shown)
        return;
    m_shown = false;
    qCDebug(lcMainWindow) << "window closed";
    Q_EMIT windowHideRequested();
    changed();
}

void MainWindowController::bringToFront()
{
    // Cleared before the raise request, together with the delayed close, so a timer armed while
    // the window was covered does not close it just after the user has called it up.
    m_occluded = false;
    Scheduler::shared()->cancel(this, kWindowClose);
    if (m_shown) {
        qCDebug(lcMainWindow) << "window raised";
        Q_EMIT windowRaiseRequested();
    }
}

// --- modes ---

void MainWindowController::displayModeButtonAction(int tag)
{
    // Guards the buttons only. Code that calls setDisplayMode() itself, such as typing in the list
    // or Escape in the search field, can switch while a transition runs, which is why the slide
    // completions check the mode again. The tag must be the number of a WindowDisplayMode.
    if (m_displayAnimates)
        return;
    setDisplayMode(WindowDisplayMode(tag));
}

// While the switch below runs, m_buttonsMode names the new mode and m_displayMode still the old
// one. addReportController() depends on this: it returns at once when m_displayMode is already
// Journal, so storing the mode first would keep the panel shut.
void MainWindowController::setDisplayMode(WindowDisplayMode mode)
{
    switch (mode) {
    case WindowDisplayMode::Search:
        m_startOnSearchDate = Clock::now();
        m_buttonsMode = WindowDisplayMode::Search;
        beginSearchField();
        break;
    case WindowDisplayMode::Journal:
        m_buttonsMode = WindowDisplayMode::Journal;
        hideSearchFieldForDisplayMode(ListDisplayMode::Journal);
        addReportController();
        break;
    case WindowDisplayMode::Normal:
        m_buttonsMode = WindowDisplayMode::Normal;
        hideSearchFieldForDisplayMode(ListDisplayMode::Tracking);
        removeReportController();
        break;
    }
    // Stored after the transition has begun, so that the panel's opening sees the mode it leaves.
    m_displayMode = mode;
    changed();
}

void MainWindowController::showSearchField()
{
    // Counted even when the search is already open, so a repeated request can be told apart from
    // no request.
    ++m_searchFieldRequests;
    // The whole search mode, not the field alone: the buttons and the list follow the mode.
    if (m_displayMode != WindowDisplayMode::Search)
        setDisplayMode(WindowDisplayMode::Search);
}

// Shows the field at once, but hides the mode buttons only when the band has finished sliding. The
// list is switched to search with an empty string right away, without waiting for the slide.
void MainWindowController::beginSearchField()
{
    m_displayAnimates = true;
    m_searchFieldHidden = false;
    changed();
    slideCounterBand(SearchBandOffset, SearchBandWidth, [this] {
        setDisplayAnimates(false);
        // Left again before the slide ended (a start from the search at once): the other mode
        // has the buttons and the keys.
        if (m_displayMode != WindowDisplayMode::Search)
            return;
        m_modeButtonsHidden = true;
        // Coming from Journal, the panel stays open during the slide and closes only now. Its
        // closing sets m_displayAnimates again, so the buttons stay locked until the window has
        // shrunk.
        removeReportController();
        Q_EMIT firstResponderRequested(FirstResponder::SearchField);
    });
    if (m_listPage) {
        m_listPage->setDisplayMode(ListDisplayMode::Search);
        m_listPage->setSearchString(QString());
    }
}

void MainWindowController::slideCounterBand(double x, double width, std::function<void()> completion)
{
    // The start values are copied because each step overwrites both fields; reading them inside
    // the step would interpolate from an already moved band.
    const double fromX = m_counterViewX;
    const double fromWidth = m_counterViewWidth;
    animate(
        kSearchSlide, QEasingCurve::InOutQuad,
        [this, fromX, fromWidth, x, width](double t) {
            m_counterViewX = lerp(fromX, x, t);
            m_counterViewWidth = lerp(fromWidth, width, t);
            changed();
        },
        std::move(completion));
}

// With the field already hidden, as in a switch between Normal and Journal, only the list's mode
// changes. Otherwise the keyboard goes to the table, the list's filter is emptied and the band
// slides back; the field itself is hidden and its text cleared only at the end of that slide.
void MainWindowController::hideSearchFieldForDisplayMode(ListDisplayMode mode)
{
    m_startOnSearchDate = QDateTime();
    if (m_searchFieldHidden) {
        if (m_listPage)
            m_listPage->setDisplayMode(mode);
        return;
    }
    Q_EMIT firstResponderRequested(FirstResponder::Table);
    if (m_listPage) {
        m_listPage->setDisplayMode(mode);
        m_listPage->setSearchString(QString());
    }
    m_modeButtonsHidden = false;
    setDisplayAnimates(true);
    slideCounterBand(BandOffset, BandWidth, [this] {
        // Typing in the list may have opened the search again meanwhile: its text stays.
        if (m_displayMode != WindowDisplayMode::Search) {
            m_searchFieldHidden = true;
            m_searchText.clear();
        }
        setDisplayAnimates(false);
    });
}

// Works in two stages: the window widens first, and only then do the report buttons fade in from
// alpha 0. Does nothing if the panel is already open.
void MainWindowController::addReportController()
{
    if (m_displayMode == WindowDisplayMode::Journal || m_reportPanelOpen)
        return;
    m_reportPanelOpen = true;
    m_reportButtonsAlpha = 0;
    m_reportButtonsHidden = false;
    m_listBackgroundMode = ListDisplayMode::Journal;
    m_displayAnimates = true;
    // The window grows to the left; its right edge stays.
    const int right = m_frame.x() + m_frame.width();
    // Widens the window by one pixel at once, and growth below makes up the rest. A frame at x 100
    // and 430 wide has its right edge at 530; it becomes x 99 and 431 wide. QRect's setRight()
    // takes the last pixel inside, hence right - 1.
    m_frame.setX(m_frame.x() - 1);
    m_frame.setRight(right - 1);
    changed();
    const int fromWidth = m_frame.width();
    const int growth = ReportPanelWidth - 1;
    animate(
        kFrameAnimation, QEasingCurve::InOutQuad,
        [this, fromWidth, growth](double t) {
            // The right edge is taken anew from m_frame at each step, so a window moved meanwhile
            // grows from its new place. The width is counted from the fixed start, so rounding
            // errors do not add up.
            const int right = m_frame.x() + m_frame.width();
            const int width = fromWidth + int(std::lround(growth * t));
            m_frame = QRect(right - width, m_frame.y(), width, m_frame.height());
            changed();
        },
        [this] {
            animate(
                MainWindowAnimation::defaultDuration(), QEasingCurve::InOutQuad,
                [this](double t) {
                    m_reportButtonsAlpha = t;
                    changed();
                },
                [this] { setDisplayAnimates(false); });
        });
}

// The reverse of addReportController(), but in a single stage: the buttons vanish at once and the
// window loses the full ReportPanelWidth, which equals the one pixel plus growth added on opening.
// m_reportPanelOpen stays true until the shrinking ends.
void MainWindowController::removeReportController()
{
    if (!m_reportPanelOpen)
        return;
    m_listBackgroundMode = ListDisplayMode::Tracking;
    m_reportButtonsHidden = true;
    m_displayAnimates = true;
    changed();
    const int fromWidth = m_frame.width();
    animate(
        MainWindowAnimation::defaultDuration(), QEasingCurve::InOutQuad,
        [this, fromWidth](double t) {
            const int right = m_frame.x() + m_frame.width();
            const int width = fromWidth - int(std::lround(ReportPanelWidth * t));
            m_frame = QRect(right - width, m_frame.y(), width, m_frame.height());
            changed();
        },
        [this] {
            m_reportPanelOpen = false;
            setDisplayAnimates(false);
        });
}

// --- search field ---

void MainWindowController::setSearchText(const QString &text)
{
    // Only stores the text; the list is filtered when searchFieldAction() runs. No changed() is
    // emitted here.
    m_searchText = text;
}

void MainWindowController::searchFieldAction()
{
    if (m_displayMode == WindowDisplayMode::Search && m_listPage)
        m_listPage->setSearchString(m_searchText);
}

void MainWindowController::typeInSearchField(const QString &text)
{
    // A new search begins with what was typed, whatever the field held when it last closed.
    if (m_displayMode != WindowDisplayMode::Search) {
        // The mode comes first because entering it resets the list's search string to empty; the
        // text set afterwards is then passed on by searchFieldAction(). Text typed while the
        // search is already open is appended instead.
        setDisplayMode(WindowDisplayMode::Search);
        m_searchText = text;
    } else {
        m_searchText += text;
    }
    changed();
    searchFieldAction();
    Q_EMIT firstResponderRequested(FirstResponder::SearchField);
}

// Returns true when the key has been dealt with here and false when it is left to the caller.
bool MainWindowController::controlTextViewDoCommandBySelector(SearchCommand command)
{
    switch (command) {
    case SearchCommand::InsertNewline:
        Scheduler::shared()->arm(this, kSelectListItem, {}, 0.1, [this] {
            if (m_listPage)
                m_listPage->selectListItem(QVariant());
        });
        return true;
    case SearchCommand::MoveUp:
        // When the list cannot move further up, the keyboard returns to the search field. Moving
        // down has no such fallback.
        if (m_listPage && !m_listPage->selectNextRow(RowDirection::Up))
            Q_EMIT firstResponderRequested(FirstResponder::SearchField);
        return true;
    case SearchCommand::MoveDown:
        if (m_listPage)
            m_listPage->selectNextRow(RowDirection::Down);
        return true;
    case SearchCommand::CancelOperation:
        // The first Escape with text in the field is passed back; only with an empty field does
        // Escape leave the search mode.
        if (!m_searchText.isEmpty())
            return false;
        setDisplayMode(WindowDisplayMode::Normal);
        return true;
    case SearchCommand::Other:
        break;
    }
    return false;
}

// --- actions ---

void MainWindowController::toggleCount()
{
    const ListSelection selection = m_listPage ? m_listPage->tableSelectedItem() : ListSelection {};
    auto act = [this](const WorkTimeSummary &workTime) {
        if (workTime.state == 2) {
            if (m_services)
                m_services->beginIdleResolveSheet(workTime.record);
        } else if (m_listPage) {
            m_listPage->selectListItem(workTime.record);
        }
    };
    if (selection.kind == ListSelection::Kind::WorkTime) {
        act(selection.workTime);
        return;
    }
    if (selection.kind == ListSelection::Kind::Other || !m_services)
        return;
    const std::optional<WorkTimeSummary> newest = m_services->newestTimeRecord();
    if (!newest)
        return;
    // With several work-times counting, one of them alone is not stopped from here.
    if (newest->state == 0 && countController()->countingCount() > 1)
        return;
    act(*newest);
}

void MainWindowController::setServices(std::shared_ptr<MainWindowServices> services)
{
    // The old services may live on elsewhere through their shared pointer, so their handler is
    // taken away before they are let go. The new handler holds a guarded pointer for the same
    // reason: it may be called after this controller is gone.
    if (m_services)
        m_services->setTimelinesChangedHandler({});
    m_services = std::move(services);
    if (m_services) {
        QPointer<MainWindowController> guard(this);
        m_services->setTimelinesChangedHandler([guard] {
            if (guard)
                Q_EMIT guard->timelinesChanged();
        });
    }
}

QList<TimelineEntry> MainWindowController::timelinePopupItems() const
{
    return m_services ? m_services->timelines() : QList<TimelineEntry> {};
}

int MainWindowController::timelinePopupSelectedIndex() const
{
    return timelinePopupSelectedIndex(timelinePopupItems());
}

// Takes the items from the caller so that a popup being filled need not fetch them twice. Gives -1
// when there are no services or the current timeline is not in the list.
int MainWindowController::timelinePopupSelectedIndex(const QList<TimelineEntry> &items) const
{
    if (!m_services)
        return -1;
    const QVariant current = m_services->currentTimeline();
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).timeline == current)
            return i;
    }
    return -1;
}

void MainWindowController::changeTimeline(int index)
{
    const QList<TimelineEntry> items = timelinePopupItems();
    // Also covers missing services: the list is then empty, so no index passes and m_services can
    // be used below without a check.
    if (index < 0 || index >= items.size())
        return;
    const TimelineEntry &entry = items.at(index);
    QList<TimelinePlaceEntry> places = m_services->placesInside(entry.timeline);
    if (!places.isEmpty()) {
        // Sorted by rising radius, so the narrowest place wins: of places with radius 200 and 50,
        // the second gets the timeline. Equal radii keep the order the services gave.
        std::stable_sort(places.begin(), places.end(),
            [](const TimelinePlaceEntry &a, const TimelinePlaceEntry &b) { return a.radius < b.radius; });
        m_services->setPlaceCurrentTimeline(places.first().place, entry.buid);
    }
    // Made current at once as well: the place's own choice alone would wait for the next
    // position update, and the user's pick would not show until then.
    m_services->setCurrentTimeline(entry.timeline);
    changed();
}

void MainWindowController::showInfo()
{
    if (m_listPage)
        m_listPage->showInfo();
}

void MainWindowController::showCounterOptions()
{
    Q_EMIT counterOptionsRequested();
}

// --- size, covering, sheets ---

void MainWindowController::resizeForListViewHeightAnimatesCompletionHandler(
    double height, ResizeAnimation animates, std::function<void()> completion)
{
    double h = height + 10;
    const qint64 raster = UserDefaults::standardUserDefaults()->integerForKey(DefaultsKeys::WindowSizeRaster);
    const double share = raster == 1 ? 0.9 : raster == 2 ? 0.6 : 0.33;
    const double screenHeight = m_screenHeight ? m_screenHeight() : 0;
    // Without any screen to measure there is no cap: a list area of no height helps nobody.
    if (screenHeight > 0)
        h = std::min(h, screenHeight * share);
    // The mode being entered: a list resizes while the switch runs, before the mode is stored.
    if (m_buttonsMode == WindowDisplayMode::Journal)
        h = std::max(h, double(JournalMinimumHeight));

    auto apply = [this](double value) {
        m_containerViewHeight = value;
        m_frame.setHeight(BandHeight + int(std::lround(value)));
        changed();
    };
    if (animates == ResizeAnimation::None) {
        apply(h);
        if (completion)
            completion();
        return;
    }
    const double from = m_containerViewHeight;
    animate(
        kResizeDuration, QEasingCurve::OutQuad, [apply, from, h](double t) { apply(lerp(from, h, t)); },
        [completion = std::move(completion)] {
            if (completion)
                completion();
        });
}

// Starts a delayed close when the window is covered and the setting asks for it, and drops it once
// the window is visible again. A minimized window is marked as covered but not closed, and reports
// about a window that is not shown are ignored.
void MainWindowController::windowDidChangeOcclusionState(WindowOcclusion state)
{
    if (state == WindowOcclusion::Visible) {
        m_occluded = false;
        Scheduler::shared()->cancel(this, kWindowClose);
        return;
    }
    if (!m_shown)
        return;
    if (!m_occluded)
        qCDebug(lcMainWindow) << "the window is covered";
    m_occluded = true;
    if (UserDefaults::standardUserDefaults()->boolForKey(DefaultsKeys::CloseOnConcealed) && !m_miniaturized)
        Scheduler::shared()->rearm(this, kWindowClose, {}, ConcealedCloseDelay, [this] {
            qCDebug(lcMainWindow) << "closing the window covered for" << ConcealedCloseDelay << "s";
            windowClose();
        });
}

// Moves a sheet down by the band's height so that it opens below the band; the sheet titled
// "Counter" also goes 50 to the right.
QRect MainWindowController::windowWillPositionSheetUsingRect(const QRect &defaultRect, const QString &title)
{
    QRect rect = defaultRect.translated(0, BandHeight);
    if (title == u"Counter")
        rect.translate(50, 0);
    return rect;
}

// --- counter band ---

void MainWindowController::handleCounterTimeChanged(double seconds)
{
    m_counterTime = seconds;
    Q_EMIT counterTextChanged();
}

// The counter text is built every second, so the settings are read again only when the defaults'
// revision differs from the one stored with them.
const MainWindowController::CounterSettings &MainWindowController::counterSettings() const
{
    const quint64 revision = UserDefaults::revision();
    if (m_counterSettings.revision != revision) {
        const UserDefaults *defaults = UserDefaults::standardUserDefaults();
        m_counterSettings.revision = revision;
        m_counterSettings.showTime = defaults->boolForKey(DefaultsKeys::CounterShowTime);
        m_counterSettings.showRevenue = defaults->boolForKey(DefaultsKeys::CounterShowRevenue);
        m_counterSettings.alwaysSeconds = defaults->boolForKey(DefaultsKeys::CounterShowAlwaysSeconds);
        m_counterSettings.currency = defaults->stringForKey(DefaultsKeys::DefaultCurrency);
    }
    return m_counterSettings;
}

// Builds the band's text as runs, each with its own rule for giving way in a narrow band. A
// negative counter time means that the goal is reached and replaces both time and revenue; scope
// and range follow in either case.
CounterText MainWindowController::counterDisplayAttString() const
{
    using Face = CounterTextRun::Face;
    CountController *counter = countController();
    const CounterSettings &settings = counterSettings();
    const double time = counter->counterTime();
    CounterText text;
    if (time < 0) {
        text.append({ tr("Goal !!!"), Face::UltraLight, 22, kLightGray });
    } else {
        if (settings.showTime) {
            const bool seconds = settings.alwaysSeconds;
            // Made once for each choice: the counter formats its time every second.
            static const QVariantMap withSeconds { { FormatOptions::CustomUnits, 2 }, { FormatOptions::Style, 1 },
                { FormatOptions::UnitsFormat, QStringLiteral("hr:min:sec") } };
            static const QVariantMap withoutSeconds { { FormatOptions::CustomUnits, 0 }, { FormatOptions::Style, 1 },
                { FormatOptions::UnitsFormat, QStringLiteral("hr:min:sec") } };
            static const QVariantMap hoursAlone { { FormatOptions::CustomUnits, 1 }, { FormatOptions::Style, 1 },
                { FormatOptions::UnitsFormat, QStringLiteral("hr") } };
            CounterTextRun run { Formatting::stringForDuration(time, seconds ? withSeconds : withoutSeconds),
                Face::UltraLight, 22, Qt::white };
            // Where the band is too narrow, the time goes without its seconds, at last with its
            // hours alone.
            const auto addBriefer = [&run](const QString &form) {
                // Skips a form equal to the last one kept, so each entry in the list is a real
                // change of text.
                if (form != (run.briefer.isEmpty() ? run.text : run.briefer.constLast()))
                    run.briefer.append(form);
            };
            if (seconds)
                addBriefer(Formatting::stringForDuration(time, withoutSeconds));
            // Below one hour the hours alone would say nothing, so that form is offered only from
            // 3600 seconds on.
            if (time >= 3600)
                addBriefer(Formatting::stringForDuration(time, hoursAlone));
            text.append(std::move(run));
        }
        if (settings.showRevenue) {
            // The amount goes whole where it does not fit, with the space before it.
            using Fit = CounterTextRun::Fit;
            // The gap is added only if a time stands before the amount. Gap and amount share
            // DroppedTogether, so no stray space is left when the amount goes.
            if (!plainCounterText(text).isEmpty())
                text.append({ QStringLiteral("  "), Face::Light, 14, Qt::white, Fit::DroppedTogether });
            const QVariantMap options { { FormatOptions::CurrenctSymbol, settings.currency },
                { FormatOptions::Decimals, 2 }, { FormatOptions::ThousandsSeperator, true } };
            text.append(
                { MissingRateText::markedAmount(Formatting::stringForRevenue(counter->counterRevenue(), options),
                      counter->counterUnconvertedCurrencies()),
                    Face::Light, 14, Qt::white, Fit::DroppedTogether });
        }
    }
    if (counter->counterLabelScope().isNull())
        counter->setCounterLabelScope(QStringLiteral(""));
    if (counter->counterLabelRange().isNull())
        counter->setCounterLabelRange(QStringLiteral(""));
    // Where the band is too narrow, the scope (a title) is shortened first, then the range: the
    // label gives way before the figures.
    using Fit = CounterTextRun::Fit;
    text.append({ u' ' + counter->counterLabelScope(), Face::Light, 10, kLightGray, Fit::ShortenedFirst });
    text.append({ u" / " + counter->counterLabelRange(), Face::Light, 10, kLightGray, Fit::ShortenedThen });
    return text;
}

QString MainWindowController::counterToolTip() const
{
    if (!counterSettings().showRevenue)
        return {};
    return MissingRateText::toolTip(countController()->counterUnconvertedCurrencies(), counterSettings().currency);
}

// --- menus ---

QList<GeneralMenuItem> MainWindowController::updateGeneralMenu()
{
    using Action = GeneralMenuItem::Action;
    const ListSelection selection = m_listPage ? m_listPage->tableSelectedItem() : ListSelection {};
    bool countingEnabled = true;
    auto titleForState = [this](int state) {
        return state == 2 ? tr("Resolve Idel") : state == 0 ? tr("Stop Counting") : tr("Start Counting");
    };
    if (selection.kind == ListSelection::Kind::WorkTime) {
        m_countingItemTitle = titleForState(selection.workTime.state);
    } else if (selection.kind == ListSelection::Kind::Other) {
        countingEnabled = false;
    } else {
        const std::optional<WorkTimeSummary> newest = m_services ? m_services->newestTimeRecord() : std::nullopt;
        if (!newest) {
            countingEnabled = false;
            m_countingItemTitle = tr("Start Counting");
        } else if (newest->state == 0) {
            // Stopping from the menu covers every counting work-time once there are two or more,
            // so the title says so. With one, it is the plain stop.
            m_countingItemTitle = countController()->countingCount() < 2 ? tr("Stop Counting") : tr("Stop All");
        } else if (newest->state == 1) {
            const QDate today = Clock::now().toLocalTime().date();
            // Compared by local calendar day, not by elapsed time: a record that ended at 23:50
            // yesterday gives "Start Counting" at 00:10 today.
            const bool endedToday = newest->endDate.isValid() && newest->endDate.toLocalTime().date() == today;
            m_countingItemTitle = endedToday ? tr("Continue Counting") : tr("Start Counting");
        } else if (newest->state == 2) {
            m_countingItemTitle = tr("Resolve Idel");
        }
    }
    return {
        { SelectionItemTag, tr("Show Info"), Action::ShowInfo, selection.kind != ListSelection::Kind::None, false },
        { CountingItemTag, m_countingItemTitle, Action::ToggleCount, countingEnabled, false },
        { 0, QString(), Action::None, true, true },
        { 0, tr("Preferences..."), Action::Preferences, true, false },
        { 0, tr("Feedback"), Action::Feedback, true, false },
        { 0, tr("About Vorlo"), Action::About, true, false },
        { 0, QString(), Action::None, true, true },
        { 0, tr("Quit Vorlo"), Action::Quit, true, false },
    };
}

void MainWindowController::triggerGeneralMenuItem(int tag)
{
    if (tag == SelectionItemTag) {
        showInfo();
    } else if (tag == CountingItemTag) {
        // Rebuilt because the state may have changed since the menu was shown. Index 1 is the
        // counting item's place in the list above, so the two must be changed together.
        const QList<GeneralMenuItem> items = updateGeneralMenu();
        if (!items.at(1).enabled)
            return;
        // The one case that toggleCount leaves alone: several work-times count, none is selected.
        if (m_countingItemTitle == tr("Stop All"))
            countController()->stopAll();
        else
            toggleCount();
    }
}

QList<FeedbackService> MainWindowController::feedbackMenuItems() const
{
    ShellServices *shell = ShellServices::shared();
    // Without shell services the feedback menu is simply empty, and sending does nothing.
    return shell ? shell->feedbackMenuServices() : QList<FeedbackService>();
}

void MainWindowController::sendFeedbackFromService(const FeedbackService &service)
{
    if (ShellServices *app = ShellServices::shared())
        app->sendFeedbackFromService(service);
}
