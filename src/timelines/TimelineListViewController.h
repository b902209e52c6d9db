#pragma once

#include "timelines/TimelineTileDelegate.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QMenu;
class QMimeData;
class QToolButton;
class TimelineCollectionView;
class TimelineListModel;
class TimelineMO;
class TimelineViewController;

// The first page of the timeline popover: one tile per listed timeline, filtered to the
// timelines of the current place and to unarchived ones as the user chooses. The selection
// makes a timeline current through the counting engine, except while the list itself selects
// (after each preparation, filter change and place change, until the current timeline is
// selected again); a click or key of the user's in that while is a choice that stands. Adds,
// removes (soft deletion, asking first when work-times would lose their timeline from view),
// archives, ties timelines to the current place and makes timelines for dropped contact cards.
class TimelineListViewController : public QWidget {
    Q_OBJECT

public:
    static constexpr double SelectDelaySeconds = 0.1;

    explicit TimelineListViewController(QWidget *parent = nullptr);
    ~TimelineListViewController() override;

    void setTimelineViewController(TimelineViewController *controller);
    TimelineViewController *timelineViewController() const;

    void prepaireForDisplay();
    void prepaireAfterDisplay();
    // Selects the engine's current timeline alone without writing it back, then lets later
    // selections through.
    void ddSelect();
    void updateTimelinePredicate();

    // 0 flips the places filter, 1 the archived filter.
    void segmentetControlAction(int segment);
    // 0 adds a timeline, 1 opens the action menu.
    void timelineSegmentetControlAction(int segment);
    void selectAndClose();
    void showDetail();
    void addTimeline();
    void removeTimeline();
    void toggleArchived();
    void toggleLocation();
    void toggleArchivedOfTimeline(TimelineMO *timeline);
    // The tile's place toggle: unties the timeline from the places the user is in, or ties it to
    // the current place.
    void toggleLocationOfTimeline(TimelineMO *timeline);
    void addLocationToTimeline(TimelineMO *timeline);

    bool validateDrop(const QMimeData *data) const;
    // Creates a client and a timeline named like it for the first dropped card; false (after a
    // beep) when the card has no address-book identifier or none can be read.
    bool acceptDrop(const QMimeData *data);

    QList<TimelineMO *> arrangedObjects() const;
    TimelineMO *selectedTimeline() const;
    // Selects the timeline alone, as a click on its tile does.
    void selectTimeline(TimelineMO *timeline);
    bool updateSelection() const { return m_updateSelection; }
    QString locationSegmentImage() const { return m_locationSegmentImage; }
    QString archiveSegmentImage() const { return m_archiveSegmentImage; }

    TimelineCollectionView *collectionView() const { return m_collectionView; }
    QMenu *actionMenu() const { return m_actionMenu; }
    QMenu *contextMenu() const { return m_contextMenu; }
    void menuWillOpen(QMenu *menu);

private:
    void handleSelectionChanged();
    void handleUserSelectionStarted();
    void selectAlone(TimelineMO *timeline);
    void listAndSelect(TimelineMO *timeline);
    TimelineMO *newTimeline();
    void finishRemoval(TimelineMO *timeline);
    void armSelect();
    void handleTileButton(int row, TimelineTileDelegate::TileButton button);
    QToolButton *makeButton(const QString &image, const QString &toolTip);
    void syncSegmentImages();

    QPointer<TimelineViewController> m_timelineViewController;
    TimelineCollectionView *m_collectionView = nullptr;
    TimelineListModel *m_model = nullptr;
    QMenu *m_actionMenu = nullptr;
    QMenu *m_contextMenu = nullptr;
    QToolButton *m_locationSegment = nullptr;
    QToolButton *m_archiveSegment = nullptr;
    QToolButton *m_addButton = nullptr;
    QToolButton *m_actionButton = nullptr;
    bool m_updateSelection = false;
    QString m_locationSegmentImage;
    QString m_archiveSegmentImage;
};
