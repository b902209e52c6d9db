/*
 * Edits the places tied to one timeline. prepaireForDisplay copies the timeline's places into
 * m_tableSourceArray, and adding or removing changes both the timeline and that copy before
 * reloadRows rebuilds the table from it. A rebuild loses the selection, which removeLocation then
 * sets again by row number. Adding the current place is asynchronous: the answer arrives in a
 * handler that first checks that the pane still exists.
 */
#include "timelines/TimelineLocationsViewController.h"

#include "model/TimelineLocationMO.h"
#include "model/TimelineMO.h"
#include "timelines/TLLocationTableCellView.h"
#include "timelines/TimelineAlerts.h"
#include "timelines/TimelinesLog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A place without a title is named by its coordinates with five decimals: 52.5 and 13.4 give
// "52.50000, 13.40000".
QString placeTitle(TimelineLocationMO *place)
{
    if (!place->displayTitle().isEmpty())
        return place->displayTitle();
    return QStringLiteral("%1, %2").arg(place->latitude(), 0, 'f', 5).arg(place->longitude(), 0, 'f', 5);
}

} // namespace

TimelineLocationsViewController::TimelineLocationsViewController(QWidget *parent)
    : TimelinePane(parent)
{
    setObjectName(QStringLiteral("timelineLocationsViewController"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 6);
    m_tableView = new QListWidget(this);
    m_tableView->setObjectName(QStringLiteral("locationsTable"));
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setStyleSheet(QStringLiteral("QListWidget { background: white; border: 0.5px solid #c0c0c0; }"
                                              "QListWidget::item:selected { background: #0063e1; color: white; }"));
    layout->addWidget(m_tableView, 1);
    // The cells are widgets laid over the items, so the style sheet's selected colours do not
    // reach their text. Each selection change walks every row, which also returns the row selected
    // before to Light. A row that has no cell yet is skipped.
    connect(m_tableView, &QListWidget::itemSelectionChanged, this, [this] {
        for (int row = 0; row < m_tableView->count(); ++row) {
            QListWidgetItem *item = m_tableView->item(row);
            if (auto *cell = qobject_cast<TLLocationTableCellView *>(m_tableView->itemWidget(item)))
                cell->setBackgroundStyle(
                    item->isSelected() ? TLLocationTableCellView::Dark : TLLocationTableCellView::Light);
        }
    });

    auto *bar = new QHBoxLayout;
    bar->setSpacing(0);
    const auto makeButton = [this](const QString &image, const QString &tip, const QString &name) {
        auto *button = new QToolButton(this);
        button->setObjectName(name);
        button->setIcon(QIcon(u":/timelines/" + image + u".svg"));
        button->setFixedSize(28, 22);
        button->setToolTip(tip);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(QStringLiteral("QToolButton { border: 0.5px solid #b8b8b8; background: #f6f6f6; }"));
        return button;
    };
    QToolButton *add = makeButton(
        QStringLiteral("timelineAddButton"), tr("Add to current location"), QStringLiteral("addLocationButton"));
    QToolButton *remove = makeButton(QStringLiteral("timelineRemoveButton"), tr("Remove the selected place"),
        QStringLiteral("removeLocationButton"));
    connect(add, &QToolButton::clicked, this, [this] { segmentetControlAction(0); });
    connect(remove, &QToolButton::clicked, this, [this] { segmentetControlAction(1); });
    bar->addWidget(add);
    bar->addWidget(remove);
    bar->addSpacing(8);
    m_progressIndicator = new QProgressBar(this);
    m_progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
    // A range of 0 to 0 makes Qt show a busy bar without a percentage, as the duration is unknown.
    m_progressIndicator->setRange(0, 0);
    m_progressIndicator->setFixedSize(40, 8);
    m_progressIndicator->setTextVisible(false);
    m_progressIndicator->hide();
    bar->addWidget(m_progressIndicator);
    bar->addStretch();
    layout->addLayout(bar);
}

void TimelineLocationsViewController::prepaireForDisplay()
{
    m_tableSourceArray.clear();
    if (TimelineMO *line = timeline()) {
        for (TimelineLocationMO *place : line->locations())
            m_tableSourceArray.append(place);
    }
    reloadRows();
}

void TimelineLocationsViewController::reloadRows()
{
    // Clearing deletes the items together with their cells, and the selection goes with them.
    m_tableView->clear();
    for (const QPointer<TimelineLocationMO> &place : std::as_const(m_tableSourceArray)) {
        if (!place)
            continue;
        auto *row = new QListWidgetItem;
        row->setSizeHint(QSize(0, RowHeight));
        row->setData(Qt::UserRole, QVariant::fromValue(static_cast<QObject *>(place.data())));
        // The row's text for accessibility and search; the cell draws it.
        row->setData(Qt::AccessibleTextRole, placeTitle(place));
        // The item has to be in the list before setItemWidget can attach a cell to it. The size
        // hint set above gives the row its height, which the cell would not do by itself.
        m_tableView->addItem(row);
        auto *cell = new TLLocationTableCellView(m_tableView);
        cell->setTitle(placeTitle(place));
        cell->setSubTitle(place->displayTitleSub());
        m_tableView->setItemWidget(row, cell);
    }
    qCDebug(lcTimelines) << "places pane shows" << m_tableView->count() << "rows";
}

void TimelineLocationsViewController::segmentetControlAction(int segment)
{
    if (segment == 0)
        addLocation();
    else if (segment == 1)
        removeLocation();
}

void TimelineLocationsViewController::addLocation()
{
    TimelineMO *line = timeline();
    if (!line)
        return;
    m_progressIndicator->show();
    QPointer<TimelineLocationsViewController> self(this);
    const QString refusal = line->addCurrentLocationWithcompletionHandler(
        [self](TimelineLocationMO *place, const std::optional<Error> &error) {
            if (!self)
                return;
            // Hidden before the visibility check, so that a pane whose window was closed in the
            // meantime does not come back with the bar still running.
            self->m_progressIndicator->hide();
            if (!self->window()->isVisible())
                return;
            if (error)
                TimelineAlerts::showMessage(self->window(), error->displayText());
            else
                self->addTimelineLocation(place);
        });
    // A refusal comes as the return value, so the bar shown above is hidden on this path as well.
    if (!refusal.isEmpty()) {
        m_progressIndicator->hide();
        TimelineAlerts::showMessage(window(), refusal);
    }
}

// A place already in the table is just selected, so neither the timeline nor the table is given it
// twice. A new one is tied to the timeline and shown at the top; null is ignored.
void TimelineLocationsViewController::addTimelineLocation(TimelineLocationMO *place)
{
    if (!place)
        return;
    const qsizetype existing = m_tableSourceArray.indexOf(place);
    if (existing >= 0) {
        selectRow(int(existing));
        return;
    }
    if (TimelineMO *line = timeline())
        line->addLocationsObject(place);
    m_tableSourceArray.prepend(place);
    reloadRows();
}

void TimelineLocationsViewController::removeLocation()
{
    const int row = selectedRow();
    const int count = int(m_tableSourceArray.size());
    if (row < 0 || count == 0 || row >= count)
        return;
    TimelineLocationMO *place = m_tableSourceArray.at(row);
    if (!place)
        return;
    m_tableSourceArray.removeAt(row);
    if (TimelineMO *line = timeline())
        line->removeLocationsObject(place);
    reloadRows();
    // The row above when one of the last two went, else the same index.
    int next = row >= count - 2 ? row - 1 : row;
    // With five places, removing row 4 gives 3 and row 3 gives 2, while row 1 stays 1, where the
    // next place has moved up. Removing row 0 of two gives -1, raised to 0 here.
    next = qMax(0, next);
    if (m_tableSourceArray.isEmpty())
        m_tableView->clearSelection();
    else
        selectRow(qMin(next, int(m_tableSourceArray.size()) - 1));
}

QList<TimelineLocationMO *> TimelineLocationsViewController::tableSourceArray() const
{
    QList<TimelineLocationMO *> result;
    for (const QPointer<TimelineLocationMO> &place : m_tableSourceArray) {
        if (place)
            result.append(place);
    }
    return result;
}

int TimelineLocationsViewController::selectedRow() const
{
    const QList<QListWidgetItem *> selected = m_tableView->selectedItems();
    return selected.isEmpty() ? -1 : m_tableView->row(selected.first());
}

// A row out of range leaves nothing selected. Making the item current as well moves the keyboard
// position to it.
void TimelineLocationsViewController::selectRow(int row)
{
    m_tableView->clearSelection();
    if (QListWidgetItem *item = m_tableView->item(row)) {
        item->setSelected(true);
        m_tableView->setCurrentItem(item);
    }
}
