#include "additions/EventItem.h"

#include "model/AdditionEventMO.h"
#include "model/TimeRecordMO.h"
#include "platform/calendar/CalendarStore.h"
#include "services/DateExtended.h"
#include "services/Formatting.h"

#include <QLocale>
#include <QUuid>

namespace {

bool sameRow(const CalendarEvent &a, const CalendarEvent &b)
{
    return a.calendarItemIdentifier == b.calendarItemIdentifier && a.occurrenceDate == b.occurrenceDate
        && a.title == b.title && a.notes == b.notes && a.startDate == b.startDate && a.endDate == b.endDate
        && a.calendarIdentifier == b.calendarIdentifier && a.location == b.location && a.url == b.url;
}

const QVariantMap &durationOptions()
{
    static const QVariantMap options { { QStringLiteral("CustomUnits"), 0 }, { QStringLiteral("Style"), 1 },
        { QStringLiteral("UnitsFormat"), QStringLiteral("wk:day:hr:min:sec") } };
    return options;
}

} // namespace

EventItem::EventItem(QObject *parent)
    : QObject(parent)
    , m_internalUUID(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

void EventItem::setAssociatedEvent(const CalendarEvent &event)
{
    if (m_event && sameRow(*m_event, event))
        return;
    const bool titleChanges = !m_event || m_event->title != event.title;
    m_event = event;
    setup();
    if (titleChanges)
        Q_EMIT titleChanged();
    Q_EMIT rowChanged();
}

void EventItem::setup()
{
    m_addition = AdditionEventMO::additionForEvent(*m_event, nullptr, AdditionEventMO::Creation::Find);
    const std::optional<CalendarInfo> info = calendar();
    m_subText1 = info ? info->title : QString();
    m_sortString = m_subText1 + m_event->title;
    if (m_event->allDay) {
        // Whole days: their dates, the last day being the one before the end.
        const QDate first = m_event->startDate.date();
        const QDate last = std::max(first, m_event->endDate.date().addDays(-1));
        const QLocale locale;
        m_subText2 = first == last
            ? locale.toString(first, QLocale::ShortFormat)
            : tr("%1 to %2")
                  .arg(locale.toString(first, QLocale::ShortFormat), locale.toString(last, QLocale::ShortFormat));
    } else {
        m_subText2 = Formatting::stringForDate(
            m_event->startDate, m_event->endDate, Formatting::DateShown::WhenNeeded, Formatting::TimeShown::Yes);
    }
    m_subText2Color = DateExtended::colorForEventWithEnd(m_event->startDate, m_event->endDate);
}

QString EventItem::subText3() const
{
    if (!m_addition)
        return {};
    double seconds = 0;
    for (const TimeRecordMO *record : m_addition->timeRecords())
        if (!record->defunct())
            seconds += record->cDuration();
    return seconds == 0 ? QString() : Formatting::stringForDuration(seconds, durationOptions());
}

AdditionMO *EventItem::addition() const
{
    return m_addition;
}

AdditionMO *EventItem::additionForCountingInContext(ManagedObjectContext *context)
{
    if (!m_event)
        return nullptr;
    return AdditionEventMO::additionForEvent(*m_event, context, AdditionEventMO::Creation::Create);
}

void EventItem::setAddition(AdditionMO *addition)
{
    m_addition = qobject_cast<AdditionEventMO *>(addition);
}

std::optional<ListItemMenu> EventItem::menuForItem() const
{
    ListItemMenu menu;
    menu.entries
        = { { ListItemMenuEntry::Type::Action, tr("Start Counting"), ListItemActions::selectListItem, 0, true },
              { ListItemMenuEntry::Type::Action, tr("Show Info"), ListItemActions::showInfo, 0, true },
              ListItemMenuEntry::separator(),
              { ListItemMenuEntry::Type::Action, tr("Delete Event"), ListItemActions::additionMenuAction,
                  DeleteEventTag, true },
              { ListItemMenuEntry::Type::Action, tr("Show in Calendar"), ListItemActions::additionMenuAction,
                  ShowInCalendarTag, true } };
    return menu;
}

std::optional<bool> EventItem::additionMenuActionForTag(int tag)
{
    if (tag == DeleteEventTag)
        deleteEvent();
    else if (tag == ShowInCalendarTag)
        showInCalendar();
    return false;
}

std::optional<CalendarInfo> EventItem::calendar() const
{
    CalendarStore *store = CalendarStore::shared();
    if (!m_event || !store)
        return std::nullopt;
    return store->calendarWithIdentifier(m_event->calendarIdentifier);
}

void EventItem::edited()
{
    saveEvent();
    if (CalendarStore *store = CalendarStore::shared())
        store->scheduleCommit();
}

void EventItem::setTitle(const QString &title)
{
    if (!m_event)
        return;
    m_event->title = title;
    edited();
    setup();
    Q_EMIT titleChanged();
}

void EventItem::setNotes(const QString &notes)
{
    if (!m_event)
        return;
    m_event->notes = notes;
    edited();
}

void EventItem::setCalendar(const QString &calendarIdentifier)
{
    if (!m_event)
        return;
    m_event->calendarIdentifier = calendarIdentifier;
    edited();
    setup();
    Q_EMIT rowChanged();
}

bool EventItem::saveEvent()
{
    CalendarStore *store = CalendarStore::shared();
    if (!m_event || !store)
        return false;
    const auto saved = store->saveEvent(*m_event, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Later);
    if (!saved)
        return false;
    m_event = saved.value();
    return true;
}

bool EventItem::deleteEvent()
{
    CalendarStore *store = CalendarStore::shared();
    if (!m_event || !store)
        return false;
    return bool(store->removeEvent(*m_event, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Now));
}

bool EventItem::showInCalendar()
{
    if (CalendarStore *store = CalendarStore::shared(); store && m_event)
        store->showItem(m_event->calendarItemIdentifier);
    return true;
}
