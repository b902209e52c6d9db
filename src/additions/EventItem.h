#pragma once

#include "model/CountableItemInterface.h"
#include "model/EventDetailInterface.h"
#include "model/ListItemInterface.h"
#include "model/ListItemOperations.h"

#include <QColor>
#include <QObject>
#include <QPointer>

#include <optional>

class AdditionEventMO;

// One event occurrence of the shared calendar store as a row of the main list: counted on,
// edited through the inspectors, deleted (after asking, since it removes outside data) or shown.
// Edits are staged without commit and re-arm the store's deferred commit, so a run of edits is
// written once.
class EventItem : public QObject,
                  public ListItemInterface,
                  public ListItemOperations,
                  public CountableItemInterface,
                  public EventDetailInterface {
    Q_OBJECT

public:
    explicit EventItem(QObject *parent = nullptr);

    std::optional<CalendarEvent> associatedEvent() const override { return m_event; }
    // Keeps the event and recomputes the row when it differs from the current one.
    void setAssociatedEvent(const CalendarEvent &event);

    // ListItemInterface
    QString listTitle() const override { return title(); }
    QString subText1() const override { return m_subText1; }
    QString subText2() const override { return m_subText2; }
    QColor subText2Color() const override { return m_subText2Color; }
    QString subText3() const override;
    QString image() const override { return QStringLiteral("additionEvent"); }
    QString internalUUID() const override { return m_internalUUID; }
    bool isShowingDetails() const override { return m_showingDetails; }
    void setIsShowingDetails(bool showing) override { m_showingDetails = showing; }

    // ListItemOperations
    QString searchString() const override { return m_sortString; }
    QString sortString() const override { return m_sortString; }
    AdditionMO *addition() const override;
    std::optional<ListItemMenu> menuForItem() const override;
    std::optional<bool> removeItem() override { return deleteEvent(); }
    std::optional<bool> additionMenuActionForTag(int tag) override;
    bool removalDeletesOutsideData() const override { return true; }

    // CountableItemInterface
    Kind countableKind() const override { return Kind::Event; }
    QString countingTitle() const override { return title(); }
    AdditionMO *additionForCountingInContext(ManagedObjectContext *context) override;
    void setAddition(AdditionMO *addition) override;

    // EventDetailInterface
    QString title() const override { return m_event ? m_event->title : QString(); }
    void setTitle(const QString &title) override;
    QString notes() const override { return m_event ? m_event->notes : QString(); }
    void setNotes(const QString &notes) override;
    std::optional<CalendarInfo> calendar() const override;
    void setCalendar(const QString &calendarIdentifier) override;
    bool saveEvent() override;
    bool deleteEvent() override;
    bool showInCalendar() override;

Q_SIGNALS:
    void titleChanged();
    void rowChanged();

private:
    void setup();
    void edited();

    std::optional<CalendarEvent> m_event;
    QPointer<AdditionEventMO> m_addition;
    QString m_internalUUID;
    bool m_showingDetails = false;
    QString m_sortString;
    QString m_subText1;
    QString m_subText2;
    QColor m_subText2Color;
};
