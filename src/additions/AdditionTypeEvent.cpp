/*
 * Turns the events of the chosen calendars into EventItem rows and keeps the settings that select
 * them. fetchItemsFromCalendars() works out the time window and hands build() a reader that
 * delivers events piece by piece; updateEventsArrayForArray() hands it a finished list instead.
 * build() describes to CalendarRowBuild how rows and events are matched, then runs it in slices.
 * m_build exists from the start of a build to its end, and m_eventSet is replaced only when the
 * last slice is done.
 */
#include "additions/AdditionTypeEvent.h"

#include "additions/EventItem.h"
#include "model/AdditionEventMO.h"
#include "platform/Clock.h"

#include <QSet>

#include <utility>

namespace {
AdditionTypeEvent *s_sharedSource = nullptr;
} // namespace

void AdditionTypeEvent::releaseSharedAdditionType()
{
    // The pointer is already null when the destructor runs, and a second call deletes nothing. A
    // later sharedAdditionType() would create a new source.
    delete std::exchange(s_sharedSource, nullptr);
}

AdditionTypeEvent *AdditionTypeEvent::sharedAdditionType()
{
    // A reference, so that the assignment below fills s_sharedSource itself. It is filled before
    // the access check, and a call back into this method from there gets the same object.
    AdditionTypeEvent *&instance = s_sharedSource;
    if (!instance) {
        instance = new AdditionTypeEvent(nullptr);
        instance->m_useSharedStore = true;
        if (instance->activated())
            instance->checkAutentificationStatus();
    }
    return instance;
}

// Defaulted here because the header only forward-declares EventItem, and destroying m_build
// destroys a Build of that type.
AdditionTypeEvent::~AdditionTypeEvent() = default;

// Settings are loaded in this body, not in a base constructor: only here do the virtual calls
// reach this class's overrides, and the member initializers, which would reset the loaded values
// to 0, have already run.
AdditionTypeEvent::AdditionTypeEvent(CalendarStore *store, QObject *parent)
    : CalendarAdditionType(store, CalendarStore::EntityType::Event,
        { ListAllCalendarKey, ActiveCalendarSourcesKey, ActiveCalendarsKey, AllCalendarIdent }, parent)
{
    // Loading stores nothing and asks for nothing; the shared instance asks for access after.
    loadSettings();
}

QString AdditionTypeEvent::title() const
{
    return tr("Events");
}

void AdditionTypeEvent::initFromDictionary(const QVariantMap &dictionary)
{
    CalendarAdditionType::initFromDictionary(dictionary);
    // A missing entry reads as 0, which means no adjustment and a window that starts and ends at
    // now.
    m_eventsDisplayed = dictionary.value(EventsDisplayedKey).toInt();
    m_adjustment = dictionary.value(AdjustmentKey).toInt();
}

QVariantMap AdditionTypeEvent::convertToDictionary() const
{
    QVariantMap dictionary = CalendarAdditionType::convertToDictionary();
    dictionary.insert(EventsDisplayedKey, m_eventsDisplayed);
    dictionary.insert(AdjustmentKey, m_adjustment);
    return dictionary;
}

void AdditionTypeEvent::fetchItemsFromCalendars(const QStringList &calendars)
{
    if (calendars.isEmpty()) {
        // Goes through a build with no events, so that the rows shown so far are retired too.
        updateEventsArrayForArray({});
        return;
    }
    const QDateTime now = Clock::now();
    QDateTime start;
    QDateTime end;
    if (m_eventsDisplayed == EventsDisplayedToday) {
        const QDate today = now.toLocalTime().date();
        start = QDateTime(today, QTime(0, 0));
        // addDays() instead of 24 hours keeps the window at the whole local day when the clocks
        // change and the day has 23 or 25 hours.
        end = QDateTime(today.addDays(1), QTime(0, 0));
    } else {
        // With 2 hours and now at 15:00 the window is 13:00 to 17:00. The cast keeps the product
        // from overflowing an int.
        start = now.addSecs(-qint64(m_eventsDisplayed) * 3600);
        end = now.addSecs(qint64(m_eventsDisplayed) * 3600);
    }
    // A piece of the read at a time, each in a slice: a large calendar's events are copied out
    // of the store between answers of the main thread.
    build({}, [this, start, end, calendars, cursor = qsizetype(0)](QList<SharedCalendarEvent> *piece) mutable {
        // The lambda owns the cursor, so each call goes on where the last one stopped, within the
        // same window. Without a store it answers true at once, which ends the read with no
        // events.
        return !store() || store()->sharedEventsInPieces(start, end, calendars, &cursor, EventsPerPiece, piece);
    });
}

void AdditionTypeEvent::updateEventsArrayForArray(const QList<CalendarEvent> &events)
{
    QList<SharedCalendarEvent> shared;
    shared.reserve(events.size());
    for (const CalendarEvent &event : events)
        shared.append(std::make_shared<const CalendarEvent>(event));
    build(shared, {});
}

void AdditionTypeEvent::build(
    const QList<SharedCalendarEvent> &events, std::function<bool(QList<SharedCalendarEvent> *)> more)
{
    // The rows of a build that had not finished are taken up by this one.
    QList<EventItem *> rows = m_eventSet;
    // Rows made by the unfinished build are not in m_eventSet yet, while others may be in both
    // lists; the set keeps those from being added twice.
    if (m_build) {
        const QSet<EventItem *> shown(m_eventSet.cbegin(), m_eventSet.cend());
        for (EventItem *item : m_build->allRows())
            if (!shown.contains(item))
                rows.append(item);
    }
    Build::Access access;
    // The same occurrence first, then any occurrence of the same item.
    access.exactKey = [](const SharedCalendarEvent &event) {
        // Two occurrences exactly a week apart share the identifier but differ by 604800000 in the
        // second part. An event without a valid occurrence date gets 0.
        return Build::ExactKey(event->calendarItemExternalIdentifier,
            event->occurrenceDate.isValid() ? event->occurrenceDate.toMSecsSinceEpoch() : 0);
    };
    access.current = [](EventItem *item) -> std::optional<SharedCalendarEvent> {
        if (SharedCalendarEvent event = item->sharedEvent())
            return event;
        return std::nullopt;
    };
    access.make = [this] { return new EventItem(this); };
    access.shows = [](EventItem *item, const SharedCalendarEvent &event) {
        // Comparing the pointers first spares the comparison of contents when the row already
        // holds this very object.
        return item->sharedEvent() == event || item->shows(*event);
    };
    // All title lookups of one build share this hash; it lives as long as the callback and the
    // next build starts with an empty one.
    auto titles = std::make_shared<QHash<QString, QString>>();
    access.keep = [titles](EventItem *item, const SharedCalendarEvent &event) {
        item->keep(event, CalendarListItem::calendarTitle(event->calendarIdentifier, titles.get()));
    };
    // The cast gives null when no AdditionEventMO is found, and the row is then set without a
    // record.
    access.assign = [](EventItem *item, const SharedCalendarEvent &event, const CalendarAdditionRecords &records) {
        item->setAssociatedEvent(event,
            qobject_cast<AdditionEventMO *>(
                records.find(event->calendarItemIdentifier, event->calendarItemExternalIdentifier)));
    };
    // Looks up the records for a whole chunk at once; the pairs hold the identifiers in the order
    // in which assign passes them to find().
    access.records = [](const QList<SharedCalendarEvent> &chunk) {
        QList<QPair<QString, QString>> identifiers;
        identifiers.reserve(chunk.size());
        for (const SharedCalendarEvent &event : chunk)
            identifiers.append({ event->calendarItemIdentifier, event->calendarItemExternalIdentifier });
        return CalendarAdditionRecords(AdditionEventMO::EntityName, identifiers, ModelObject::contextOrMain(nullptr));
    };
    // Destroys the unfinished build, so its rows have to be collected before this.
    m_build = std::make_unique<Build>(events, rows, std::move(access));
    // Read before `more` is moved into the lambda, as a moved-from function no longer tells
    // whether one was given.
    const bool given = !more;
    buildInSlices([this, more = std::move(more), complete = given](const QDeadlineTimer &deadline) mutable {
        // At least a piece a slice, however short it is.
        for (bool first = true; !complete && (first || !deadline.hasExpired()); first = false) {
            QList<SharedCalendarEvent> piece;
            complete = more(&piece);
            m_build->addValues(piece);
            if (!m_build->run(deadline))
                return false;
        }
        // Events handed over as a list skip the loop and are worked off here, as is what remains
        // after the last piece. False means that another slice is needed.
        if (!complete || !m_build->run(deadline))
            return false;
        m_build->finish();
        for (EventItem *item : m_build->unused())
            retire(item);
        // The new rows appear in one step. The build is dropped only after unused() and rows()
        // have been read from it, and its absence tells the next build() that there is nothing to
        // take over.
        m_eventSet = m_build->rows();
        m_build.reset();
        return true;
    });
}

// Gives one choice per entry of m_calendarRows, in the same order.
QList<QVariantMap> AdditionTypeEvent::allCalendar() const
{
    QList<QVariantMap> choices;
    for (const QVariantMap &row : m_calendarRows) {
        const CalendarInfo calendar = row.value(QStringLiteral("calendar")).value<CalendarInfo>();
        choices.append(
            { { QStringLiteral("value"), calendar.identifier }, { QStringLiteral("label"), calendar.title } });
    }
    return choices;
}
