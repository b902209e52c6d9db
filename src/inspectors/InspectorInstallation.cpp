#include "inspectors/InspectorInstallation.h"

#include "engine/CountController.h"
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
        swipe = new ListDurationSwipe({}, qApp);
        swipe->install();
    }
    // The list's day bar shows the end of the working day, which an edit may have moved.
    TimeRecordInfoViewController::setInspectionEndedHandler([](TimeRecordMO *record) {
        CountController::sharedCountController()->invalidateLastWorkingTimeOfDayForTimeRecord(record);
    });
}
} // namespace InspectorInstallation
