#include "mainwindow/ListTableView.h"

#include "mainwindow/ListHoverOverlay.h"
#include "mainwindow/ListItemAccess.h"
#include "mainwindow/ListTableCellView.h"
#include "mainwindow/ListTableModel.h"
#include "model/TimeRecordMO.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>

ListTableView::ListTableView(QWidget *parent)
    : QListView(parent)
{
    setItemDelegate(new ListTableCellView(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setUniformItemSizes(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    setPalette(colours);
    m_overlay = new ListHoverOverlay(this);
    connect(m_overlay, &ListHoverOverlay::startClicked, this, &ListTableView::startStopRequested);
    connect(m_overlay, &ListHoverOverlay::infoClicked, this, [this](int row) {
        m_anchorRow = row;
        Q_EMIT infoRequested(row);
    });
}

void ListTableView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    // A running second repaints the duration and the day bar, not the row: the window is
    // translucent, so every repainted point is drawn again from the window's background up.
    if (roles.size() == 1 && roles.constFirst() == ListTableModel::TickingRole) {
        // Most seconds change nothing seen (the duration shows minutes, the bar moves a point in
        // minutes) and paint nothing.
        if (m_tickingLooks.size() > 64)
            m_tickingLooks.clear();
        for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
            const QModelIndex index = model()->index(row, 0);
            const auto item = index.data(ListTableModel::ItemRole).value<QObject *>();
            Ticking &ticking = m_tickingLooks[item];
            // A running work-time's look is worked out again only at the next second it can
            // change, or when its duration went back (the clock, or an edit).
            const auto *record = ListItemAccess::kind(item) == ListRowKind::TimeRecord
                ? static_cast<const TimeRecordMO *>(item)
                : nullptr;
            const double duration = record ? double(record->cDuration()) : 0;
            if (record && duration >= ticking.from && duration < ticking.until)
                continue;
            ListTableCellView::TickingLook look = ListTableCellView::tickingLook(item);
            ticking.from = duration;
            ticking.until = look.holdsFor > 0 ? duration + look.holdsFor : -1;
            ListTableCellView::TickingLook &last = ticking.look;
            // The duration and the bar are painted apart: a second that moves only one of them
            // leaves the other alone. A row that moved was painted whole by the move.
            const bool text = last.duration != look.duration || last.color != look.color;
            const bool bar = last.barWidth != look.barWidth || last.barEnd != look.barEnd;
            if (!text && !bar)
                continue;
            last = std::move(look);
            const QRect rect = visualRect(index);
            if (!rect.isValid() || !rect.intersects(viewport()->rect()))
                continue;
            QRegion changed;
            if (text)
                changed += ListTableCellView::tickingTextRect(rect);
            if (bar)
                changed += ListTableCellView::tickingBarRect(rect);
            viewport()->update(changed);
        }
        return;
    }
    // A row painted whole (its start moved, say) is looked at afresh by its next second.
    for (Ticking &ticking : m_tickingLooks)
        ticking.until = -1;
    QListView::dataChanged(topLeft, bottomRight, roles);
}

void ListTableView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // A current row that leaves with a rebuild hands over to a neighbour, often far down: the
    // list stays where it is (only the user's moves scroll to the current row).
    const auto *rows = qobject_cast<const ListTableModel *>(model());
    if (!rows || !rows->isRemovingRows() || !hasAutoScroll()) {
        QListView::currentChanged(current, previous);
        return;
    }
    setAutoScroll(false);
    QListView::currentChanged(current, previous);
    setAutoScroll(true);
}

void ListTableView::setModel(QAbstractItemModel *model)
{
    QListView::setModel(model);
    m_overlay->watchModel(model);
}

void ListTableView::paintEvent(QPaintEvent *event)
{
    // The cells leave out what lies outside: a running second paints only a strip of its row.
    m_paintingRegion = event->region();
    QListView::paintEvent(event);
    m_paintingRegion = {};
}

void ListTableView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        Q_EMIT removeRequested();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Q_EMIT startStopRequested(nullptr);
        return;
    case Qt::Key_Escape:
        Q_EMIT escapeRequested();
        return;
    default:
        break;
    }
    // Typing starts a search for what is typed, not a jump to a row of that letter.
    const QString text = event->text();
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool blank = text.trimmed().isEmpty();
    if (!command && !text.isEmpty() && text.at(0).isPrint()
        && (!blank || m_displayMode == ListRowBuilder::DisplayMode::Search)) {
        Q_EMIT textTyped(text);
        return;
    }
    QListView::keyPressEvent(event);
}

void ListTableView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    m_menuRow = index.isValid() ? index.row() : -1;
    if (event->button() == Qt::LeftButton && m_menuRow < 0)
        clearSelection();
    // The placeholder of a search with nothing to offer leads to the addition sources' settings.
    if (event->button() == Qt::LeftButton && index.isValid()
        && ListItemAccess::kind(index.data(ListTableModel::ItemRole).value<QObject *>()) == ListRowKind::NoAddition) {
        Q_EMIT additionSettingsRequested();
        return;
    }
    // The empty list's link line leads to the search, where a work-time starts.
    if (event->button() == Qt::LeftButton && index.isValid()
        && ListItemAccess::kind(index.data(ListTableModel::ItemRole).value<QObject *>()) == ListRowKind::NoTimeRecord
        && ListTableCellView::placeholderLinkRect(visualRect(index)).contains(event->position().toPoint())) {
        Q_EMIT searchRequested();
        return;
    }
    // A Control-click is the one-button mouse's right click, with the inspector first.
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier) && index.isValid()) {
        m_anchorRow = index.row();
        Q_EMIT infoRequested(index.row());
        showRowMenu(index, event->globalPosition().toPoint());
        return;
    }
    QListView::mousePressEvent(event);
}

void ListTableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton)
        return;
    if (!index.isValid()) {
        clearSelection();
        return;
    }
    m_anchorRow = index.row();
    Q_EMIT infoRequested(index.row());
}

void ListTableView::contextMenuEvent(QContextMenuEvent *event)
{
    showRowMenu(indexAt(event->pos()), event->globalPos());
}

void ListTableView::showRowMenu(const QModelIndex &index, const QPoint &globalPos)
{
    if (!index.isValid() || !(model()->flags(index) & Qt::ItemIsSelectable))
        return;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    const std::optional<ListItemMenu> menu = m_menuProvider ? m_menuProvider() : std::nullopt;
    if (!menu || menu->entries.isEmpty())
        return;
    QMenu popup(menu->title, this);
    for (const ListItemMenuEntry &entry : menu->entries) {
        if (entry.type == ListItemMenuEntry::Type::Separator) {
            popup.addSeparator();
            continue;
        }
        QAction *action = popup.addAction(entry.title);
        action->setEnabled(entry.enabled);
        connect(action, &QAction::triggered, this, [this, entry] { Q_EMIT menuEntryChosen(entry); });
    }
    popup.exec(globalPos);
}
