#pragma once

#include "platform/Result.h"
#include "platform/calendar/CalendarItems.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

// The calendar store: calendars grouped by source, the events of a time window, reminders, and
// staged saves that a commit writes. Saves and removals with `Commit::Later` are seen by every
// read at once and reach the files at the next commit(); `scheduleCommit()` debounces that
// commit by half a second, and a caller that must know when its change is on disk passes a
// handler. `changed()` follows our own commits and outside edits.
class CalendarStore : public QObject {
    Q_OBJECT

public:
    enum class Commit { Later, Now };
    Q_ENUM(Commit)
    // Which part of a repeating event an edit or removal affects.
    enum class Span { ThisEvent, FutureEvents };
    Q_ENUM(Span)
    enum class EntityType { Event, Reminder };
    Q_ENUM(EntityType)

    static constexpr double CommitDelaySeconds = 0.5;
    // Later saves put a deferred commit off, but never longer than this after it was first armed.
    static constexpr double MaximumCommitDelaySeconds = 2.0;

    // Told once what became of the staged changes it waits for.
    using CommitHandler = std::function<void(const Result<void> &outcome)>;

    explicit CalendarStore(QObject *parent = nullptr);
    ~CalendarStore() override;

    // The store of the running program; null until installed.
    static CalendarStore *shared();
    static void setShared(CalendarStore *store);

    // Whether the store has read what it holds; a store that reads its data in the background
    // answers no until then and posts changed() when it is in.
    virtual bool isLoaded() const { return true; }
    // Runs `run` once the store is loaded: at once when it is, else when it is in; never when
    // `context` goes first.
    void whenLoaded(QObject *context, std::function<void()> run);

    virtual QList<CalendarSourceInfo> sources() const = 0;
    // In the store's order; of one entity type.
    virtual QList<CalendarInfo> calendars(EntityType type) const = 0;
    virtual std::optional<CalendarInfo> calendarWithIdentifier(const QString &identifier) const = 0;
    virtual std::optional<CalendarInfo> defaultCalendarForNewEvents() const = 0;
    // Makes a new calendar in the source, titled `title`; it is written at once.
    virtual Result<CalendarInfo> makeCalendar(const QString &title, const QString &sourceIdentifier) = 0;

    // Every occurrence overlapping [start, end) in the calendars (all when empty); a window of
    // no length gives what is under way at that moment.
    virtual QList<CalendarEvent> events(
        const QDateTime &start, const QDateTime &end, const QStringList &calendarIdentifiers) const = 0;
    // The events of events() a piece at a time, for a caller that must not wait for them all: a
    // call hands out at most about `limit` of them into `out` and answers whether that was the
    // last piece. `cursor` starts at 0 and is moved on; the pieces are not in order of their
    // start. A change of the store between two pieces (changed()) calls for a new read.
    virtual bool eventsInPieces(const QDateTime &start, const QDateTime &end, const QStringList &calendarIdentifiers,
        qsizetype *cursor, qsizetype limit, QList<CalendarEvent> *out) const;
    // The same pieces, each event shared with the store where it holds one as it is handed out,
    // for a caller that keeps many (a copy of each when it does not).
    virtual bool sharedEventsInPieces(const QDateTime &start, const QDateTime &end,
        const QStringList &calendarIdentifiers, qsizetype *cursor, qsizetype limit,
        QList<SharedCalendarEvent> *out) const;
    // The event of that local identifier; of a repeating event the occurrence nearest `near`.
    virtual std::optional<CalendarEvent> eventWithIdentifier(
        const QString &identifier, const QDateTime &near = {}) const = 0;
    virtual QList<CalendarEvent> eventsWithExternalIdentifier(
        const QString &externalIdentifier, const QDateTime &near = {}) const = 0;
    // A new event, not yet saved, in the calendar.
    virtual CalendarEvent newEvent(const QString &calendarIdentifier) const = 0;
    // Saves the event's fields (a new one when it was never saved); answers it as stored.
    virtual Result<CalendarEvent> saveEvent(const CalendarEvent &event, Span span, Commit commit) = 0;
    virtual Result<void> removeEvent(const CalendarEvent &event, Span span, Commit commit) = 0;

    virtual QList<CalendarReminder> incompleteReminders(const QStringList &calendarIdentifiers) const = 0;
    virtual std::optional<CalendarReminder> reminderWithIdentifier(const QString &identifier) const = 0;
    virtual QList<CalendarReminder> remindersWithExternalIdentifier(const QString &externalIdentifier) const = 0;
    virtual Result<CalendarReminder> saveReminder(const CalendarReminder &reminder, Commit commit) = 0;
    virtual Result<void> removeReminder(const CalendarReminder &reminder, Commit commit) = 0;

    // The file that holds the item, for showing it in another program; empty when unknown.
    virtual QString filePathOfItem(const QString &identifier) const = 0;
    // Opens the item's file with the desktop's program for calendar files.
    bool showItem(const QString &identifier) const;

    // Writes every staged change.
    virtual Result<void> commit() = 0;
    virtual bool hasPendingChanges() const = 0;
    // Drops a pending deferred commit and arms one CommitDelaySeconds from now.
    void scheduleCommit();
    // The same, and `handler` is called once the first commit that takes the changes staged
    // until now has ended: with success when it wrote everything it took, else with its error,
    // after which those changes are no longer staged (whoever needs them stages them again).
    // A store destroyed first never calls it.
    void scheduleCommit(CommitHandler handler);
    // The deferred commit runs now, when one is armed, on this thread.
    void flushScheduledCommit();
    // The same, but as it runs when it falls due: a store that writes off the main thread does
    // so, and tells those waiting once it is in.
    void startCommit();
    // `handler` is told what became of the last change staged until now: once the commit that
    // takes it has ended, with that commit's outcome; at once with success when none waits. For
    // a caller of an immediate commit that the store writes off the main thread, right after
    // each such save: an earlier save's commit may fail while a later one's writes.
    virtual void whenWritten(CommitHandler handler);

Q_SIGNALS:
    void changed();

protected:
    // Every commit that took staged changes ends here, telling those who wait for them.
    void finishCommit(const Result<void> &outcome);
    // The deferred commit, when it falls due: commit() and finishCommit(). A store that writes
    // off the main thread takes the handlers waiting until then (takeCommitHandlers()) and tells
    // them itself once its writes are done.
    virtual void startScheduledCommit();
    QList<CommitHandler> takeCommitHandlers() { return std::exchange(m_commitHandlers, {}); }
    // Waits for the next commit that takes staged changes, as scheduleCommit(handler) does, but
    // arms none.
    void addCommitHandler(CommitHandler handler) { m_commitHandlers.append(std::move(handler)); }
    // commit() and finishCommit() on this thread, whatever the store does otherwise.
    void commitNow();

private:
    static CalendarStore *s_shared;
    QList<CommitHandler> m_commitHandlers;
    qint64 m_commitArmedAtMs = 0;
};
