#pragma once

#include "platform/objectstore/ManagedObjectID.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

class ManagedObjectContext;

// The context's own undo: every value an edit changes (a deletion in this program is an edit
// too, the record's defunct flag) is noted with the value it had, and undo() writes the old
// values back. The changes of one turn of the main loop form one step. Values rewritten while
// a LiveUpdate lives (the live duration) and what merges and refreshes bring in are not noted.
// The stack keeps levelsOfUndo() steps; older ones are dropped.
class UndoManager {
public:
    static constexpr int DefaultLevelsOfUndo = 20;

    explicit UndoManager(ManagedObjectContext *context);

    bool canUndo() const;
    // Reverts the last step and drops it; false when there was nothing to undo.
    bool undo();
    void removeAllActions();
    int levelsOfUndo() const { return m_levels; }
    void setLevelsOfUndo(int levels);
    // Ends the open step: the next change starts a new one.
    void endUndoGrouping();
    // A change of one of these keys is not undone, and undo never reaches back past it: the
    // step it is in and every older step are dropped (the counting engine's own state is one).
    void setBarrierKeys(const QSet<QString> &keys) { m_barrierKeys = keys; }

private:
    friend class ManagedObjectContext;
    friend class ManagedObject;

    struct Change {
        ManagedObjectID objectID;
        QString key;
        QVariant oldValue;
    };
    using Step = QList<Change>;

    void noteChange(const ManagedObjectID &objectID, const QString &key, const QVariant &oldValue);
    bool isRecording() const;
    void trim();

    ManagedObjectContext *m_context;
    QList<Step> m_steps;
    Step m_open;
    int m_levels = DefaultLevelsOfUndo;
    QSet<QString> m_barrierKeys;
    bool m_openBarred = false;
    bool m_undoing = false;
};
