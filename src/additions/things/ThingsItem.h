#pragma once

#include "model/CountableItemInterface.h"
#include "model/ListItemInterface.h"
#include "model/ListItemOperations.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <optional>

#include "model/AdditionThingsMO.h"
class AdditionTypeThings;

// One to-do of the to-do manager as a row of the main list and as what the to-do inspector
// acts on. It wraps the to-do's record; its source refreshes the record and keeps the item,
// and so its internalUUID, while the to-do is offered.
class ThingsItem : public QObject, public ListItemInterface, public ListItemOperations, public CountableItemInterface {
    Q_OBJECT
    // What the to-do inspector reads and edits by name, as it does on every kind of item.
    Q_PROPERTY(QString title READ titleText WRITE setTitle NOTIFY listTitleChanged)
    Q_PROPERTY(QString notes READ notesText WRITE setNotes)

public:
    ThingsItem(AdditionTypeThings *source, const QVariantMap &record, QObject *parent = nullptr);

    QVariantMap associatedThingsDict() const { return m_record; }
    // A different record recomputes the row.
    void setAssociatedThingsDict(const QVariantMap &record);
    AdditionThingsMO *addition() const override { return m_addition; }
    // Recomputes the row from the record.
    void setup();

    // Nothing without a record.
    std::optional<QString> title() const;
    std::optional<QString> notes() const;
    QString titleText() const { return title().value_or(QString()); }
    QString notesText() const { return notes().value_or(QString()); }
    // Without a record nothing changes; else the to-do is renamed (or its notes set) through
    // the source, without waiting.
    void setTitle(const QString &title);
    void setNotes(const QString &notes);
    // Completes the to-do through the source and leaves the source's to-dos; answers true.
    Q_INVOKABLE bool completeToDo();
    Q_INVOKABLE bool showInThings();
    // To-dos are not deleted from here: does nothing, answers false.
    Q_INVOKABLE bool deleteToDo() { return false; }

    QString sortString() const override { return m_sortString; }
    QString searchString() const override { return m_sortString; }
    std::optional<ListItemMenu> menuForItem() const override;
    std::optional<bool> removeItem() override { return deleteToDo(); }
    // 1 complete, 2 delete, 3 show; answers false for every tag.
    std::optional<bool> additionMenuActionForTag(int tag) override;

    // ListItemInterface
    QString listTitle() const override { return title().value_or(QString()); }
    QString subText1() const override { return m_subText1; }
    QString subText2() const override { return m_subText2; }
    QColor subText2Color() const override { return m_subText2Color; }
    QString subText3() const override;
    QString image() const override { return QStringLiteral("additionThings"); }
    QString internalUUID() const override { return m_internalUUID; }
    bool isShowingDetails() const override { return m_showingDetails; }
    void setIsShowingDetails(bool showing) override { m_showingDetails = showing; }

    // CountableItemInterface
    Kind countableKind() const override { return Kind::Things; }
    QString countingTitle() const override { return listTitle(); }
    AdditionMO *additionForCountingInContext(ManagedObjectContext *context) override;
    void setAddition(AdditionMO *addition) override;

Q_SIGNALS:
    // The row's texts changed (a new record, a rename).
    void listTitleChanged();

private:
    AdditionTypeThings *m_source;
    QVariantMap m_record;
    QPointer<AdditionThingsMO> m_addition;
    QString m_internalUUID;
    QString m_sortString;
    QString m_subText1;
    QString m_subText2;
    QColor m_subText2Color;
    bool m_showingDetails = false;
};
