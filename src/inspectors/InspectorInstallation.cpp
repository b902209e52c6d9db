#include "inspectors/InspectorInstallation.h"

#include "additions/AdditionTypeEvent.h"
#include "additions/AdditionTypeReminder.h"
#include "engine/CountController.h"
#include "inspectors/CalendarInfoViewController.h"
#include "inspectors/InfoPopoverContainer.h"
#include "inspectors/InspectorFactory.h"
#include "inspectors/TimeRecordInfoViewController.h"
#include "inspectors/editors/ListDurationSwipe.h"
#include "mainwindow/InspectorRegistry.h"

#include <QApplication>

namespace InspectorInstallation {

void install()
{
    InspectorRegistry *registry = InspectorRegistry::shared();
    const InspectorRegistry::Factory factory
        = [](QObject *item, QWidget *parent) -> QWidget * { return InspectorFactory::makeInspector(item, parent); };
    for (ListRowKind kind : { ListRowKind::TimeRecord, ListRowKind::Context, ListRowKind::Reminder, ListRowKind::Event,
             ListRowKind::Things, ListRowKind::Location })
        registry->registerInspector(kind, factory);
    // The rows' duration fields take swipes while their adjust popover is open.
    static ListDurationSwipe *swipe = nullptr;
    if (!swipe) {
        swipe = new ListDurationSwipe({}, {}, qApp);
        swipe->install();
    }
    // The calendar pop-ups offer the calendars (or reminder lists) of the calendar sources; no
    // access to the calendar store leaves them with the item's own calendar only.
    CalendarInfoViewController::setChoicesProvider([](AdditionDetail::Kind kind) {
        QList<CalendarInfoViewController::Choice> choices;
        const auto add = [&choices](const QString &title, const std::optional<CalendarInfo> &calendar) {
            if (calendar)
                choices.append({ title, calendar->identifier, calendar->color });
            else
                choices.append({ title, QVariant(), QColor() });
        };
        if (kind == AdditionDetail::Kind::Reminder) {
            if (const auto menu = AdditionTypeReminder::sharedAdditionType()->allReminderMenu()) {
                for (const auto &entry : *menu)
                    add(entry.title, entry.calendar);
            }
        } else if (kind == AdditionDetail::Kind::Event) {
            if (const auto menu = AdditionTypeEvent::sharedAdditionType()->allCalendarMenu()) {
                for (const auto &entry : *menu)
                    add(entry.title, entry.calendar);
            }
        }
        return choices;
    });
    // The list's day bar shows the end of the working day, which an edit may have moved.
    TimeRecordInfoViewController::setInspectionEndedHandler([](TimeRecordMO *record) {
        CountController::sharedCountController()->invalidateLastWorkingTimeOfDayForTimeRecord(record);
    });
}
} // namespace InspectorInstallation
