#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>

class AdditionMO;
class QObject;

// What the inspectors ask of an addition, whether they hold a list item of a source (an event,
// reminder or to-do item) or a stored addition record. Both answer the same operations by name
// (title, notes, calendar, priority, complete, show, delete); a record whose outside item is
// gone answers from its snapshot and takes no edits.
class AdditionDetail {
public:
    enum class Kind { Event, Reminder, Things, Context, Location, Other };
    enum class Action { Complete, Show, Delete };
    enum class Outcome { Done, Failed, NotOffered };

    explicit AdditionDetail(QObject *object = nullptr);

    QObject *object() const { return m_object; }
    Kind kind() const { return m_kind; }
    // The stored record, when the inspector holds one.
    AdditionMO *record() const;
    // The outside item: the list item itself, or the record's live item; null when it is gone.
    QObject *liveObject() const;
    // True while edits and actions reach an outside item.
    bool isLive() const { return liveObject() != nullptr; }

    QString title() const;
    QString notes() const;
    QString calendarTitle() const;
    QVariant calendar() const;
    int priority() const;
    bool isCompleted() const;

    // Each answers whether the item took the value; nothing is written to a gone item.
    bool setTitle(const QString &title);
    bool setNotes(const QString &notes);
    bool setCalendar(const QVariant &calendar);
    bool setPriority(int priority);

    Outcome perform(Action action);
    // The operation's name for this kind ("completeReminder", "showInCalendar", ...), empty when
    // the kind does not offer it.
    QString operationName(Action action) const;
    // The menu tag of the action for this kind (the tags of the item menus), 0 for none.
    int menuTag(Action action) const;

    static Kind kindOf(const QObject *object);

private:
    QVariant read(const char *name, const QString &snapshotKey) const;
    bool write(const char *name, const QVariant &value);

    QPointer<QObject> m_object;
    Kind m_kind = Kind::Other;
};
