/*
 * Turns mouse, keyboard and drag input on the tiles into signals and leaves the decisions to
 * whoever is connected. Input that is not claimed goes on to QListView, which does the actual
 * selecting and scrolling. For drags the view emits a signal with a pointer to a local flag and
 * answers the event from that flag as soon as the emit returns.
 */
#include "timelines/TimelineCollectionView.h"

#include "timelines/TimelinesLog.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>

TimelineCollectionView::TimelineCollectionView(QWidget *parent)
    : QListView(parent)
{
    setObjectName(QStringLiteral("timelineCollectionView"));
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    // The view may measure one item and use its size for the others, so the delegate has to give
    // each row the same size.
    setUniformItemSizes(true);
    // The grid is 3 pixels larger than a tile both ways; this is the whole gap, as the spacing is
    // zero.
    setGridSize(QSize(TimelineTileDelegate::TileWidth + 3, TimelineTileDelegate::TileHeight + 3));
    setSpacing(0);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    viewport()->setAcceptDrops(true);
    // Tiles can receive drops but cannot be dragged out or reordered.
    setDragDropMode(QAbstractItemView::DropOnly);
    setItemDelegate(new TimelineTileDelegate(this));
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

void TimelineCollectionView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && event->button() == Qt::LeftButton) {
        // buttonAt() works in tile coordinates: a press at (110, 70) on a tile whose top left is
        // (100, 50) is tested as (10, 20).
        const QPoint inTile = event->position().toPoint() - visualRect(index).topLeft();
        const TimelineTileDelegate::TileButton button = TimelineTileDelegate::buttonAt(inTile);
        // The tile's buttons act on their timeline without choosing it.
        if (button != TimelineTileDelegate::TileButton::None) {
            // The row is passed along because the current index stays as it was; returning here
            // keeps the press from the base class, which would select the tile.
            Q_EMIT tileButtonClicked(index.row(), button);
            return;
        }
        // Sent before the base class handles the press, so a listener can tell the user's choice
        // from a selection made in code.
        Q_EMIT userSelectionStarted();
    }
    QListView::mousePressEvent(event);
}

void TimelineCollectionView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click on empty space goes to the base class.
    if (indexAt(event->position().toPoint()).isValid()) {
        Q_EMIT showDetailRequested();
        return;
    }
    QListView::mouseDoubleClickEvent(event);
}

void TimelineCollectionView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Q_EMIT selectAndCloseRequested();
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        Q_EMIT removeRequested();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Announced even if the key then moves nothing, such as Left on the first tile.
        Q_EMIT userSelectionStarted();
        QListView::keyPressEvent(event);
        return;
    default:
        QListView::keyPressEvent(event);
    }
}

void TimelineCollectionView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid() || !m_contentMenu)
        return;
    // The tile is selected before the signal, so a listener that prepares the menu for the
    // selection finds the clicked tile. popup() returns at once, so preparation has to come before
    // it.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    Q_EMIT contentMenuAboutToShow();
    m_contentMenu->popup(event->globalPos());
}

namespace {
// Drag entering, moving and dropping all answer alike: a copy, or nothing.
void answerDrag(QDropEvent *event, bool accepted)
{
    if (accepted) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}
} // namespace

void TimelineCollectionView::dragEnterEvent(QDragEnterEvent *event)
{
    // Stays false when nobody is connected, which refuses the drag. A listener must be connected
    // directly: a queued slot would write to this local after the function has ended.
    bool accepted = false;
    Q_EMIT dragValidationRequested(event->mimeData(), &accepted);
    qCDebug(lcTimelines) << "drag entered the timeline list:" << (accepted ? "accepted" : "refused");
    answerDrag(event, accepted);
}

// The base class is not called, so the model's own drop rules play no part; the question is asked
// again for each move.
void TimelineCollectionView::dragMoveEvent(QDragMoveEvent *event)
{
    bool accepted = false;
    Q_EMIT dragValidationRequested(event->mimeData(), &accepted);
    answerDrag(event, accepted);
}

void TimelineCollectionView::dropEvent(QDropEvent *event)
{
    bool accepted = false;
    // Here the listener carries out the drop itself and reports through the flag whether it took
    // it.
    Q_EMIT dropRequested(event->mimeData(), &accepted);
    qCDebug(lcTimelines) << "drop on the timeline list:" << (accepted ? "taken" : "refused");
    answerDrag(event, accepted);
}
