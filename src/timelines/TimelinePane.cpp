/*
 * Looks the timeline up through the page, giving null while none is set.
 */
#include "timelines/TimelinePane.h"

#include "timelines/TimelineDetailViewController.h"

TimelineMO *TimelinePane::timeline() const
{
    return m_page ? m_page->timeline() : nullptr;
}
