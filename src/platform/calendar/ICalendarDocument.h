#pragma once

#include "platform/Result.h"
#include "platform/calendar/CalendarItems.h"
#include "platform/calendar/ICalendarIndex.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <limits>
#include <memory>
#include <optional>

struct icalcomponent_impl;

// One iCalendar file held in memory: the events (with their repetitions expanded) and to-dos
// it holds, and edits that change only the properties they name on only the component they
// touch. Written back, every line the edits did not change keeps the bytes it was read with
// (folding, escapes, parameters, line ends), so alarms, attendees, X- properties and the
// file's other items stay as they were.
// Identifiers of calendars and items are left for the store to fill in.
class ICalendarDocument {
public:
    enum class Span { ThisEvent, FutureEvents };
    // What one read of a document may spend on repetitions.
    static constexpr qint64 ReadSteps = 1000000;
    static constexpr qint64 ReadMilliseconds = 250;
    // Components nest this deep at most (a calendar, an event, its alarm are three); a deeper
    // file is refused before anything walks its tree, which would take a stack frame a level.
    static constexpr int MaximumNesting = 16;

    // An empty calendar with our product identifier.
    ICalendarDocument();
    ~ICalendarDocument();
    ICalendarDocument(ICalendarDocument &&other) noexcept;
    ICalendarDocument &operator=(ICalendarDocument &&other) noexcept;
    ICalendarDocument clone() const;

    // An error whose reason says why when the bytes are no iCalendar data the program reads.
    static Result<ICalendarDocument> parse(const QByteArray &bytes);

    // Bounds of what one file may hold, for the memory a read of it and its items take: the
    // lines and the nested components (alarms, zone observances) of one component, and the
    // time zones of the file.
    static constexpr int MaximumComponentLines = 100000;
    static constexpr int MaximumNestedComponents = 1000;
    // And the time zones one file defines.
    static constexpr int MaximumZones = 1000;
    // What one content line may hold, unfolded (its value is held whole), and the parameters of
    // one component with those nested in it: the parser's time grows with the square of one
    // line's parameters, and a component is parsed in one go that a quit waits for.
    static constexpr qsizetype MaximumLineBytes = 10 * 1024 * 1024;
    static constexpr int MaximumLineParameters = 100;
    static constexpr int MaximumComponentParameters = 100000;
    enum class ReadError { NoData = 1, TooDeep, TooLarge, TooManyItems, Cancelled };
    // The items of a file as reads need them, read a component at a time so that no parsed tree
    // of the whole file is ever held: what the folder reads keep of a file. A file of more items
    // than `maximumItems` is refused (ReadError::TooManyItems in the error's code), and the
    // read ends early once `cancelled` is set.
    static Result<ICalendarIndex> indexOf(const QByteArray &bytes, ExpansionBudget &budget,
        int maximumItems = std::numeric_limits<int>::max(), const std::atomic_bool *cancelled = nullptr);
    QByteArray serialize() const;

    // What edits of some items of a large file need of its text: the components of those items
    // (`uids`, which may name items the file does not hold yet) and of the file's time zones,
    // with the text before the first component and after the last. No more of the file is read
    // or kept; splicedInto() puts the edits back into the whole text. A text whose components
    // cannot be told apart is read whole.
    static Result<ICalendarDocument> parseExcerpt(const QByteArray &bytes, const QSet<QString> &uids);
    bool isExcerpt() const;
    // The items an excerpt was made for.
    QSet<QString> excerptUids() const;
    // Whether the file holds items beside those of the excerpt.
    bool hasItemsBesideExcerpt() const;
    // `bytes`, the text the excerpt was made of, with each of the excerpt's components as it is
    // now in the place it was read from (one taken out leaves nothing), and the components added
    // since at the end of the last calendar. Every other byte stays.
    QByteArray splicedInto(const QByteArray &bytes) const;

    bool hasEvents() const;
    bool hasReminders() const;
    // Events and to-dos; time zones and other components are not counted.
    int itemCount() const;
    QStringList uids() const;
    bool containsUid(const QString &uid) const;

    // The items as reads need them. A series whose COUNT the budget does not take to its end is
    // left out, with the reason in the index's problems().
    ICalendarIndex index(ExpansionBudget &budget) const;
    // The index entry of one item anew, after an edit of it; taken out when the item is gone.
    void reindexItem(ICalendarIndex &index, const QString &uid, ExpansionBudget &budget) const;

    // Occurrences overlapping [start, end); a window of no length gives what is under way then.
    QList<CalendarEvent> events(const QDateTime &start, const QDateTime &end) const;
    // The occurrence of that item nearest `near` (its first when `near` is invalid).
    std::optional<CalendarEvent> event(const QString &uid, const QDateTime &near) const;
    QList<CalendarReminder> reminders() const;
    std::optional<CalendarReminder> reminder(const QString &uid) const;

    // Sets the fields of `event` that differ from `before`, what the item held when the edit was
    // made (what the file holds now when null), so that what another program changed since stays.
    // With ThisEvent an occurrence of a repeating event gets (or keeps) an override of its own.
    // `held` receives what the file held for the item. Answers whether the item was found.
    bool applyEvent(
        const CalendarEvent &event, Span span, const CalendarEvent *before = nullptr, CalendarEvent *held = nullptr);
    // ThisEvent on an occurrence adds an EXDATE; otherwise every component of the item goes
    // (into `removed`, when given).
    bool removeEvent(const QString &uid, const QDateTime &occurrenceDate, Span span, ICalendarDocument *removed);
    // The same for a to-do.
    bool applyReminder(
        const CalendarReminder &reminder, const CalendarReminder *before = nullptr, CalendarReminder *held = nullptr);
    // Takes out every component of the item, into `removed` when given.
    bool removeItem(const QString &uid, ICalendarDocument *removed);
    void addNewEvent(const CalendarEvent &event);
    void addNewReminder(const CalendarReminder &reminder);
    // Copies the item's components and the time zones they use into this document.
    void copyItemFrom(const ICalendarDocument &other, const QString &uid);
    // What a file of the item's own holds: this file's text (its line ends, product and calendar
    // lines) with only the item's components and the time zones they use.
    ICalendarDocument extractItem(const QString &uid) const;
    // The instance after this one of a repeating to-do, as a file of its own (see extractItem):
    // the to-do under `newUid`, open, its start and due moved to the next time its rule gives,
    // with one repetition fewer to count. Nothing when it does not repeat or its rule is over.
    // Completing a repeating to-do (applyReminder) completes this instance: its rule goes.
    std::optional<ICalendarDocument> nextInstance(const QString &uid, const QString &newUid) const;

private:
    struct Impl;
    void copyComponent(const ICalendarDocument &other, icalcomponent_impl *component);
    explicit ICalendarDocument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};
