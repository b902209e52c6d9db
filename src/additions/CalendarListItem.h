#pragma once

#include "model/CountableItemInterface.h"
#include "model/ListItemInterface.h"
#include "model/ListItemOperations.h"
#include "platform/calendar/CalendarItems.h"

#include <QColor>
#include <QHash>
#include <QObject>

#include <memory>
#include <optional>

// The base of the main list's rows for items of the shared calendar store (events, reminders):
// the row texts the kinds compute, the time counted on the item's addition, and the staged
// edits that re-arm the store's deferred commit, so a run of edits is written once.
class CalendarListItem : public QObject,
                         public ListItemInterface,
                         public ListItemOperations,
                         public CountableItemInterface {
    Q_OBJECT

public:
    // ListItemInterface
    QString subText1() const override { return m_subText1; }
    QString subText2() const override;
    QColor subText2Color() const override;
    // The time counted on the item so far, empty while there is none.
    QString subText3() const override;
    // Made the first time it is asked for: a source may hold rows by the hundred thousand.
    QString internalUUID() const override;
    bool isShowingDetails() const override { return m_showingDetails; }
    void setIsShowingDetails(bool showing) override { m_showingDetails = showing; }

    // ListItemOperations
    // The calendar's title and the item's, made when asked for (a sort asks once per row).
    QString searchString() const override { return sortString(); }
    QString sortString() const override { return m_subText1 + listTitle(); }
    bool removalDeletesOutsideData() const override { return true; }

    // The title of the shared store's calendar with this identifier, looked up once per
    // identifier in `known` (a build over many rows of few calendars); empty without one.
    static QString calendarTitle(const QString &calendarIdentifier, QHash<QString, QString> *known);

Q_SIGNALS:
    void titleChanged();
    void rowChanged();

protected:
    explicit CalendarListItem(QObject *parent);

    // The calendar of the shared store with this identifier; none without a store.
    static std::optional<CalendarInfo> storeCalendar(const QString &calendarIdentifier);
    // Re-arms the shared store's deferred commit after an edit was staged.
    static void scheduleStoreCommit();
    // Shows the item in the calendar program.
    static void showStoreItem(const QString &calendarItemIdentifier);

    // The row's date text and its colour, made the first time they are shown after the item
    // changed (most rows of a large calendar are never shown).
    virtual void makeDateTexts(QString *text, QColor *color) const = 0;
    void dateTextsChanged()
    {
        if (m_shown)
            m_shown->dateTextsMade = false;
    }

    // Takes the calendar's title, which another program may have changed, as the row's group
    // header; a change is a change of the row.
    void takeCalendarTitle(const QString &title)
    {
        if (title == m_subText1)
            return;
        m_subText1 = title;
        Q_EMIT rowChanged();
    }

    bool m_showingDetails = false;
    QString m_subText1;

private:
    // What only a row that is shown needs, made when it is first asked for.
    struct Shown {
        QString dateText;
        QColor dateColor;
        bool dateTextsMade = false;
        QString internalUUID;
    };
    Shown &shown() const;
    const Shown &shownWithDateTexts() const;

    mutable std::unique_ptr<Shown> m_shown;
};
