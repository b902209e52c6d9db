/*
 * Floats two tool buttons over the viewport of an item view and keeps them on the hovered row.
 * Mouse events on the viewport set the hovered index and arm a delayed update, while changes of
 * the model's rows update at once. Both ways end in updateButtons(), which shows, moves or hides
 * the overlay and repaints the rows it left or reached. The hovered row (m_hovered) and the row
 * drawn on (m_shown) are separate persistent indexes, because the buttons lag behind the pointer
 * and may stay on a row that shows its details.
 */
#include "mainwindow/ListHoverOverlay.h"

#include "mainwindow/ListImages.h"
#include "mainwindow/ListItemAccess.h"
#include "mainwindow/ListTableCellView.h"
#include "mainwindow/ListTableModel.h"
#include "mainwindow/MainWindowLog.h"
#include "platform/Scheduler.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QToolButton>

namespace {
const QString UpdateOperation = QStringLiteral("updateButtons");
constexpr int ButtonSize = 22;

// A row of a work-time or item, not the list's own "Tracking" row that fades in when the last
// running work-time stops.
bool takesButtons(const QModelIndex &index)
{
    // An invalid index yields no item, so a pointer beside the rows needs no check of its own.
    const auto *item = index.data(ListTableModel::ItemRole).value<QObject *>();
    return item && ListItemAccess::cellIdentifier(item) == ListItemInterface::ListCellIdentifier
        && ListItemAccess::kind(item) != ListRowKind::EmptyTracking;
}

QToolButton *makeButton(QWidget *parent)
{
    auto button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(ButtonSize, ButtonSize);
    button->setIconSize(QSize(ButtonSize - 4, ButtonSize - 4));
    // A click on a button leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}
} // namespace

ListHoverOverlay::ListHoverOverlay(QAbstractItemView *view)
    : QWidget(view->viewport())
    , m_view(view)
    , m_viewport(view->viewport())
    , m_start(makeButton(this))
    , m_info(makeButton(this))
{
    auto layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_info);
    layout->addWidget(m_start);
    m_info->setIcon(QIcon(ListImages::pixmap(QStringLiteral("infoIcon"), QSize(18, 18), devicePixelRatioF())));
    hide();
    m_viewport->installEventFilter(this);
    view->viewport()->setMouseTracking(true);
    // The item travels with the signal rather than a row number, so a receiver does not depend on
    // the row's position. If the row under the buttons is no longer m_shown, nothing is emitted.
    connect(m_start, &QToolButton::clicked, this, [this] {
        // The row drawn under the buttons, whatever the rows did since they were placed.
        const QModelIndex drawnOn = indexUnderButtons();
        QObject *item
            = drawnOn == QModelIndex(m_shown) ? drawnOn.data(ListTableModel::ItemRole).value<QObject *>() : nullptr;
        // The pressed button hides; the next hover shows it again.
        m_start->hide();
        if (item)
            Q_EMIT startClicked(item);
    });
    connect(m_info, &QToolButton::clicked, this, [this] {
        // Validity is tested first because two invalid indexes compare equal, and the signal would
        // then carry row -1.
        if (m_shown.isValid() && indexUnderButtons() == QModelIndex(m_shown))
            Q_EMIT infoClicked(m_shown.row());
    });
    watchModel(view->model());
}

void ListHoverOverlay::watchModel(QAbstractItemModel *model)
{
    if (m_model == model)
        return;
    // Without this the former model's changes would still move the buttons.
    if (m_model)
        m_model->disconnect(this);
    m_model = model;
    if (!model)
        return;
    // Connected after the view's own handlers, so the view knows the new rows when these run.
    connect(model, &QAbstractItemModel::rowsInserted, this, &ListHoverOverlay::handleRowsChanged);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ListHoverOverlay::handleRowsChanged);
    connect(model, &QAbstractItemModel::rowsMoved, this, &ListHoverOverlay::handleRowsChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &ListHoverOverlay::handleRowsChanged);
    connect(model, &QAbstractItemModel::layoutChanged, this, &ListHoverOverlay::handleRowsChanged);
}

void ListHoverOverlay::handleRowsChanged()
{
    // The row under a resting pointer is whatever row is there now; the buttons go to it at
    // once (or away), without the hover delays, since they are on screen already.
    QModelIndex index;
    if (m_pointer)
        index = m_view->indexAt(*m_pointer);
    const bool inside = takesButtons(index);
    m_hovered = inside ? QPersistentModelIndex(index) : QPersistentModelIndex();
    m_mouseInside = inside;
    // Hidden buttons with no suitable row under the pointer have nothing to update.
    if (isVisible() || inside)
        updateButtons();
}

QModelIndex ListHoverOverlay::indexUnderButtons() const
{
    if (!isVisible())
        return {};
    // The overlay is a child of the viewport, so its geometry is already in the coordinates
    // indexAt() expects. The middle of the width is probed, at the height of the buttons' centre.
    return m_view->indexAt(QPoint(m_viewport->width() / 2, geometry().center().y()));
}

bool ListHoverOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_viewport) {
        if (event->type() == QEvent::Resize) {
            // The rows' width changes with the viewport's (a scroll bar comes or goes): the
            // buttons keep their place at the row's right end.
            if (isVisible() && m_shown.isValid())
                place();
        } else if (event->type() == QEvent::MouseMove) {
            m_pointer = static_cast<QMouseEvent *>(event)->position().toPoint();
            const QModelIndex index = m_view->indexAt(*m_pointer);
            if (index != QModelIndex(m_hovered))
                setHoveredIndex(index);
        } else if (event->type() == QEvent::Leave) {
            // While the pointer is over the buttons their row still counts as hovered, so a Leave
            // of the viewport changes nothing then.
            if (!underMouse()) {
                m_pointer.reset();
                setHoveredIndex({});
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ListHoverOverlay::setHoveredIndex(const QModelIndex &index)
{
    const bool inside = takesButtons(index);
    m_hovered = inside ? QPersistentModelIndex(index) : QPersistentModelIndex();
    // Over a row that takes no buttons m_hovered stays invalid, so each mouse move there comes
    // here again; this return keeps it from arming an update every time. A move from one suitable
    // row to another does pass and arms a new update.
    if (inside == m_mouseInside && !inside)
        return;
    m_mouseInside = inside;
    // Never cancelled: each update reads the state when it runs.
    Scheduler::shared()->arm(this, UpdateOperation, {}, inside ? ShowDelay : HideDelay, [this] {
        // If an update armed on leaving a row runs after another row was entered, it finds
        // m_mouseInside set and shows the buttons on that row instead of hiding them.
        updateButtons();
        qCDebug(lcMainWindow) << "hover buttons updated after the delay";
    });
    qCDebug(lcMainWindow) << "hover buttons update armed";
}

bool ListHoverOverlay::buttonsVisible() const
{
    return isVisible();
}

void ListHoverOverlay::updateButtons()
{
    // Taken before showButtons(), which overwrites both the shown row and the geometry.
    const QPersistentModelIndex was = isVisible() ? m_shown : QPersistentModelIndex();
    const QRect wasAt = geometry();
    showButtons();
    repaintCoveredRows(was, wasAt);
}

void ListHoverOverlay::showButtons()
{
    QObject *shownItem = m_shown.data(ListTableModel::ItemRole).value<QObject *>();
    // A row showing its details holds the buttons after the pointer has left, until the pointer
    // enters another suitable row.
    const bool keep = shownItem && ListItemAccess::isShowingDetails(shownItem);
    if (!m_mouseInside && !keep) {
        hide();
        m_shown = QPersistentModelIndex();
        qCDebug(lcMainWindow) << "hover buttons hidden";
        return;
    }
    // With the pointer outside, m_shown stays on the row that shows details.
    if (m_mouseInside)
        m_shown = m_hovered;
    // Read again because m_shown may just have changed. A persistent index becomes invalid when
    // its row is removed, which leaves no item.
    QObject *item = m_shown.data(ListTableModel::ItemRole).value<QObject *>();
    if (!item) {
        hide();
        qCDebug(lcMainWindow) << "hover buttons hidden";
        return;
    }
    const QString image = ListTableCellView::imageStartButtonName(item);
    // Only the start button depends on the image; info stays. This also brings back a start button
    // hidden by its own click. It comes before place(), since the overlay's width depends on which
    // buttons are visible.
    m_start->setVisible(!image.isEmpty());
    m_start->setIcon(QIcon(ListImages::pixmap(image, QSize(18, 18), devicePixelRatioF())));
    place();
    show();
    raise();
    qCDebug(lcMainWindow) << "hover buttons on row" << m_shown.row();
}

std::optional<int> ListHoverOverlay::coveredFrom(const QModelIndex &index) const
{
    if (!isVisible() || !m_shown.isValid() || index != QModelIndex(m_shown))
        return std::nullopt;
    return geometry().left();
}

void ListHoverOverlay::repaintCoveredRows(const QPersistentModelIndex &was, const QRect &wasAt)
{
    const QPersistentModelIndex now = isVisible() ? m_shown : QPersistentModelIndex();
    // The same row still needs painting when the geometry differs, for instance when the start
    // button appears and the overlay grows wider, because the title then ends elsewhere.
    if (was == now && (!now.isValid() || geometry() == wasAt))
        return;
    if (was.isValid())
        m_viewport->update(m_view->visualRect(was));
    if (now.isValid())
        m_viewport->update(m_view->visualRect(now));
}

void ListHoverOverlay::place()
{
    const QRect rect = m_view->visualRect(m_shown);
    // The size is settled first, as the position is computed from it. With both buttons the
    // overlay is 22 + 2 + 22 = 46 wide and 22 high: on a row at x 0, y 80, 400 wide and 40 high,
    // right() is 399, so it goes to x 399 - 46 - 100 = 253 and y 80 + 9 = 89.
    adjustSize();
    move(rect.right() - width() - 100, rect.top() + (rect.height() - height()) / 2);
}
