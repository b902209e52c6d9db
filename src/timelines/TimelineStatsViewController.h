#pragma once

#include "timelines/TimelinePane.h"

class QLabel;

// The Stats pane: the time and revenue counted on the timeline and, when it has one, on all the
// timelines of its client.
class TimelineStatsViewController : public TimelinePane {
    Q_OBJECT

public:
    explicit TimelineStatsViewController(QWidget *parent = nullptr);

    void prepaireForDisplay() override;

    QLabel *workingHoursLabel() const { return m_hours; }
    QLabel *revenueLabel() const { return m_revenue; }

private:
    QLabel *m_hours = nullptr;
    QLabel *m_revenue = nullptr;
    QLabel *m_clientHours = nullptr;
    QLabel *m_clientRevenue = nullptr;
    QLabel *m_clientCaption = nullptr;
};
