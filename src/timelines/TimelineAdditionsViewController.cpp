/*
 * Fills a plain list each time the pane is prepared for display. It fetches the timeline's newest
 * records that are not defunct, takes the main addition of each and adds a row for the first
 * record that names it. Nothing is cached between calls, so the list shows the state at the last
 * preparation.
 */
#include "timelines/TimelineAdditionsViewController.h"

#include "model/AdditionMO.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ManagedObjectContext.h"

#include <QLabel>
#include <QListWidget>
#include <QSet>
#include <QVBoxLayout>

TimelineAdditionsViewController::TimelineAdditionsViewController(QWidget *parent)
    : TimelinePane(parent)
{
    setObjectName(QStringLiteral("timelineAdditionsViewController"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 6);
    auto *caption = new QLabel(tr("Recently counted on this timeline:"), this);
    caption->setStyleSheet(QStringLiteral("font-size: 11px; color: #404040;"));
    layout->addWidget(caption);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("additionsList"));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: white; border: 0.5px solid #c0c0c0; }"));
    layout->addWidget(m_list, 1);
}

void TimelineAdditionsViewController::prepaireForDisplay()
{
    // Cleared before the early return, so a pane without a timeline or context shows an empty list
    // and no rows of the previous timeline.
    m_list->clear();
    TimelineMO *line = timeline();
    ManagedObjectContext *context = line ? line->managedObjectContext() : nullptr;
    if (!context)
        return;
    FetchRequest request = FetchRequest::forEntity(TimeRecordMO::EntityName,
        Predicate::equal(ModelKeys::timeline, QVariant::fromValue<ManagedObject *>(line))
            && Predicate::equal(ModelKeys::defunct, false),
        { { ModelKeys::cStartDate, SortOrder::Descending } });
    // The limit counts records, not rows: if all 100 belong to one addition, the list has one row.
    request.fetchLimit = RecentWorkTimes;
    const auto found = context->executeFetchRequest(request);
    QSet<const AdditionMO *> shown;
    // A failed fetch is treated as an empty one and ends in the placeholder row below.
    for (ManagedObject *object : found.valueOr({})) {
        auto *record = qobject_cast<TimeRecordMO *>(object);
        AdditionMO *addition = record ? record->mainAddition() : nullptr;
        if (!addition || shown.contains(addition))
            continue;
        shown.insert(addition);
        const QString title = addition->value(ModelKeys::title).toString();
        // The kind comes from the newest record of the addition, as older records of it were
        // skipped above.
        const QString kind = TimeRecordMO::timeRecordKindForType(record->mainAdditionType());
        m_list->addItem(title.isEmpty() ? kind : title + u" (" + kind + u')');
    }
    // Also reached when records were found but none had a main addition.
    if (m_list->count() == 0)
        m_list->addItem(tr("Nothing yet"));
}
