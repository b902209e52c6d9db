/*
 * Builds the frameless main window and keeps its widgets in step with the controller, which holds
 * the mode, frame, texts, fades and page transition. Input is handed to the controller, its list
 * page or the shell services; the controller's stateChanged signal comes back into sync(), which
 * copies the state into the widgets and ends in layoutChildren(). The counter text and the
 * timeline pop-up have their own signals and update paths. Moves, minimizing and covering are
 * reported the other way, and m_syncing keeps a move made inside sync() from being reported back.
 */
#include "mainwindow/MainWindow.h"

#include "engine/CountController.h"
#include "mainwindow/Compositor.h"
#include "mainwindow/CounterOptionsWindowController.h"
#include "mainwindow/CounterView.h"
#include "widgets/FlatToolButton.h"
#include "mainwindow/FrameCtrView.h"
#include "mainwindow/FramePath.h"
#include "mainwindow/ListBackgroundView.h"
#include "mainwindow/ListPlaceholderPage.h"
#include "mainwindow/MainWindowContentView.h"
#include "mainwindow/MainWindowController.h"
#include "mainwindow/MainWindowLog.h"
#include "model/TimelineMO.h"
#include "platform/desktop/X11WindowVisibility.h"
#include "timelines/TimelineButton.h"
#include "windows/ShellServices.h"

#include <QAbstractItemView>
#include <QAction>
#include <QChildEvent>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPolygonF>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

#include <algorithm>

namespace {
constexpr int kModeButtonSize = 28;
constexpr int kListInset = 4;
constexpr int kListBottomInset = 5;
// The counter text keeps this far from the band's right edge.
constexpr int kBandTextEnd = 6;
// The timeline pop-up keeps its place between the timeline button and the menu button; its
// list opens as wide as its titles need.
constexpr int kTimelinePopupX = 186;
// Also the least width of the open list, so the list is not narrower than the button.
constexpr int kTimelinePopupWidth = 98;
constexpr int kTimelineIconSize = 10;
// Beside a title in the list: the margins, the check mark and the scroll bar.
constexpr int kTimelineListPadding = 48;

// The band's borderless pop-up button, drawn by itself: its title 4 points in after the
// timeline's colour, shortened with an ellipsis when too long, and two grey arrows (up and
// down) in the 8 points at its right end.
class BandPopUpButton : public QComboBox {
public:
    using QComboBox::QComboBox;

    // The list opens as wide as the longest title, up to the band's width; the button shortens a
    // title too long for it. Measured as it opens, not at each reload: the first measure of a text
    // loads its font, which the start would otherwise wait for before the window maps.
    void showPopup() override
    {
        QAbstractItemView *list = view();
        int widest = 0;
        for (int i = 0; i < count(); ++i)
            widest = std::max(widest, list->fontMetrics().horizontalAdvance(itemText(i)));
        // Icon and padding add 58 to the longest title: 60 pixels of text give 118, while 20 give
        // 78, which is raised to 98. The minimum has to be set before the base class opens the
        // list.
        list->setMinimumWidth(std::clamp(widest + kTimelineIconSize + kTimelineListPadding, kTimelinePopupWidth,
            int(MainWindowController::BandWidth)));
        QComboBox::showPopup();
    }

protected:
    // Replaces the combo box's own painting, so nothing of the style's frame or arrow appears. At
    // 98 by 22 with a 10 pixel icon, the icon stands at x 4, the title starts at 17 and is 71
    // wide, and the arrows are centred on x 94.
    void paintEvent(QPaintEvent *) override
    {
        constexpr int TitleInset = 4;
        constexpr int ArrowArea = 8;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        int x = TitleInset;
        // With no current item the index is -1 and the icon is null; the title then starts at the
        // inset itself.
        const QIcon icon = itemIcon(currentIndex());
        if (!icon.isNull()) {
            const QSize size = iconSize();
            icon.paint(&painter, QRect(QPoint(x, (height() - size.height()) / 2), size));
            x += size.width() + 3;
        }
        // The lower bound of 0 keeps the rectangle valid when the button is narrower than its icon
        // and arrows.
        const QRect title(x, 0, std::max(0, width() - ArrowArea - 2 - x), height());
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        painter.drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
            fontMetrics().elidedText(currentText(), Qt::ElideRight, title.width()));
        const double cx = width() - ArrowArea / 2.0;
        const double cy = height() / 2.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(150, 150, 150));
        // The bases lie 1.5 above and below the middle, which leaves a gap of 3 between the
        // arrows; each is 6 wide and 3.5 high.
        painter.drawPolygon(QPolygonF({ QPointF(cx - 3, cy - 1.5), QPointF(cx + 3, cy - 1.5), QPointF(cx, cy - 5) }));
        painter.drawPolygon(QPolygonF({ QPointF(cx - 3, cy + 1.5), QPointF(cx + 3, cy + 1.5), QPointF(cx, cy + 5) }));
    }
};

QToolButton *makeToolButton(QWidget *parent, const QString &image, const QString &toolTip)
{
    auto *button = new FlatToolButton(parent);
    button->setIcon(QIcon(u":/mainwindow/" + image + u".svg"));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(kModeButtonSize, 24);
    // Without a focus policy a click leaves the keyboard focus where it was, in the list or the
    // search field, so typing goes on there.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(toolTip);
    button->setFieldColors(QColor(255, 255, 255, 40), QColor(255, 255, 255, 24), 4);
    return button;
}

} // namespace

// The order matters: the child widgets exist before the controller's signals are connected, the
// list page is settled before its view is placed, and the frame is valid before the native window
// is made. The first sync() comes last because it touches all of these.
MainWindow::MainWindow(MainWindowController *controller)
    : m_controller(controller)
{
    // The images live in the static library, whose resource object nothing else references.
    Q_INIT_RESOURCE(vorlo);
    setWindowTitle(QStringLiteral("Vorlo"));
    setObjectName(QStringLiteral("mainWindow"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Lets the corners outside the rounded outline show what lies behind the window. This needs a
    // compositor; without one, updateShapeMask() cuts the corners off instead.
    setAttribute(Qt::WA_TranslucentBackground);
    // Hiding this window must not end the program; quitting goes through the general menu's Quit
    // entry.
    setAttribute(Qt::WA_QuitOnClose, false);

    m_contentView = new MainWindowContentView(this);
    m_frameCtrView = new FrameCtrView(m_contentView);
    connect(m_frameCtrView, &FrameCtrView::closeWindowRequested, controller, &MainWindowController::closeWindow);
    connect(m_frameCtrView, &FrameCtrView::minimizeWindowRequested, this, &QWidget::showMinimized);

    const QString modeImages[]
        = { QStringLiteral("trackingButton"), QStringLiteral("additionsButton"), QStringLiteral("journalButton") };
    const QString modeTips[] = { tr("Work-times"), tr("Search"), tr("Journal") };
    for (int tag = 0; tag < 3; ++tag) {
        m_modeButtons[tag] = makeToolButton(m_contentView, modeImages[tag], modeTips[tag]);
        m_modeButtons[tag]->setCheckable(true);
        connect(m_modeButtons[tag], &QToolButton::clicked, this, [this, tag] {
            m_controller->displayModeButtonAction(tag);
            // A checkable button has already toggled itself when clicked arrives, so a click on
            // the active mode would leave it unchecked. The sync puts back the state the
            // controller reports, whether or not the mode changed.
            sync();
        });
    }
    m_addReportButton = makeToolButton(m_contentView, QStringLiteral("addReportButton"), tr("Add Report"));
    m_exportReportButton = makeToolButton(m_contentView, QStringLiteral("exportReportButton"), tr("Export Report"));
    // sync() casts the graphics effect of both buttons without a check to set their fade, so each
    // needs its opacity effect from the start.
    for (QToolButton *button : { m_addReportButton, m_exportReportButton })
        button->setGraphicsEffect(new QGraphicsOpacityEffect(button));
    connect(m_addReportButton, &QToolButton::clicked, this, [this] {
        if (m_controller && m_controller->listPage())
            m_controller->listPage()->addReportAction(m_addReportButton);
    });
    connect(m_exportReportButton, &QToolButton::clicked, this, [this] {
        if (m_controller && m_controller->listPage())
            m_controller->listPage()->exportReportAction(m_exportReportButton);
    });

    m_counterView = new CounterView(m_contentView);
    connect(m_counterView, &CounterView::doubleClicked, controller, &MainWindowController::showCounterOptions);
    m_timelinePopup = new BandPopUpButton(m_counterView);
    m_timelinePopup->setObjectName(QStringLiteral("timelinePopupButton"));
    m_timelinePopup->setFocusPolicy(Qt::NoFocus);
    m_timelinePopup->setIconSize(QSize(kTimelineIconSize, kTimelineIconSize));
    m_timelinePopup->setStyleSheet(QStringLiteral("QComboBox { color: #d0d0d0; background: transparent;"
                                                  " border: none; font-size: 11px; }"
                                                  " QComboBox QAbstractItemView { color: #e0e0e0;"
                                                  " background: #2d2d2d; selection-background-color: #4a4a4a;"
                                                  " border: 1px solid #1c1c1c; }"));
    m_timelinePopup->installEventFilter(this);
    // activated is emitted for a choice by the user and not for setCurrentIndex(), so refilling
    // the pop-up in reloadTimelines() does not switch the timeline.
    connect(m_timelinePopup, &QComboBox::activated, controller, &MainWindowController::changeTimeline);
    m_timelineButton = new TimelineButton(m_counterView);
    m_menuButton = makeToolButton(m_counterView, QStringLiteral("menuButton"), tr("Menu"));
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_generalMenu = new QMenu(this);
    m_feedbackMenu = new QMenu(tr("Feedback"), this);
    // Both menus are filled as they open, so titles and enabled states are those of that moment
    // and no signal has to keep them up to date.
    connect(m_generalMenu, &QMenu::aboutToShow, this, &MainWindow::rebuildGeneralMenu);
    connect(m_feedbackMenu, &QMenu::aboutToShow, this, &MainWindow::rebuildFeedbackMenu);
    m_menuButton->setMenu(m_generalMenu);

    m_searchField = new QLineEdit(m_contentView);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(tr("Search"));
    m_searchField->setStyleSheet(
        QStringLiteral("QLineEdit { color: white; background: #242424;"
                       " border: 0.75px solid black; border-radius: 4px; padding: 2px 6px; }"));
    QAction *clear
        = m_searchField->addAction(QIcon(QStringLiteral(":/mainwindow/searchCancel.svg")), QLineEdit::TrailingPosition);
    connect(clear, &QAction::triggered, m_searchField, &QLineEdit::clear);
    // The controller gets the text first, then the action that makes it act on it. Clearing the
    // field, by the button or by Escape, takes this same path with an empty text.
    connect(m_searchField, &QLineEdit::textChanged, this, [this, clear](const QString &text) {
        clear->setVisible(!text.isEmpty());
        m_controller->setSearchText(text);
        m_controller->searchFieldAction();
    });
    clear->setVisible(false);
    m_searchField->installEventFilter(this);
    m_backButton = makeToolButton(m_contentView, QStringLiteral("backButton"), tr("Back"));
    connect(m_backButton, &QToolButton::clicked, controller, &MainWindowController::normalButtonAction);

    m_reportPanel = new QWidget(m_contentView);
    m_reportPanel->setObjectName(QStringLiteral("reportPanel"));
    m_stripView = new QWidget(m_contentView);
    m_emptyPage = new QWidget(m_stripView);
    // A controller without a list page gets a placeholder owned by this window, so the code below
    // can take a view from it. The destructor detaches the placeholder from the controller before
    // it is destroyed.
    if (!controller->listPage()) {
        m_ownListPage = std::make_unique<ListPlaceholderPage>(controller);
        controller->setListPage(m_ownListPage.get());
    }
    m_listView = controller->listPage()->view();
    m_listView->setParent(m_stripView);
    // Changing the parent hides a widget, so it has to be shown again.
    m_listView->show();

    controller->setScreenHeightProvider([this] { return visibleScreenHeight(); });
    connect(controller, &MainWindowController::stateChanged, this, &MainWindow::sync);
    // The counter text has a signal of its own, so a new text alone does not run the whole sync
    // and layout.
    connect(controller, &MainWindowController::counterTextChanged, this, &MainWindow::syncCounterText);
    connect(controller, &MainWindowController::windowShowRequested, this, &MainWindow::showFromController);
    connect(controller, &MainWindowController::windowHideRequested, this, &QWidget::hide);
    connect(controller, &MainWindowController::windowRaiseRequested, this, [this] {
        // showNormal() brings the window back if it is minimized; raising alone would not.
        showNormal();
        raise();
        activateWindow();
    });
    connect(controller, &MainWindowController::firstResponderRequested, this, [this](FirstResponder responder) {
        if (responder == FirstResponder::SearchField)
            m_searchField->setFocus();
        else if (m_controller->listPage())
            m_controller->listPage()->focusTable();
    });
    connect(controller, &MainWindowController::counterOptionsRequested, this, &MainWindow::beginCounterOptionsSheet);
    // The band's pop-up shows the current timeline, however it became current, with the titles
    // and colours as they are now.
    connect(
        controller->countController(), &CountController::currentTimelineChanged, this, &MainWindow::reloadTimelines);
    connect(controller, &MainWindowController::timelinesChanged, this, [this] {
        // An open list is left alone; it is read again when it next opens.
        if (!m_timelinePopup->view()->isVisible())
            reloadTimelines();
    });

    // A frame the controller already has is kept; the starting place is worked out only when there
    // is none.
    if (!controller->windowFrame().isValid()) {
        QScreen *screen = QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        controller->setWindowFrame(initialFrame(available));
    }
    m_shapeMask = !Compositor::running();
    // Makes the native window now, before the first show. Until then windowHandle() is null, and
    // both the event filter and the visibility watcher below need it.
    create();
    windowHandle()->installEventFilter(this);
    // Qt's expose events cannot tell a covered window from a visible one on X11; the server can.
    m_visibility = new X11WindowVisibility(windowHandle(), this);
    connect(m_visibility, &X11WindowVisibility::visibilityChanged, this, &MainWindow::reportOcclusion);
    sync();
    syncCounterText();
}

// Puts the window at the top right of the screen area, as a bare band without list. QRect::right()
// is the last pixel inside, so an area of 1024 by 768 at the origin gives 1023: the window starts
// at x 1013 minus InitialWidth and at y 10.
QRect MainWindow::initialFrame(const QRect &available)
{
    return QRect(available.right() - InitialWidth - 10, available.top() + 10, InitialWidth,
        MainWindowController::BandHeight + 1);
}

// The controller can outlive the window, so it must give up the placeholder page and the height
// callback that captures this window. The options controller, which was asked for with this window
// as argument, goes as well.
MainWindow::~MainWindow()
{
    if (m_controller && m_ownListPage) {
        m_controller->setListPage(nullptr);
        m_controller->setScreenHeightProvider({});
    }
    // The list page's view belongs to the page, not to the strip.
    if (m_listView && !m_ownListPage)
        m_listView->setParent(nullptr);
    CounterOptionsWindowController::destroySharedWindowController();
}

// Null for a tag outside 0 to 2, so callers have to check the result.
QToolButton *MainWindow::modeButton(int tag) const
{
    return tag >= 0 && tag < 3 ? m_modeButtons[tag] : nullptr;
}

// Height without desktop panels, of the window's own screen, else of the one under the pointer,
// else of the primary one. The result is 0 when there is no screen at all.
double MainWindow::visibleScreenHeight() const
{
    QScreen *screen = windowHandle() ? windowHandle()->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().height() : 0;
}

// Can be called at any time and repeatedly: it reads the controller's state and writes it into the
// widgets. The frame goes first, because layoutChildren() at the end works from the window's new
// size.
void MainWindow::sync()
{
    if (!m_controller)
        return;
    // A move event delivered while setGeometry() runs must not be written back to the controller;
    // moveEvent() tests this flag.
    m_syncing = true;
    const QRect frame = m_controller->windowFrame();
    if (frame.isValid() && frame != geometry())
        setGeometry(frame);
    for (int tag = 0; tag < 3; ++tag) {
        const bool on = tag == 0 ? m_controller->trackingButtonOn()
            : tag == 1           ? m_controller->additionsButtonOn()
                                 : m_controller->journalButtonOn();
        m_modeButtons[tag]->setChecked(on);
        m_modeButtons[tag]->setVisible(!m_controller->modeButtonsHidden());
    }
    m_searchField->setVisible(!m_controller->searchFieldHidden());
    m_backButton->setVisible(!m_controller->backButtonHidden());
    // Setting the text moves the cursor to the end, so an equal text is left alone: while the user
    // types in the middle, the controller's text already matches. The blocker keeps a text that
    // came from the controller from being sent to it as a new search.
    if (m_searchField->text() != m_controller->searchText()) {
        const QSignalBlocker blocker(m_searchField);
        m_searchField->setText(m_controller->searchText());
        // The field's own text signal is blocked: its cancel button follows the text here.
        if (QAction *cancel = m_searchField->actions().value(0))
            cancel->setVisible(!m_searchField->text().isEmpty());
    }
    const bool reportButtons = !m_controller->reportButtonsHidden();
    for (QToolButton *button : { m_addReportButton, m_exportReportButton }) {
        button->setVisible(reportButtons);
        static_cast<QGraphicsOpacityEffect *>(button->graphicsEffect())->setOpacity(m_controller->reportButtonsAlpha());
        // During a fade the buttons are visible but take clicks only above half opacity: at 0.4
        // they are disabled, at 0.6 enabled.
        button->setEnabled(m_controller->reportButtonsAlpha() > 0.5);
    }
    m_reportPanel->setVisible(m_controller->reportPanelOpen());
    // A new report list each time the journal opens; it goes when the panel closes.
    if (m_controller->reportPanelOpen() && !m_reportList && m_controller->listPage())
        m_reportList = m_controller->listPage()->makeReportPanel(m_reportPanel);
    else if (!m_controller->reportPanelOpen() && m_reportList)
        m_reportList->deleteLater();
    if (m_reportList)
        m_reportList->show();
    const int backgroundMode = int(m_controller->listBackgroundMode());
    // The applied mode is remembered as a number, so the background view is told of a change once
    // and not at every sync. A list view of another class is passed over.
    if (backgroundMode != m_appliedBackgroundMode) {
        m_appliedBackgroundMode = backgroundMode;
        if (auto *background = qobject_cast<ListBackgroundView *>(m_listView.data()))
            background->setDisplayMode(m_controller->listBackgroundMode());
    }
    layoutChildren();
    m_syncing = false;
}

// Places everything from the window's present size and the controller's animated values, so it can
// run at each step of an animation. The controls left of the band count from the left edge; the
// band, search field and back button count from the right edge and travel with it.
void MainWindow::layoutChildren()
{
    const int w = width();
    const int h = height();
    const int band = MainWindowController::BandHeight;
    m_contentView->setGeometry(0, 0, w, h);
    m_frameCtrView->setGeometry(10, 5, 34, 14);
    // Buttons 28 wide with a gap of 2 stand at x 8, 38 and 68. The two report buttons use the same
    // step after 6 more pixels, at 104 and 134.
    for (int tag = 0; tag < 3; ++tag)
        m_modeButtons[tag]->move(8 + tag * (kModeButtonSize + 2), 21);
    m_addReportButton->move(8 + 3 * (kModeButtonSize + 2) + 6, 21);
    m_exportReportButton->move(8 + 4 * (kModeButtonSize + 2) + 6, 21);

    // counterViewX() is an offset from the window's right edge. In a window 500 wide, an offset of
    // -100 and a band width of 300 put the band from 200 to 400. The children placed below use the
    // band's own coordinates and move along with it.
    const int bandWidth = int(std::lround(m_controller->counterViewWidth()));
    const int bandRight = w + int(std::lround(m_controller->counterViewX()));
    m_counterView->setGeometry(bandRight - bandWidth, 0, bandWidth, band);
    m_timelinePopup->setGeometry(kTimelinePopupX, 14, kTimelinePopupWidth, 22);
    m_timelineButton->move(160, 13);
    // The text ends before the timeline button, and within the band where the band is narrower
    // (in search mode, and on the way to it).
    m_counterView->setTextRight(std::min(m_timelineButton->x() - 2, bandWidth - kBandTextEnd));
    m_menuButton->move(288, 13);

    // The field runs from 6 pixels inside the search band to 40 before the right edge; the back
    // button starts 4 pixels after it.
    const int searchLeft = w + MainWindowController::SearchBandOffset + 6;
    m_searchField->setGeometry(searchLeft, 12, w - 40 - searchLeft, 26);
    m_backButton->move(w - 36, 13);

    // Below the band: the report panel while it is open, then the page strip.
    const int panel = m_controller->reportPanelOpen() ? std::max(0, w - InitialWidth) : 0;
    // The panel takes just the width beyond InitialWidth, so the list keeps its width while the
    // window grows for the panel. The report list has its full width from the start and is
    // uncovered step by step rather than squeezed.
    m_reportPanel->setGeometry(0, band, panel, h - band);
    if (m_reportList)
        m_reportList->setGeometry(0, 0, MainWindowController::ReportPanelWidth, h - band);
    const QRect strip(panel + kListInset, band, w - panel - 2 * kListInset, std::max(0, h - band - kListBottomInset));
    m_stripView->setGeometry(strip);
    // The empty page and the list lie side by side and slide left together. In a strip 300 wide, a
    // transition of 0.25 gives an offset of 75: the empty page is at -75 and the list at 225. At 0
    // the empty page fills the strip, at 1 the list does.
    const int offset = int(std::lround(m_controller->pageTransition() * strip.width()));
    m_emptyPage->setGeometry(-offset, 0, strip.width(), strip.height());
    if (m_listView)
        m_listView->setGeometry(strip.width() - offset, 0, strip.width(), strip.height());
    // The mask depends on the window's size, so it is renewed with each layout.
    updateShapeMask();
}

void MainWindow::syncCounterText()
{
    if (!m_controller)
        return;
    m_counterView->setText(m_controller->counterDisplayAttString());
    if (const QString tip = m_controller->counterToolTip(); tip != m_counterView->toolTip())
        m_counterView->setToolTip(tip);
}

// The selected index is asked for with the same list that fills the pop-up, so the two agree even
// if the timelines change later. A timeline without a valid colour gets a grey square, and with no
// timelines the pop-up is hidden.
void MainWindow::reloadTimelines()
{
    const QList<TimelineEntry> items = m_controller->timelinePopupItems();
    m_timelinePopup->clear();
    for (const TimelineEntry &item : items) {
        QPixmap dot(10, 10);
        dot.fill(item.color.isValid() ? item.color : QColor(Qt::gray));
        m_timelinePopup->addItem(QIcon(dot), item.title);
    }
    m_timelinePopup->setCurrentIndex(m_controller->timelinePopupSelectedIndex(items));
    m_timelinePopup->setVisible(!items.isEmpty());
}

void MainWindow::rebuildGeneralMenu()
{
    // clear() deletes the actions the menu made itself. The feedback submenu belongs to the window
    // and its menu action to the submenu, so both survive and can be added again below.
    m_generalMenu->clear();
    for (const GeneralMenuItem &item : m_controller->updateGeneralMenu()) {
        if (item.separator) {
            m_generalMenu->addSeparator();
            continue;
        }
        if (item.action == GeneralMenuItem::Action::Feedback) {
            m_generalMenu->addMenu(m_feedbackMenu);
            continue;
        }
        QAction *action = m_generalMenu->addAction(item.title);
        action->setEnabled(item.enabled);
        if (item.tag == MainWindowController::CountingItemTag)
            qCDebug(lcMainWindow).noquote()
                << "general menu counting item:" << item.title << (item.enabled ? "enabled" : "disabled");
        // Tag and kind are copied for the slot, since the item does not outlive this loop while
        // the action can be triggered later.
        const int tag = item.tag;
        const GeneralMenuItem::Action kind = item.action;
        connect(action, &QAction::triggered, this, [this, tag, kind] {
            // The shared services can be null; the entries that need them then do nothing.
            ShellServices *app = ShellServices::shared();
            switch (kind) {
            case GeneralMenuItem::Action::ShowInfo:
            case GeneralMenuItem::Action::ToggleCount:
                m_controller->triggerGeneralMenuItem(tag);
                break;
            case GeneralMenuItem::Action::Preferences:
                if (app)
                    app->openPreferences();
                break;
            case GeneralMenuItem::Action::About:
                if (app)
                    app->openAboutPanel();
                break;
            case GeneralMenuItem::Action::Quit:
                if (app)
                    app->terminate();
                break;
            // Feedback was added as a submenu above and does not get here.
            case GeneralMenuItem::Action::Feedback:
            case GeneralMenuItem::Action::None:
                break;
            }
        });
    }
}

// Each slot holds its own copy of the service, as the list ends with this call. Without services
// one disabled entry says so.
void MainWindow::rebuildFeedbackMenu()
{
    m_feedbackMenu->clear();
    const QList<FeedbackService> services = m_controller->feedbackMenuItems();
    for (const FeedbackService &service : services) {
        QAction *action = m_feedbackMenu->addAction(service.title);
        connect(action, &QAction::triggered, this, [this, service] { m_controller->sendFeedbackFromService(service); });
    }
    if (services.isEmpty())
        m_feedbackMenu->addAction(tr("Not available"))->setEnabled(false);
}

void MainWindow::beginCounterOptionsSheet()
{
    CounterOptionsWindowController::sharedWindowController(this)->beginSheet();
}

void MainWindow::updateShapeMask()
{
    // The rounded outline becomes a polygon of whole pixels, so masked corners are hard-edged.
    // With a compositor the mask is removed, since it would cut into the smooth corners of the
    // translucent window.
    if (m_shapeMask)
        setMask(QRegion(FramePath::roundedRect(rect(), MainWindowContentView::Radius, FramePath::AllCorners)
                            .toFillPolygon()
                            .toPolygon()));
    else
        clearMask();
}

void MainWindow::showFromController()
{
    // A compositor may have started or stopped since the last show. This and the three updates
    // below come before show(), so the window appears with its present shape, texts and frame.
    m_shapeMask = !Compositor::running();
    reloadTimelines();
    syncCounterText();
    sync();
    show();
    raise();
    activateWindow();
    // Keys typed at once go to the list, which passes text on to the search.
    if (m_controller->searchFieldHidden() && m_controller->listPage())
        m_controller->listPage()->focusTable();
    else
        m_searchField->setFocus();
}

// Runs for changes of X11 visibility and for expose events. The minimized state is passed on
// before the occlusion. A window that is partly covered counts as visible; only one that is
// unexposed or fully obscured counts as covered.
void MainWindow::reportOcclusion()
{
    if (!m_controller || !m_controller->isShown() || !windowHandle())
        return;
    m_controller->setMiniaturized(isMinimized());
    const bool covered
        = !windowHandle()->isExposed() || m_visibility->visibility() == X11WindowVisibility::Visibility::FullyObscured;
    m_controller->windowDidChangeOcclusionState(covered ? WindowOcclusion::Covered : WindowOcclusion::Visible);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Closing hides the window through its controller, which keeps its mode and pages.
    event->ignore();
    if (m_controller)
        m_controller->close();
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Passes on moves from outside, such as a drag by the user. Moves made by sync() or while the
    // window is hidden are left out, as the controller's frame is the one that counts there.
    if (!m_syncing && m_controller && isVisible())
        m_controller->setWindowFrame(geometry());
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_controller)
        layoutChildren();
}

void MainWindow::changeEvent(QEvent *event)
{
    // Catches minimizing and restoring by the window manager as well as by the window's own
    // button.
    if (event->type() == QEvent::WindowStateChange && m_controller)
        m_controller->setMiniaturized(isMinimized());
    QWidget::changeEvent(event);
}

void MainWindow::childEvent(QChildEvent *event)
{
    if (event->type() == QEvent::ChildAdded) {
        if (auto *sheet = qobject_cast<QDialog *>(event->child()))
            sheet->installEventFilter(this);
    }
    QWidget::childEvent(event);
}

// Serves four kinds of watched objects: sheets as they show, the native window, the timeline
// pop-up and the search field. Returning true consumes the event; the other paths let the watched
// object handle it too.
bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        if (auto *sheet = qobject_cast<QDialog *>(watched); sheet && sheet->parentWidget() == this) {
            // A sheet hangs from the top of the window, centred; the window's rule moves it below
            // the band (and the counter options a little to the right).
            const QSize size = sheet->size().expandedTo(sheet->sizeHint());
            const QRect hanging(x() + (width() - size.width()) / 2, y(), size.width(), size.height());
            sheet->move(
                MainWindowController::windowWillPositionSheetUsingRect(hanging, sheet->windowTitle()).topLeft());
            // The dialog still has to receive its own show event.
            return false;
        }
    }
    if (watched == windowHandle() && event->type() == QEvent::Expose) {
        // The refresh comes first because reportOcclusion() reads the visibility it updates.
        m_visibility->refresh();
        reportOcclusion();
    } else if (watched == m_timelinePopup && event->type() == QEvent::MouseButtonPress) {
        // The filter runs before the combo box sees the press, so the list that opens already has
        // the present titles and is measured with them.
        reloadTimelines();
    } else if (watched == m_searchField && event->type() == QEvent::KeyPress && m_controller) {
        const auto *key = static_cast<QKeyEvent *>(event);
        SearchCommand command = SearchCommand::Other;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            command = SearchCommand::InsertNewline;
            break;
        case Qt::Key_Up:
            command = SearchCommand::MoveUp;
            break;
        case Qt::Key_Down:
            command = SearchCommand::MoveDown;
            break;
        case Qt::Key_Escape:
            command = SearchCommand::CancelOperation;
            break;
        default:
            return QWidget::eventFilter(watched, event);
        }
        // The controller decides first. Return and the arrow keys it declines go on to the line
        // edit.
        if (m_controller->controlTextViewDoCommandBySelector(command))
            return true;
        if (command == SearchCommand::CancelOperation) {
            // Not handled: the field empties itself.
            m_searchField->clear();
            // Escape ends here, so it does not travel on to the field or its parents.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
