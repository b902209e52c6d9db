#pragma once

#include "timelines/TimelinePane.h"

#include <QList>
#include <QPointer>

class QListWidget;
class QProgressBar;
class QToolButton;
class TimelineLocationMO;

// The Locations pane: the places tied to the timeline. "+" ties the place where the user is,
// "-" unties the selected one (the place record and its monitoring stay).
class TimelineLocationsViewController : public TimelinePane {
    Q_OBJECT

public:
    static constexpr int RowHeight = 40;

    explicit TimelineLocationsViewController(QWidget *parent = nullptr);

    void prepaireForDisplay() override;
    // 0 adds the current place, 1 removes the selected one.
    void segmentetControlAction(int segment);
    void addLocation();
    void addTimelineLocation(TimelineLocationMO *place);
    void removeLocation();

    QList<TimelineLocationMO *> tableSourceArray() const;
    // -1 when no row is selected.
    int selectedRow() const;
    void selectRow(int row);
    QProgressBar *progressIndicator() const { return m_progressIndicator; }

private:
    void reloadRows();

    QListWidget *m_tableView = nullptr;
    QProgressBar *m_progressIndicator = nullptr;
    QList<QPointer<TimelineLocationMO>> m_tableSourceArray;
};
