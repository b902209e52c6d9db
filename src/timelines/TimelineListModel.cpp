/*
 * Holds the listed timelines as guarded pointers and turns a change in one of them into
 * dataChanged for its row. setTimelines swaps the whole list inside a model reset and moves the
 * change connections along with it. A timeline destroyed afterwards keeps its row, which then
 * yields no data, while timelines() leaves it out, so positions in that list may differ from rows.
 */
#include "timelines/TimelineListModel.h"

#include "model/TimelineMO.h"

TimelineListModel::TimelineListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void TimelineListModel::setTimelines(const QList<TimelineMO *> &timelines)
{
    beginResetModel();
    // Timelines that stay listed would otherwise be connected twice and report each change twice.
    // Destroyed ones are skipped, as Qt has already dropped their connections.
    for (const QPointer<TimelineMO> &timeline : std::as_const(m_timelines)) {
        if (timeline)
            disconnect(timeline, nullptr, this, nullptr);
    }
    m_timelines.clear();
    for (TimelineMO *timeline : timelines) {
        m_timelines.append(timeline);
        connect(timeline, &ManagedObject::valueChanged, this, [this, timeline] { handleTimelineChanged(timeline); });
    }
    endResetModel();
}

QList<TimelineMO *> TimelineListModel::timelines() const
{
    QList<TimelineMO *> result;
    for (const QPointer<TimelineMO> &timeline : m_timelines) {
        if (timeline)
            result.append(timeline);
    }
    return result;
}

TimelineMO *TimelineListModel::timelineAt(int row) const
{
    return row >= 0 && row < m_timelines.size() ? m_timelines.at(row).data() : nullptr;
}

int TimelineListModel::rowOf(const TimelineMO *timeline) const
{
    for (int row = 0; row < m_timelines.size(); ++row) {
        if (timeline && m_timelines.at(row) == timeline)
            return row;
    }
    return -1;
}

int TimelineListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_timelines.size());
}

QVariant TimelineListModel::data(const QModelIndex &index, int role) const
{
    TimelineMO *timeline = timelineAt(index.row());
    if (!timeline)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return timeline->title();
    case Qt::ToolTipRole:
        return timeline->title();
    case TimelineRole:
        return QVariant::fromValue(static_cast<QObject *>(timeline));
    case TitleSubRole:
        return timeline->titleSub();
    case ColorRole:
        return timeline->displayColor();
    case ArchivedImageRole:
        return timeline->archivedImage();
    case LocationImageRole:
        return timeline->locationImage();
    default:
        return {};
    }
}

Qt::ItemFlags TimelineListModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// The row is looked up at the time of the change rather than captured with the connection; a
// timeline that is not listed gives -1 and no signal.
void TimelineListModel::handleTimelineChanged(TimelineMO *timeline)
{
    const int row = rowOf(timeline);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row));
}
