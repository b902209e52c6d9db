/*
 * Turns calendars and sources into flat lists of menu items. shared() answers with the source
 * installed through setShared(), or else with a built-in one that reads CalendarStore on each
 * call. The two menu builders are static and work only on the lists passed in, so they run the
 * same on any source's data.
 */
#include "extensions/editor/CalendarMenuSource.h"

#include "platform/calendar/CalendarStore.h"

#include <algorithm>

namespace {

// The program's calendar store, read afresh for every menu.
class StoreCalendarMenuSource : public CalendarMenuSource {
public:
    QList<Calendar> eventCalendars() const override
    {
        QList<Calendar> list;
        // With no store the list stays empty, so the menu built from it has no items and no
        // headings.
        if (CalendarStore *store = CalendarStore::shared()) {
            for (const CalendarInfo &info : store->calendars(CalendarStore::EntityType::Event))
                list.append({ info.identifier, info.title, info.sourceIdentifier, info.sourceTitle, info.color,
                    info.allowsContentModifications });
        }
        return list;
    }
    QList<Source> sources() const override
    {
        QList<Source> list;
        if (CalendarStore *store = CalendarStore::shared()) {
            for (const CalendarSourceInfo &info : store->sources())
                list.append({ info.identifier, info.title, false });
        }
        return list;
    }
};

std::unique_ptr<CalendarMenuSource> &sharedSource()
{
    static std::unique_ptr<CalendarMenuSource> source;
    return source;
}

} // namespace

CalendarMenuSource *CalendarMenuSource::shared()
{
    if (sharedSource())
        return sharedSource().get();
    static StoreCalendarMenuSource store;
    return &store;
}

void CalendarMenuSource::setShared(std::unique_ptr<CalendarMenuSource> source)
{
    // Destroys the source installed before, so pointers that shared() gave out for it must no
    // longer be used. A null source brings the built-in store source back.
    sharedSource() = std::move(source);
}

QList<CalendarMenuSource::MenuItem> CalendarMenuSource::calendarMenu(
    const QList<Calendar> &calendars, const QString &checkedIdentifier)
{
    QList<Calendar> writable;
    std::copy_if(calendars.cbegin(), calendars.cend(), std::back_inserter(writable),
        [](const Calendar &calendar) { return calendar.allowsContentModifications; });
    // Must come before the loop below, which starts a heading wherever the source changes from one
    // calendar to the next. Being stable, it keeps the given order of calendars within a source.
    std::stable_sort(writable.begin(), writable.end(), [](const Calendar &a, const Calendar &b) {
        return QString::localeAwareCompare(a.sourceTitle, b.sourceTitle) < 0;
    });
    QList<MenuItem> items;
    QString currentSource;
    bool first = true;
    for (const Calendar &calendar : writable) {
        // `first` gives the first calendar a heading even if its source identifier is empty and so
        // equals the initial currentSource.
        if (first || calendar.sourceIdentifier != currentSource) {
            items.append({ calendar.sourceTitle, QString(), QColor(), true, 0, false });
            currentSource = calendar.sourceIdentifier;
            first = false;
        }
        // An empty checkedIdentifier checks nothing, not even a calendar whose own identifier is
        // empty.
        items.append({ calendar.title, calendar.identifier, calendar.color, false, 1,
            !checkedIdentifier.isEmpty() && calendar.identifier == checkedIdentifier });
    }
    return items;
}

QList<CalendarMenuSource::MenuItem> CalendarMenuSource::sourceMenu(
    const QList<Source> &sources, const QString &checkedIdentifier)
{
    QList<MenuItem> items;
    for (const Source &source : sources) {
        if (source.isBirthdays)
            continue;
        items.append({ source.title, source.identifier, QColor(), false, 0,
            !checkedIdentifier.isEmpty() && source.identifier == checkedIdentifier });
    }
    return items;
}
