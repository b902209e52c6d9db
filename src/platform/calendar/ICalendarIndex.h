#pragma once

#include "platform/calendar/CalendarItems.h"
#include "platform/calendar/RecurrenceRule.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The items of one iCalendar file as reads need them, taken out of the file once: the fields of
// each event and to-do, and of a repeating event a compiled series that expands only the window
// asked for, within a budget. It holds no libical data, so it is made on the worker that reads
// the file and read on the main thread.
class ICalendarIndex {
public:
    // Bounds of one read of the index: a series that needs more is left out of that read.
    static constexpr qint64 SeriesSteps = 200000;
    static constexpr int SeriesOccurrences = 5000;

    // A time zone written into the file that the program knows by no name.
    class CustomZone {
    public:
        virtual ~CustomZone() = default;
        // The moment of a wall-clock time, in local time.
        virtual QDateTime moment(const QDate &date, const QTime &time) const = 0;
        virtual RecurrenceRule::WallTime wallTime(const QDateTime &moment) const = 0;
    };

    // How the times of a series are written: each kind turns wall-clock time into moments.
    struct TimeBase {
        enum class Kind { Utc, Zone, Floating, Date } kind = Kind::Utc;
        QTimeZone zone;
        std::shared_ptr<const CustomZone> custom;

        QDateTime moment(RecurrenceRule::WallTime wall) const;
        RecurrenceRule::WallTime wallTime(const QDateTime &moment) const;
    };

    // One repeating event: its first occurrence's fields, how its times are written, the rule, the
    // extra starts (RDATE) and those taken out (EXDATE, and those an override stands in for).
    struct Series {
        CalendarEvent base;
        TimeBase times;
        RecurrenceRule::WallTime first = 0;
        std::optional<RecurrenceRule> rule;
        // The last start the rule makes (from UNTIL and COUNT), inclusive.
        RecurrenceRule::WallTime last = std::numeric_limits<RecurrenceRule::WallTime>::max() / 4;
        // Sorted by their moment.
        QList<QDateTime> extraStarts;
        QSet<qint64> excludedSeconds;
        QSet<qint64> excludedDays;
        QSet<qint64> overriddenSeconds;
        qint64 lengthSeconds = 0;
        qint64 lengthDays = 0;

        enum class Outcome { Complete, OutOfBudget };
        // The occurrences overlapping [start, end), appended to `out` in order of their start.
        Outcome occurrences(
            const QDateTime &start, const QDateTime &end, ExpansionBudget &budget, QList<CalendarEvent> *out) const;

    private:
        CalendarEvent occurrenceAt(const QDateTime &start) const;
        bool isExcluded(const QDateTime &start) const;
    };

    // An event's span in milliseconds since 1970, to compare without time-zone arithmetic.
    struct Span {
        qint64 start = 0;
        qint64 end = 0;
        static Span of(const CalendarEvent &event)
        {
            return { event.startDate.toMSecsSinceEpoch(), event.endDate.toMSecsSinceEpoch() };
        }
    };

    // What the index keeps of one item: no more than its kind needs, for a folder may hold
    // hundreds of thousands. Its events stay in place while the item is held, so that a list of
    // spans may point to them.
    struct Item {
        QString uid;
        // Shared with those who keep the event as it is (a source's rows). Made as an event that
        // is not const, which identify() changes in place while nobody else holds it.
        SharedCalendarEvent single;
        std::shared_ptr<const Series> series;
        // Single occurrences that stand in for one of the series, each with its occurrence date;
        // without a series, events of their own.
        QList<CalendarEvent> overrides;
        std::unique_ptr<const CalendarReminder> reminder;
        // Why the item was left out of the file's events, when it was.
        QString problem;
        // A digest of the text it was read from (its components and the file's time zones); 0
        // when it was not read from a file's text.
        quint64 source = 0;
        bool isEvent() const { return single || series || !overrides.isEmpty(); }

    private:
        friend class ICalendarIndex;
        // Of the single event and the overrides, worked out when the item is taken in.
        std::optional<Span> singleSpan;
        QList<Span> overrideSpans;
        // The place of an item taken out, which the others keep.
        bool vacant = false;
    };

    // Takes the item in, in the place of one of the same UID or after the others (past the
    // places of items taken out); its spans are worked out here.
    void addItem(Item item);
    // The other items keep their places: the place is left vacant, so that nothing that counts
    // by the places (the store's identifiers of a file of 100,000 items) is made again.
    void removeItem(const QString &uid);
    // Vacant places go, and the items after them move up.
    void compact();
    // Room for this many items in all, made at once.
    void reserve(qsizetype items);
    // Takes from a newer read of the same file the items whose text changed since, when both
    // hold the same items in the same places (none vacant) and most of them are as before: the
    // others stay as they are held (the events handed out stay the same), and `fresh` gets the
    // ones they replace. Answers false, taking nothing, otherwise.
    bool takeChanged(ICalendarIndex &fresh);

    // The items' places, vacant ones too; an item taken in again keeps its own.
    qsizetype placeCount() const { return qsizetype(m_items.size()); }
    bool hasVacantPlaces() const { return m_vacantCount > 0; }
    // In the items' order, without the vacant places: only with none do they stand at their places.
    QStringList uids() const;
    QString uidAt(qsizetype item) const { return m_items[size_t(item)].uid; }
    bool isVacant(qsizetype item) const { return m_items[size_t(item)].vacant; }
    // The item's place, or -1.
    qsizetype placeOf(const QString &uid) const { return find(uid); }
    bool containsUid(const QString &uid) const { return find(uid) >= 0; }
    bool hasEvents() const { return m_eventCount > 0; }
    bool hasReminders() const { return m_reminderCount > 0; }
    int itemCount() const { return int(m_items.size()) - m_vacantCount; }
    // Items whose events are left out, with the reason; for the log.
    QList<QPair<QString, QString>> problems() const;
    bool hasProblems() const { return m_problemCount > 0; }

    // A window of time asked for, in both forms.
    struct Window {
        Window(const QDateTime &from, const QDateTime &to)
            : start(from)
            , end(to)
            , span { from.toMSecsSinceEpoch(), to.toMSecsSinceEpoch() }
        {
        }
        QDateTime start;
        QDateTime end;
        Span span;
    };
    // Occurrences overlapping [start, end); a window of no length gives what is under way then.
    // The uids of series the budget did not suffice for go to `leftOut`.
    QList<CalendarEvent> events(const Window &window, ExpansionBudget &budget, QStringList *leftOut = nullptr) const;
    // The occurrence of that item nearest `near` (its first when `near` is invalid).
    std::optional<CalendarEvent> event(const QString &uid, const QDateTime &near, ExpansionBudget &budget) const;
    // Every event of a single span (not expanded from a series), with its span and the place of
    // its item.
    void forEachSpan(const std::function<void(const Span &, const CalendarEvent &, qsizetype item)> &take) const;
    // The same, with the item's shared event where the event is one (not an override).
    void forEachSpan(
        const std::function<void(const Span &, const CalendarEvent &, const SharedCalendarEvent *, qsizetype item)>
            &take) const;
    // Gives the events of single spans the identifiers of their calendar and item (at the item's
    // place in `identifiers`), so that they are handed out as they are held. An
    // event shared by others already is replaced by an identified copy.
    void identify(const QString &calendarIdentifier, const QStringList &identifiers);
    bool hasSeries() const { return m_seriesCount > 0; }
    // The occurrences of the file's series alone in the window (see events()), each with the
    // place of its item when `items` is given.
    QList<CalendarEvent> seriesEvents(
        const Window &window, ExpansionBudget &budget, QStringList *leftOut, QList<qsizetype> *items = nullptr) const;
    QList<CalendarReminder> reminders() const;
    std::optional<CalendarReminder> reminder(const QString &uid) const;

    // Whether an occurrence from `start` to `end` falls into the window, as events() counts it.
    static bool overlaps(
        const QDateTime &start, const QDateTime &end, const QDateTime &windowStart, const QDateTime &windowEnd);
    static bool overlaps(const Span &span, const Span &window);

private:
    // The item's place in m_items, or -1.
    qsizetype find(const QString &uid) const;

    // In the file's order. Most files hold one item: a list costs what it holds, and a table of
    // places is made only for files of many.
    std::vector<Item> m_items;
    QHash<QString, qsizetype> m_places;
    int m_eventCount = 0;
    int m_reminderCount = 0;
    int m_seriesCount = 0;
    int m_problemCount = 0;
    int m_vacantCount = 0;
};
