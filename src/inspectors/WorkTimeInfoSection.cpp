/*
 * Connects a section to one work-time, so that any value change calls the subclass's refresh(),
 * and ties the background to the display mode.
 */
#include "inspectors/WorkTimeInfoSection.h"

#include "model/TimeRecordMO.h"

WorkTimeInfoSection::WorkTimeInfoSection(InfoPopoverContainer *container, QWidget *parent)
    : InfoSection(container, parent)
{
}

void WorkTimeInfoSection::setTimeRecord(TimeRecordMO *record)
{
    if (m_record)
        disconnect(m_record, nullptr, this, nullptr);
    m_record = record;
    if (record)
        connect(record, &ManagedObject::valueChanged, this, [this] { refresh(); });
    // Runs for nullptr too, so each refresh() has to cope with an empty timeRecord().
    refresh();
}

TimeRecordMO *WorkTimeInfoSection::timeRecord() const
{
    return m_record.data();
}

void WorkTimeInfoSection::setDisplayMode(DisplayMode mode)
{
    // A repeated mode leaves the background as it is.
    if (mode == displayMode())
        return;
    if (mode == DisplayMode::Details)
        setBackgroundMode(BackgroundMode::Selected);
    else if (mode == DisplayMode::Short)
        setBackgroundMode(BackgroundMode::TopLine);
    InfoSection::setDisplayMode(mode);
}
