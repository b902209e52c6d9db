#include "extensions/editor/CalendarMenuSource.h"

#include <algorithm>

namespace {

std::unique_ptr<CalendarMenuSource> &sharedSource()
{
    static std::unique_ptr<CalendarMenuSource> source;
    return source;
}

} // namespace

CalendarMenuSource *CalendarMenuSource::shared()
{
    return sharedSource().get();
}

void CalendarMenuSource::setShared(std::unique_ptr<CalendarMenuSource> source)
{
    sharedSource() = std::move(source);
}

QList<CalendarMenuSource::MenuItem> CalendarMenuSource::calendarMenu(
    const QList<Calendar> &calendars, const QString &checkedIdentifier)
{
    QList<Calendar> writable;
    std::copy_if(calendars.cbegin(), calendars.cend(), std::back_inserter(writable),
        [](const Calendar &calendar) { return calendar.allowsContentModifications; });
    std::stable_sort(writable.begin(), writable.end(), [](const Calendar &a, const Calendar &b) {
        return QString::localeAwareCompare(a.sourceTitle, b.sourceTitle) < 0;
    });
    QList<MenuItem> items;
    QString currentSource;
    bool first = true;
    for (const Calendar &calendar : writable) {
        if (first || calendar.sourceIdentifier != currentSource) {
            items.append({ calendar.sourceTitle, QString(), QColor(), true, 0, false });
            currentSource = calendar.sourceIdentifier;
            first = false;
        }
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
