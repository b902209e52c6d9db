#pragma once

#include "platform/objectstore/ManagedObjectID.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>

class ManagedObject;
class ManagedObjectContext;
struct RelationshipDescription;

// The context's own undo: every value an edit changes (a deletion in this program is an edit
// too, the record's defunct flag) is noted with the value it had, and undo() writes the old
// values back. A relationship change is noted once, on the object it was made on, and undone
// through the relationship, so that the other side follows as it did for the edit. The changes
// of one turn of the main loop form one step. Values rewritten while a LiveUpdate lives (the
// live duration), what merges and refreshes bring in, changes of objects not saved yet and
// what is changed inside a Scope are not noted. The stack keeps levelsOfUndo() steps; older
// ones are dropped.
class UndoManager {
public:
    static constexpr int DefaultLevelsOfUndo = 20;

    explicit UndoManager(ManagedObjectContext *context);

    bool canUndo() const;
    // Reverts the last step and drops it, then tells each object it changed which of its keys
    // went back (ManagedObject::didRevertChanges); false when there was nothing to undo.
    bool undo();
    void removeAllActions();
    int levelsOfUndo() const { return m_levels; }
    void setLevelsOfUndo(int levels);
    // Ends the open step: the next change starts a new one.
    void endUndoGrouping();
    // The step that changes made now go into, for a Continuation.
    quint64 openStep() const { return m_openSerial; }
    // A change of one of these keys is not undone, and undo never reaches back past it: the
    // step it is in and every older step are dropped (the counting engine's own state is one).
    void setBarrierKeys(const QSet<QString> &keys) { m_barrierKeys = keys; }
    // Objects this answers true for (a work-time while it counts) are never changed by undo:
    // their changes, and changes of relationships that reach them, are neither noted nor undone.
    void setProtectedObjects(std::function<bool(const ManagedObject *)> isProtected)
    {
        m_isProtected = std::move(isProtected);
    }

    // While one lives, the changes made in the context are not the user's edits and are not
    // noted. A Barrier (the counting engine starting, stopping or resuming a work-time) also
    // drops every step before it, so that undo never reaches back past it; Aside (an answer
    // that arrives for such work later, an extension's link) leaves the earlier steps alone.
    class Scope {
    public:
        enum class Kind { Barrier, Aside };
        Scope(ManagedObjectContext *context, Kind kind);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        QPointer<ManagedObjectContext> m_context;
    };

    // While one lives, the changes made in the context join `step` (from openStep()), so that
    // one action of the user whose last part comes in a later turn of the main loop (a currency
    // switch whose amount follows when the rate arrives) is one step. Only while that step is
    // still the newest and no other change is open: else the changes form a step as usual.
    class Continuation {
    public:
        Continuation(ManagedObjectContext *context, quint64 step);
        ~Continuation();
        Continuation(const Continuation &) = delete;
        Continuation &operator=(const Continuation &) = delete;

    private:
        QPointer<ManagedObjectContext> m_context;
        quint64 m_previous = 0;
    };

private:
    friend class ManagedObjectContext;
    friend class ManagedObject;

    struct Change {
        enum class Kind { Value, ToOne, Added, Removed };
        Kind kind = Kind::Value;
        ManagedObjectID objectID;
        QString key;
        // Value: the value before; ToOne: the ManagedObjectID before (invalid for none);
        // Added, Removed: the member's ManagedObjectID.
        QVariant oldValue;
    };
    using Step = QList<Change>;
    struct NotedStep {
        quint64 serial = 0;
        Step changes;
    };

    // Held while a noted change makes the changes it causes (the other side of a relationship,
    // a deletion's clean-up): those are part of it and not noted on their own.
    class Nesting {
    public:
        explicit Nesting(UndoManager *manager);
        ~Nesting();
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;

    private:
        UndoManager *m_manager;
    };

    // Called by the objects before they change: only changes of saved objects are noted.
    void noteValueChange(const ManagedObject *object, const QString &key, const QVariant &oldValue);
    void noteToOneChange(const ManagedObject *object, const RelationshipDescription *relationship,
        const ManagedObjectID &oldID, const ManagedObjectID &newID);
    void noteToManyChange(const ManagedObject *object, const RelationshipDescription *relationship,
        const ManagedObjectID &memberID, Change::Kind kind);
    void noteChange(const Change &change, const QList<ManagedObjectID> &reached);
    bool isRecording() const;
    bool isProtected(const ManagedObject *object) const;
    // Whether the change was written back.
    bool revert(const Change &change);
    void trim();

    ManagedObjectContext *m_context;
    QList<NotedStep> m_steps;
    Step m_open;
    quint64 m_openSerial = 1;
    quint64 m_continuedStep = 0;
    int m_levels = DefaultLevelsOfUndo;
    QSet<QString> m_barrierKeys;
    std::function<bool(const ManagedObject *)> m_isProtected;
    bool m_openBarred = false;
    bool m_undoing = false;
    int m_scopes = 0;
    int m_nesting = 0;
};
