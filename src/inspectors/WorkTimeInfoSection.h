#pragma once

#include "inspectors/InfoSection.h"

class TimeRecordMO;

// A section that shows one work-time and follows its changes. Expanded it draws the selected
// fill, short a line at its top.
class WorkTimeInfoSection : public InfoSection {
    Q_OBJECT

public:
    // Shows `record` and follows its changes; nullptr leaves the texts as they are.
    virtual void setTimeRecord(TimeRecordMO *record);
    TimeRecordMO *timeRecord() const;

    void setDisplayMode(DisplayMode mode) override;

protected:
    explicit WorkTimeInfoSection(InfoPopoverContainer *container, QWidget *parent = nullptr);

    // Fills the texts and controls from the work-time.
    virtual void refresh() = 0;

private:
    QPointer<TimeRecordMO> m_record;
};
