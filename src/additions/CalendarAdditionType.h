#pragma once

#include "additions/AdditionType.h"
#include "platform/calendar/CalendarItems.h"
#include "platform/calendar/CalendarStore.h"

#include <QDeadlineTimer>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

// The base of the sources fed by the calendar store (events and reminders): the store they read,
// the access check, the watch on store changes and the chosen calendars, kept as "show all",
// whole sources and single calendars. The kinds name their settings keys and fetch their items.
class CalendarAdditionType : public AdditionType {
    Q_OBJECT

public:
    enum class Refresh { No, Yes };

    // Per source a title entry without calendar, then its calendars.
    struct CalendarMenuEntry {
        QString title;
        std::optional<CalendarInfo> calendar;
    };

    ~CalendarAdditionType() override;

    void setActivated(bool activated) override;
    bool granted() const { return m_granted; }
    void checkAutentificationStatus();
    void setObserveEventStore(bool observe);
    // Fetches the items again at the next turn of the event loop.
    void storeChanged();

    // The check box of a settings row changed ("listed" is the new state): the show-all row,
    // a whole source or one list; the settings are stored and fetched again.
    void setRowListed(const QVariantMap &row, bool listed);

    QVariantMap convertToDictionary() const override;
    void archiveAdditionTypeWithRefresh(Refresh refresh);
    // How long one slice of making rows may take (SliceMilliseconds unless set).
    void setSliceMilliseconds(qint64 milliseconds) { m_sliceMilliseconds = milliseconds; }

protected:
    // The settings keys of "show all", the whole sources and the single calendars, and the
    // entry identifier of the show-all row.
    struct SettingsKeys {
        QString listAll;
        QString activeSources;
        QString activeCalendars;
        QString allIdent;
    };

    CalendarAdditionType(
        CalendarStore *store, CalendarStore::EntityType entityType, SettingsKeys keys, QObject *parent);

    void initFromDictionary(const QVariantMap &dictionary) override;
    CalendarStore *store() const;

    // Reads the calendars of this kind again and fetches the items of the chosen ones; the model
    // change is posted once their rows are made (see buildInSlices).
    void requestItems();
    // Replaces the items by those of the given calendars (none when the list is empty), through
    // buildInSlices.
    virtual void fetchItemsFromCalendars(const QStringList &calendars) = 0;
    // The main thread spends at most this long at a time making rows; between slices it answers.
    static constexpr qint64 SliceMilliseconds = 20;
    // Runs `step` until it answers true, a slice at a time (it is handed the slice's deadline),
    // then posts the model change; a later call replaces a step that has not finished. A build
    // that fits one slice is done when this returns.
    void buildInSlices(std::function<bool(const QDeadlineTimer &)> step);
    void refreshCalendarRows();

    enum class CellIdents { No, Yes };
    // The settings pane's rows: the show-all row, then per source a header, its row and its
    // calendars; empty without access.
    QList<QVariantMap> settingsRows(const QString &allTitle, CellIdents cellIdents) const;
    std::optional<QList<CalendarMenuEntry>> calendarMenu() const;

    // Dropped items live on a while: the list and the inspectors may still show them.
    void retire(QObject *item);

    bool m_useSharedStore = false;
    bool m_listAll = true;
    std::optional<QStringList> m_activeSources;
    std::optional<QStringList> m_activeCalendars;
    QList<QVariantMap> m_calendarRows;
    QList<QPair<QString, QList<QVariantMap>>> m_calendarSourceDictionary;

private:
    void runBuildSlice();
    void disposeRetired();

    std::function<bool(const QDeadlineTimer &)> m_buildStep;
    qint64 m_sliceMilliseconds = SliceMilliseconds;
    CalendarStore *m_store = nullptr;
    CalendarStore::EntityType m_entityType;
    SettingsKeys m_keys;
    bool m_granted = false;
    bool m_observeEventStore = false;
    QList<QObject *> m_retired;
};
