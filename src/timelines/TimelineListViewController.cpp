/*
 * Lists the store's timelines as tiles and keeps the tile selection and the counting engine's
 * current timeline in step. A change to the list closes the m_updateSelection gate, rebuilds the
 * rows in updateTimelinePredicate, which loses the selection, and then restores it through
 * ddSelect, at once or after the delay set by armSelect. With the gate open,
 * handleSelectionChanged passes a selected tile on to the engine. Menus, tile buttons and drops
 * end in the same few methods, and place changes come back as ChangeOfRegionsNotification, which
 * the constructor observes.
 */
#include "timelines/TimelineListViewController.h"

#include "engine/CountController.h"
#include "model/ClientMO.h"
#include "model/ModelKeys.h"
#include "model/SystemBeepInterface.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineLocationMO.h"
#include "model/TimelineMO.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "store/ModelNotifications.h"
#include "timelines/TimelineAlerts.h"
#include "timelines/TimelineCardDrop.h"
#include "timelines/TimelineCollectionView.h"
#include "timelines/TimelineKeys.h"
#include "timelines/TimelineListModel.h"
#include "timelines/TimelineViewController.h"
#include "timelines/TimelinesLog.h"
#include "widgets/FieldNotice.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Keys for the two delayed calls in the Scheduler. They differ so that cancelling a pending
// selection in handleUserSelectionStarted leaves a pending move to the detail page in place.
const QString SelectOperation = QStringLiteral("ddSelect");
const QString ShowDetailOperation = QStringLiteral("showDetailAfterAdding");

// Tags start at 1 because an action without data, such as a separator, reads as 0 in
// actionWithTag. The two sets reuse numbers: 3 is Edit in the action menu but Archive in the
// context menu, so a tag means something only together with its menu.
enum ActionTag { AddTag = 1, RemoveTag = 2, EditTag = 3 };
enum ContextTag { ContextEditTag = 1, ContextRemoveTag = 2, ContextArchiveTag = 3, ContextLocationTag = 4 };

CountController *engine()
{
    return CountController::sharedCountController();
}

bool setting(const QString &key)
{
    return UserDefaults::standardUserDefaults()->boolForKey(key);
}

// Whether a removal would take work-times out of the lists.
bool hasLiveTimeRecords(TimelineMO *timeline)
{
    // Without a context there is nothing to count, and removeTimeline then goes ahead without
    // asking.
    ManagedObjectContext *context = timeline->managedObjectContext();
    if (!context)
        return false;
    FetchRequest request = FetchRequest::forEntity(TimeRecordMO::EntityName,
        Predicate::equal(ModelKeys::timeline, QVariant::fromValue<ManagedObject *>(timeline))
            && Predicate::equal(ModelKeys::defunct, false));
    request.fetchLimit = 1;
    const Result<int> count = context->countForFetchRequest(request);
    // When the store cannot say, ask rather than remove silently.
    return !count || count.value() > 0;
}

QAction *actionWithTag(QMenu *menu, int tag)
{
    for (QAction *action : menu->actions()) {
        if (action->data().toInt() == tag)
            return action;
    }
    return nullptr;
}

} // namespace

TimelineListViewController::TimelineListViewController(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("timelineListViewController"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(0);
    m_locationSegment = makeButton(QStringLiteral("timelineLocationButton"), tr("Show the timelines of this place"));
    m_locationSegment->setObjectName(QStringLiteral("locationFilterSegment"));
    m_archiveSegment = makeButton(QStringLiteral("timelineArchiveButton"), tr("Show archived timelines"));
    m_archiveSegment->setObjectName(QStringLiteral("archiveFilterSegment"));
    connect(m_locationSegment, &QToolButton::clicked, this, [this] { segmentetControlAction(0); });
    connect(m_archiveSegment, &QToolButton::clicked, this, [this] { segmentetControlAction(1); });
    bar->addWidget(m_locationSegment);
    bar->addWidget(m_archiveSegment);
    bar->addStretch();
    m_addButton = makeButton(QStringLiteral("timelineAddButton"), tr("Add Timeline"));
    m_addButton->setObjectName(QStringLiteral("addTimelineButton"));
    m_actionButton = makeButton(QStringLiteral("timelineActionButton"), tr("Actions"));
    m_actionButton->setObjectName(QStringLiteral("timelineActionButton"));
    connect(m_addButton, &QToolButton::clicked, this, [this] { timelineSegmentetControlAction(0); });
    connect(m_actionButton, &QToolButton::clicked, this, [this] { timelineSegmentetControlAction(1); });
    bar->addWidget(m_addButton);
    bar->addWidget(m_actionButton);
    layout->addLayout(bar);

    m_collectionView = new TimelineCollectionView(this);
    m_model = new TimelineListModel(this);
    m_collectionView->setModel(m_model);
    layout->addWidget(m_collectionView, 1);

    m_actionMenu = new QMenu(this);
    m_actionMenu->setObjectName(QStringLiteral("timelineActionMenu"));
    const auto addAction = [](QMenu *menu, const QString &title, int tag) {
        QAction *action = menu->addAction(title);
        action->setData(tag);
        return action;
    };
    connect(addAction(m_actionMenu, tr("Add Timeline"), AddTag), &QAction::triggered, this,
        &TimelineListViewController::addTimeline);
    connect(addAction(m_actionMenu, tr("Remove Timeline"), RemoveTag), &QAction::triggered, this,
        &TimelineListViewController::removeTimeline);
    connect(addAction(m_actionMenu, tr("Edit Timeline"), EditTag), &QAction::triggered, this,
        &TimelineListViewController::showDetail);
    connect(m_actionMenu, &QMenu::aboutToShow, this, [this] { menuWillOpen(m_actionMenu); });

    m_contextMenu = new QMenu(this);
    m_contextMenu->setObjectName(QStringLiteral("timelineContextMenu"));
    connect(addAction(m_contextMenu, tr("Edit Timeline"), ContextEditTag), &QAction::triggered, this,
        &TimelineListViewController::showDetail);
    connect(addAction(m_contextMenu, tr("Remove Timeline"), ContextRemoveTag), &QAction::triggered, this,
        &TimelineListViewController::removeTimeline);
    m_contextMenu->addSeparator();
    connect(addAction(m_contextMenu, tr("Archive Timeline"), ContextArchiveTag), &QAction::triggered, this,
        &TimelineListViewController::toggleArchived);
    connect(addAction(m_contextMenu, tr("Add to current location"), ContextLocationTag), &QAction::triggered, this,
        &TimelineListViewController::toggleLocation);
    connect(m_contextMenu, &QMenu::aboutToShow, this, [this] { menuWillOpen(m_contextMenu); });
    m_collectionView->setContentMenu(m_contextMenu);

    // The selection model belongs to the model set above, so this connection has to follow
    // setModel; replacing the model later would leave it attached to the old selection model.
    connect(m_collectionView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &TimelineListViewController::handleSelectionChanged);
    connect(
        m_collectionView, &TimelineCollectionView::showDetailRequested, this, &TimelineListViewController::showDetail);
    connect(m_collectionView, &TimelineCollectionView::selectAndCloseRequested, this,
        &TimelineListViewController::selectAndClose);
    connect(
        m_collectionView, &TimelineCollectionView::removeRequested, this, &TimelineListViewController::removeTimeline);
    connect(m_collectionView, &TimelineCollectionView::userSelectionStarted, this,
        &TimelineListViewController::handleUserSelectionStarted);
    connect(m_collectionView, &TimelineCollectionView::tileButtonClicked, this,
        &TimelineListViewController::handleTileButton);
    connect(m_collectionView, &TimelineCollectionView::dragValidationRequested, this,
        [this](const QMimeData *data, bool *accepted) { *accepted = validateDrop(data); });
    connect(m_collectionView, &TimelineCollectionView::dropRequested, this,
        [this](const QMimeData *data, bool *accepted) { *accepted = acceptDrop(data); });

    // The place toggles of this class post this notification too, so their result reaches the list
    // by this path. The reselection is delayed through armSelect instead of being run inside the
    // notification.
    NotificationCenter::defaultCenter()->addObserver(
        this, TimelineKeys::ChangeOfRegionsNotification, nullptr, [this](const Notification &) {
            m_updateSelection = false;
            updateTimelinePredicate();
            armSelect();
        });
}

TimelineListViewController::~TimelineListViewController()
{
    // The observer and the scheduled calls hold a bare this, so both have to be withdrawn before
    // the object goes.
    NotificationCenter::defaultCenter()->removeObserver(this);
    Scheduler::shared()->cancelAll(this);
}

void TimelineListViewController::setTimelineViewController(TimelineViewController *controller)
{
    m_timelineViewController = controller;
}

TimelineViewController *TimelineListViewController::timelineViewController() const
{
    return m_timelineViewController;
}

QToolButton *TimelineListViewController::makeButton(const QString &image, const QString &toolTip)
{
    auto *button = new QToolButton(this);
    button->setIcon(QIcon(u":/timelines/" + image + u".svg"));
    button->setIconSize(QSize(18, 18));
    button->setFixedSize(30, 24);
    button->setToolTip(toolTip);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QToolButton { border: 0.5px solid #b8b8b8; background: #f6f6f6; }"
                                         "QToolButton:pressed { background: #dcdcdc; }"));
    return button;
}

// The gate stays closed from here until ddSelect runs 0.1 seconds later or a user's choice comes
// first, so that a selection the view makes by itself in between does not reach the engine.
void TimelineListViewController::prepaireForDisplay()
{
    m_updateSelection = false;
    updateTimelinePredicate();
    armSelect();
}

void TimelineListViewController::prepaireAfterDisplay()
{
    m_collectionView->setFocus();
}

void TimelineListViewController::armSelect()
{
    Scheduler::shared()->rearm(this, SelectOperation, {}, SelectDelaySeconds, [this] { ddSelect(); });
}

// The gate is closed around selectAlone because its selectionChanged signal arrives synchronously
// in handleSelectionChanged and would write the engine's own timeline back to it. When the filters
// hide the current timeline, no tile ends up selected and the engine keeps it.
void TimelineListViewController::ddSelect()
{
    m_updateSelection = false;
    selectAlone(engine()->currentTimeline());
    m_updateSelection = true;
    m_collectionView->setFocus();
}

// A timeline that is null or filtered out gives row -1 and clears the selection. Otherwise the
// current index moves along with the selection, so keyboard movement starts from this tile.
// Selecting a tile that is already the sole selection emits no selectionChanged and so makes no
// call to the engine.
void TimelineListViewController::selectAlone(TimelineMO *timeline)
{
    const int row = m_model->rowOf(timeline);
    QItemSelectionModel *selection = m_collectionView->selectionModel();
    if (row < 0) {
        selection->clearSelection();
        return;
    }
    const QModelIndex index = m_model->index(row);
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_collectionView->scrollTo(index);
}

// A cleared selection does not unset the current timeline, even with the gate open.
void TimelineListViewController::handleSelectionChanged()
{
    TimelineMO *selected = selectedTimeline();
    if (!selected || !m_updateSelection)
        return;
    engine()->setCurrentTimeline(selected);
}

void TimelineListViewController::handleUserSelectionStarted()
{
    // The list's own selection of the current timeline is still to come (a busy machine may
    // handle the user's click first): the user's choice replaces it.
    Scheduler *scheduler = Scheduler::shared();
    if (!scheduler->isArmed(this, SelectOperation))
        return;
    scheduler->cancel(this, SelectOperation);
    m_updateSelection = true;
}

// Applies both filters afresh from the user defaults and replaces the model's rows, so the methods
// here close the gate first and select again afterwards. Listed timelines keep the order in which
// allTimelinesInContext returns them.
void TimelineListViewController::updateTimelinePredicate()
{
    const bool byPlace = setting(TimelineKeys::ShowLocationTimelines);
    const bool showArchived = setting(TimelineKeys::ShowArchivedTimelines);
    const QList<TimelineMO *> all = TimelineMO::allTimelinesInContext(nullptr);

    QList<TimelineLocationMO *> places;
    bool placeCondition = false;
    if (byPlace) {
        places = TimelineLocationMO::currentTimelineLocationsInContext(nullptr);
        // The place filter takes effect only if at least one current place has a timeline. With
        // current places A and B, both without timelines, placeCondition stays false: the list is
        // not narrowed by place and the button gets its NoLocation image, instead of the page
        // going empty. The archive filter still applies.
        const bool anyTimeline = std::any_of(
            places.cbegin(), places.cend(), [](TimelineLocationMO *place) { return !place->timelines().isEmpty(); });
        placeCondition = anyTimeline;
        m_locationSegmentImage = anyTimeline ? QStringLiteral("timelineLocationButtonOn")
                                             : QStringLiteral("timelineLocationButtonNoLocation");
    } else {
        m_locationSegmentImage = QStringLiteral("timelineLocationButton");
    }
    m_archiveSegmentImage
        = showArchived ? QStringLiteral("timelineArchiveButtonOn") : QStringLiteral("timelineArchiveButton");

    QList<TimelineMO *> listed;
    for (TimelineMO *timeline : all) {
        if (placeCondition) {
            // One shared place is enough: with current places A and B, a timeline tied to B and C
            // is listed, one tied to C alone is not, and one without places is not either.
            const QList<TimelineLocationMO *> own = timeline->locations();
            const bool here = std::any_of(
                own.cbegin(), own.cend(), [&places](TimelineLocationMO *place) { return places.contains(place); });
            if (!here)
                continue;
        }
        if (!showArchived && timeline->archived())
            continue;
        listed.append(timeline);
    }
    m_model->setTimelines(listed);
    for (TimelineMO *timeline : all)
        timeline->setLocationUpdated(true);
    syncSegmentImages();
}

void TimelineListViewController::syncSegmentImages()
{
    m_locationSegment->setIcon(QIcon(u":/timelines/" + m_locationSegmentImage + u".svg"));
    m_archiveSegment->setIcon(QIcon(u":/timelines/" + m_archiveSegmentImage + u".svg"));
}

void TimelineListViewController::segmentetControlAction(int segment)
{
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    const QString key = segment == 0 ? TimelineKeys::ShowLocationTimelines : TimelineKeys::ShowArchivedTimelines;
    defaults->setBool(!defaults->boolForKey(key), key);
    // A view filter never changes the current timeline: the list reselects it itself.
    m_updateSelection = false;
    updateTimelinePredicate();
    ddSelect();
}

void TimelineListViewController::timelineSegmentetControlAction(int segment)
{
    if (segment == 0) {
        addTimeline();
        return;
    }
    // Opens just below the button: with its fixed size of 30 by 24 the point is (-2, 26), two
    // pixels left of the button's edge and two below it. popup returns at once, and aboutToShow
    // lets menuWillOpen set the actions before they are seen.
    m_actionMenu->popup(
        m_actionButton->mapToGlobal(QPoint(m_actionButton->width() - 32, m_actionButton->height() + 2)));
}

void TimelineListViewController::selectAndClose()
{
    if (m_timelineViewController)
        m_timelineViewController->closePopover();
}

void TimelineListViewController::showDetail()
{
    if (m_timelineViewController)
        m_timelineViewController->navigateForward();
}

// Returns null when no timeline could be created, which the callers check. With the place setting
// on, the first current place is tied to the new timeline so that updateTimelinePredicate finds a
// shared place and lists it; without this the new tile could be filtered out as soon as it is
// made.
TimelineMO *TimelineListViewController::newTimeline()
{
    TimelineMO *timeline = TimelineMO::createInitialTimeline(TimelineMO::InitialIdentity::New, nullptr);
    if (!timeline)
        return nullptr;
    if (setting(TimelineKeys::ShowLocationTimelines)) {
        const QList<TimelineLocationMO *> places = TimelineLocationMO::currentTimelineLocationsInContext(nullptr);
        if (!places.isEmpty())
            timeline->addLocationsObject(places.first());
    }
    return timeline;
}

void TimelineListViewController::listAndSelect(TimelineMO *timeline)
{
    m_updateSelection = false;
    updateTimelinePredicate();
    // The new timeline is selected as the user's choice: it becomes current.
    m_updateSelection = true;
    // For a timeline the filters hide, selectAlone would just clear the selection, and
    // handleSelectionChanged ignores an empty one, so the engine is told directly. For a listed
    // one the rebuild has emptied the selection, so selectAlone causes a selectionChanged that
    // passes the open gate.
    if (m_model->rowOf(timeline) < 0)
        engine()->setCurrentTimeline(timeline);
    selectAlone(timeline);
    NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, timeline);
}

void TimelineListViewController::addTimeline()
{
    TimelineMO *timeline = newTimeline();
    if (!timeline)
        return;
    listAndSelect(timeline);
    // showDetail follows after 0.1 seconds, and does nothing if no popover controller is set by
    // then or it has been destroyed.
    Scheduler::shared()->rearm(this, ShowDetailOperation, {}, SelectDelaySeconds, [this] { showDetail(); });
}

void TimelineListViewController::removeTimeline()
{
    TimelineMO *timeline = selectedTimeline();
    if (!timeline)
        return;
    if (!hasLiveTimeRecords(timeline)) {
        finishRemoval(timeline);
        return;
    }
    // The answer comes through a callback, by which time the timeline or this page may have been
    // destroyed; if either is gone, a confirmed removal does nothing.
    QPointer<TimelineMO> guard(timeline);
    QPointer<TimelineListViewController> self(this);
    TimelineAlerts::ask(window(), tr("Remove the timeline \"%1\"?").arg(timeline->title()),
        tr("The timeline leaves the list of timelines. Its work-times stay: they still show among the recent "
           "work-times, and reports still count them."),
        [self, guard](bool confirmed) {
            if (confirmed && self && guard)
                self->finishRemoval(guard);
        });
}

void TimelineListViewController::finishRemoval(TimelineMO *timeline)
{
    // Taken before markDefunct, so the answer cannot depend on what the deletion sets off in the
    // engine.
    const bool wasCurrent = engine()->currentTimeline() == timeline;
    qCDebug(lcTimelines) << "timeline removed" << timeline->objectID().pk() << "current:" << wasCurrent;
    // Soft deletion: the record stays for its work-times and reports.
    timeline->markDefunct();
    m_updateSelection = false;
    // The replacement is handed to the engine directly, since the closed gate would swallow a
    // selection. It is the first timeline returned, even one the filters hide, in which case
    // ddSelect leaves no tile selected. With none remaining, the engine is not told anything here.
    if (wasCurrent) {
        const QList<TimelineMO *> remaining = TimelineMO::allTimelinesInContext(nullptr);
        if (!remaining.isEmpty())
            engine()->setCurrentTimeline(remaining.first());
    }
    updateTimelinePredicate();
    ddSelect();
}

void TimelineListViewController::toggleArchived()
{
    toggleArchivedOfTimeline(selectedTimeline());
}

void TimelineListViewController::toggleArchivedOfTimeline(TimelineMO *timeline)
{
    if (!timeline)
        return;
    timeline->setArchived(!timeline->archived());
    // The tile may leave the filtered list; the current timeline stays as it is.
    m_updateSelection = false;
    updateTimelinePredicate();
    ddSelect();
}

void TimelineListViewController::toggleLocation()
{
    if (TimelineMO *timeline = selectedTimeline())
        toggleLocationOfTimeline(timeline);
}

void TimelineListViewController::toggleLocationOfTimeline(TimelineMO *timeline)
{
    if (!timeline)
        return;
    // Places the user is in are gathered first and removed in a second loop, so the relation is
    // not altered while it is walked. With insideLocation values 1, 0 and 1, the first and third
    // are untied and the second stays; with none at 1 the current place is added instead.
    QList<TimelineLocationMO *> inside;
    for (TimelineLocationMO *place : timeline->locations()) {
        if (place->insideLocation() == 1)
            inside.append(place);
    }
    if (inside.isEmpty()) {
        addLocationToTimeline(timeline);
        return;
    }
    for (TimelineLocationMO *place : inside)
        timeline->removeLocationsObject(place);
    NotificationCenter::defaultCenter()->post(TimelineKeys::ChangeOfRegionsNotification);
}

// A failure can arrive in two ways: as a refusal text returned by the call itself, or as an error
// handed to the completion handler. On success the list is not rebuilt here but by the observer of
// the notification.
void TimelineListViewController::addLocationToTimeline(TimelineMO *timeline)
{
    QPointer<TimelineListViewController> self(this);
    const QString refusal = timeline->addCurrentLocationWithcompletionHandler(
        [self](TimelineLocationMO *, const std::optional<Error> &error) {
            // A late answer after the popover closed shows nothing.
            if (!self || !self->window()->isVisible())
                return;
            if (error) {
                TimelineAlerts::showMessage(self->window(), error->displayText());
                return;
            }
            NotificationCenter::defaultCenter()->post(TimelineKeys::ChangeOfRegionsNotification);
        });
    if (!refusal.isEmpty())
        TimelineAlerts::showMessage(window(), refusal);
}

bool TimelineListViewController::validateDrop(const QMimeData *data) const
{
    return TimelineCardDrop::hasCardData(data) || TimelineCardDrop::hasCardFile(data);
}

bool TimelineListViewController::acceptDrop(const QMimeData *data)
{
    if (!validateDrop(data))
        return false;
    // A card that cannot be read is a card without identifier: the client look-up beeps.
    ClientMO *client = ClientMO::getClientWithvCardData(TimelineCardDrop::cardData(data).value_or(QByteArray()));
    if (!client) {
        // Said below the tiles too, where the desktop sounds no beep.
        FieldNotice::show(m_collectionView, TimelineCardDrop::refusal(data));
        return false;
    }
    // The timeline is made after the client look-up, so a refused card leaves no empty timeline
    // behind. Client and title are set before listAndSelect, so the tile and the
    // ModelChangedNotification already carry them.
    TimelineMO *timeline = newTimeline();
    if (!timeline)
        return false;
    timeline->setClient(client);
    timeline->setTitle(client->title());
    listAndSelect(timeline);
    return true;
}

QList<TimelineMO *> TimelineListViewController::arrangedObjects() const
{
    return m_model->timelines();
}

TimelineMO *TimelineListViewController::selectedTimeline() const
{
    const QModelIndexList rows = m_collectionView->selectionModel()->selectedIndexes();
    if (rows.isEmpty())
        return nullptr;
    return m_model->timelineAt(rows.first().row());
}

void TimelineListViewController::selectTimeline(TimelineMO *timeline)
{
    selectAlone(timeline);
}

// Add Timeline stays enabled, as it needs no selection. The context menu's archive and place
// entries are toggles, so their texts are taken from the selected timeline at each opening;
// without a selection the last texts remain.
void TimelineListViewController::menuWillOpen(QMenu *menu)
{
    TimelineMO *selected = selectedTimeline();
    if (menu == m_actionMenu) {
        for (int tag : { int(RemoveTag), int(EditTag) }) {
            if (QAction *action = actionWithTag(menu, tag))
                action->setEnabled(selected != nullptr);
        }
    } else if (menu == m_contextMenu && selected) {
        if (QAction *archive = actionWithTag(menu, ContextArchiveTag))
            archive->setText(selected->archivedImageTipText());
        if (QAction *location = actionWithTag(menu, ContextLocationTag))
            location->setText(selected->locationImageTipText());
    }
}

// Acts on the timeline of the clicked row, which need not be the selected one that the menus work
// on.
void TimelineListViewController::handleTileButton(int row, TimelineTileDelegate::TileButton button)
{
    TimelineMO *timeline = m_model->timelineAt(row);
    if (!timeline)
        return;
    if (button == TimelineTileDelegate::TileButton::Location)
        toggleLocationOfTimeline(timeline);
    else if (button == TimelineTileDelegate::TileButton::Archive)
        toggleArchivedOfTimeline(timeline);
}
