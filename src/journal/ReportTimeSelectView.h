#pragma once

#include "journal/JournalPopover.h"

#include <QDate>

class JournalListInterface;
class ReportTimeSelectViewController;
class QCalendarWidget;
class QLabel;

// The range popover's calendar: a click picks the period of the day, a Shift-click extends the
// range to the period of that day. Every pick is snapped by the controller and applied.
class ReportTimeSelectView : public JournalPopover {
    Q_OBJECT

public:
    ReportTimeSelectView(JournalListInterface *list, QWidget *anchor);

    ReportTimeSelectViewController *controller() const { return m_controller; }
    QCalendarWidget *calendar() const { return m_calendar; }
    // Shows the report's range.
    void refresh();
    // A click on `day`; `extend` keeps the range's start.
    void pickDay(const QDate &day, bool extend);

private:
    ReportTimeSelectViewController *m_controller = nullptr;
    QCalendarWidget *m_calendar = nullptr;
    QLabel *m_rangeLabel = nullptr;
};
