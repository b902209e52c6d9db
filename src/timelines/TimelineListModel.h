#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

class TimelineMO;

// The listed timelines (the list's arranged objects) as rows of the tile view. Each row
// follows its timeline's changes.
class TimelineListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { TimelineRole = Qt::UserRole + 1, TitleSubRole, ColorRole, ArchivedImageRole, LocationImageRole };

    explicit TimelineListModel(QObject *parent = nullptr);

    void setTimelines(const QList<TimelineMO *> &timelines);
    QList<TimelineMO *> timelines() const;
    TimelineMO *timelineAt(int row) const;
    int rowOf(const TimelineMO *timeline) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void handleTimelineChanged(TimelineMO *timeline);

    QList<QPointer<TimelineMO>> m_timelines;
};
