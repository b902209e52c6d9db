/*
 * Shows one pane at a time below a row of buttons and builds it afresh at each choice. A click
 * goes through viewModeButtonAction, which sets the buttons, to changeViewControllerForIndex,
 * which replaces the pane and has it load. prepaireForDisplay takes the current timeline from the
 * count controller before it opens the first pane. Done ends any editing and then leaves the page
 * after a short delay through the scheduler, whose pending work is cancelled when this widget is
 * destroyed.
 */
#include "timelines/TimelineDetailViewController.h"

#include "engine/CountController.h"
#include "model/TimelineMO.h"
#include "platform/Scheduler.h"
#include "timelines/TimelineAdditionsViewController.h"
#include "timelines/TimelineContactViewController.h"
#include "timelines/TimelineDefaultsViewController.h"
#include "timelines/TimelineLocationsViewController.h"
#include "timelines/TimelineNoteViewController.h"
#include "timelines/TimelineStatsViewController.h"
#include "timelines/TimelineViewController.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString DoneOperation = QStringLiteral("navigateBackAfterDone");
} // namespace

TimelineDetailViewController::TimelineDetailViewController(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("timelineDetailViewController"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(2);
    // The three arrays run in the order of PaneIndex, as the loop counter serves as index here and
    // as the pane's number later. A new pane needs an entry in each, in the enum, in the switch
    // and in the size of m_buttons.
    const QString images[]
        = { QStringLiteral("paneDefaults"), QStringLiteral("paneAdditions"), QStringLiteral("paneLocations"),
              QStringLiteral("paneNote"), QStringLiteral("paneContact"), QStringLiteral("paneStats") };
    const QString names[]
        = { QStringLiteral("detailButton"), QStringLiteral("additonButton"), QStringLiteral("locationButton"),
              QStringLiteral("noteButton"), QStringLiteral("contactButton"), QStringLiteral("statsButton") };
    const QString tips[] = { tr("Defaults"), tr("Additions"), tr("Locations"), tr("Note"), tr("Contact"), tr("Stats") };
    for (int tag = 0; tag < 6; ++tag) {
        auto *button = new QToolButton(this);
        button->setObjectName(names[tag]);
        button->setIcon(QIcon(u":/timelines/" + images[tag] + u".svg"));
        button->setIconSize(QSize(20, 20));
        button->setFixedSize(34, 28);
        button->setCheckable(true);
        button->setToolTip(tips[tag]);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(
            QStringLiteral("QToolButton { border: none; border-radius: 4px; background: transparent; }"
                           "QToolButton:checked { background: rgba(0, 0, 0, 38); }"));
        // The tag is captured by value, so each button keeps its own number. A click on the
        // checked button first unchecks it; viewModeButtonAction checks it again and rebuilds the
        // pane.
        connect(button, &QToolButton::clicked, this, [this, tag] { viewModeButtonAction(tag); });
        m_buttons.at(size_t(tag)) = button;
        bar->addWidget(button);
    }
    bar->addStretch();
    auto *done = new QPushButton(tr("Done"), this);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setAutoDefault(false);
    connect(done, &QPushButton::clicked, this, &TimelineDetailViewController::doneAction);
    bar->addWidget(done);
    layout->addLayout(bar);

    m_containerView = new QWidget(this);
    m_containerView->setObjectName(QStringLiteral("timelineDetailContainer"));
    auto *container = new QVBoxLayout(m_containerView);
    container->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_containerView, 1);
}

TimelineDetailViewController::~TimelineDetailViewController()
{
    // The delayed step of doneAction captures this widget, so it must not run after the widget is
    // gone.
    Scheduler::shared()->cancelAll(this);
}

void TimelineDetailViewController::setTimelineViewController(TimelineViewController *controller)
{
    m_timelineViewController = controller;
}

TimelineViewController *TimelineDetailViewController::timelineViewController() const
{
    return m_timelineViewController;
}

TimelineMO *TimelineDetailViewController::timeline() const
{
    return m_timeline;
}

// Changes only the stored pointer: an open pane is not reloaded, and the next prepaireForDisplay
// replaces the value with the current timeline.
void TimelineDetailViewController::setTimeline(TimelineMO *timeline)
{
    m_timeline = timeline;
}

void TimelineDetailViewController::prepaireForDisplay()
{
    m_timeline = CountController::sharedCountController()->currentTimeline();
    viewModeButtonAction(Defaults);
}

void TimelineDetailViewController::viewModeButtonAction(int tag)
{
    // Keeps the array access below in range; a tag outside 0 to 5 changes neither buttons nor
    // pane.
    if (tag < 0 || tag > 5)
        return;
    for (QToolButton *button : m_buttons)
        button->setChecked(false);
    m_buttons.at(size_t(tag))->setChecked(true);
    changeViewControllerForIndex(tag);
}

void TimelineDetailViewController::changeViewControllerForIndex(int index)
{
    // The old pane is hidden at once, so it takes no room in the layout, and deleted when control
    // is back in the event loop. This comes before the switch, so an unknown index leaves the
    // container empty.
    if (m_current) {
        m_current->hide();
        m_current->deleteLater();
        m_current = nullptr;
    }
    TimelinePane *pane = nullptr;
    switch (index) {
    case Defaults:
        pane = new TimelineDefaultsViewController(m_containerView);
        break;
    case Additions:
        pane = new TimelineAdditionsViewController(m_containerView);
        break;
    case Locations:
        pane = new TimelineLocationsViewController(m_containerView);
        break;
    case Note:
        pane = new TimelineNoteViewController(m_containerView);
        break;
    case Contact:
        pane = new TimelineContactViewController(m_containerView);
        break;
    case Stats:
        pane = new TimelineStatsViewController(m_containerView);
        break;
    default:
        return;
    }
    // Must come before prepaireForDisplay, in which a pane already works with its timeline.
    pane->setTimelineDetailViewController(this);
    m_current = pane;
    m_containerView->layout()->addWidget(pane);
    pane->show();
    pane->prepaireForDisplay();
}

void TimelineDetailViewController::doneAction()
{
    // Taking the focus away makes a line edit report that editing has finished, so its handlers
    // run before the page is left.
    if (QWidget *focused = window()->focusWidget())
        focused->clearFocus();
    // Waits DoneDelaySeconds, 0.1 s, before going back. The controller is held by a guarded
    // pointer and checked when the step runs, as it may have gone in between.
    Scheduler::shared()->rearm(this, DoneOperation, {}, DoneDelaySeconds, [this] {
        if (m_timelineViewController)
            m_timelineViewController->navigateBack();
    });
}

// The renderer is made at the first paint and kept as a child, so the artwork is read once and
// freed with the page.
void TimelineDetailViewController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Stretched over the page, as the artwork is drawn for any size.
    if (!m_background)
        m_background = new QSvgRenderer(QStringLiteral(":/timelines/timelineDetailsBackground.svg"), this);
    m_background->render(&painter, QRectF(rect()));
}
