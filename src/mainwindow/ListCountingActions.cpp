/*
 * Starts and stops work-times through TimeRecordMO, then posts ModelChangedNotification with the
 * record, so observers read it in its changed state.
 */
#include "mainwindow/ListCountingActions.h"

#include "mainwindow/MNewWorkTime.h"
#include "platform/NotificationCenter.h"
#include "store/ModelNotifications.h"

#include <QCoreApplication>

TimeRecordMO *ListModelCountingActions::startWithItem(QObject *item)
{
    TimeRecordMO *record = nullptr;
    // A proposal is started by its text, while another item is passed on as the object itself.
    if (auto proposal = qobject_cast<MNewWorkTime *>(item))
        record = TimeRecordMO::startCountingWithAddition(proposal->textString(), nullptr);
    else
        record = TimeRecordMO::startCountingWithAddition(item, nullptr);
    if (record)
        NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, record);
    return record;
}

void ListModelCountingActions::stopTimeRecord(TimeRecordMO *record, TimeRecordMO::StopMode mode)
{
    if (!record)
        return;
    record->stopCountingWithDuration(TimeRecordMO::DurationUpToNow, mode);
    // Set before the post, so that handlers already read the new text. The translation is looked
    // up in the ListRowBuilder context, so the source text has to match the entry there.
    record->setSubText1(QCoreApplication::translate("ListRowBuilder", "Recent"));
    NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, record);
}

void ListModelCountingActions::resolveIdleTimeRecord(TimeRecordMO *record)
{
    Q_UNUSED(record)
}

void ListModelCountingActions::setSelectedTableItem(QObject *item)
{
    Q_UNUSED(item)
}
