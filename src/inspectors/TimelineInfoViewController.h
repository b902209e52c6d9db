#pragma once

#include "inspectors/InfoSection.h"

class QComboBox;
class QLabel;
class TimeRecordMO;

// The timeline of a work-time: a label and a pop-up of the timelines. A click on the pop-up
// opens it without making the section current.
class TimelineInfoViewController : public InfoSection {
    Q_OBJECT

public:
    explicit TimelineInfoViewController(InfoPopoverContainer *container, QWidget *parent = nullptr);

    void setTimeRecord(TimeRecordMO *record);
    QComboBox *popupButton() const { return m_popup; }
    bool insensitiveForPoint(const QPoint &globalPoint) const override;

private:
    void fill();
    void timelineChosen(int index);

    QPointer<TimeRecordMO> m_record;
    QLabel *m_label = nullptr;
    QComboBox *m_popup = nullptr;
    bool m_filling = false;
};
