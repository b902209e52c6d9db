#pragma once

#include "model/AdditionSourcesInterface.h"

#include <QObject>
#include <QStringList>

class CalendarStore;

// The calendar part of the shell: makes the shared calendar store over the folders of the
// "CalendarFolders" setting (by default the application's own "Calendars" folder, made with one
// calendar on first use), answers the work-times' questions about events and reminders, and
// registers the event and reminder sources with the search list. At quit the pending calendar
// commit is written before the store goes.
class CalendarServices : public QObject, public AdditionSourcesInterface {
    Q_OBJECT

public:
    explicit CalendarServices(QObject *parent = nullptr);
    ~CalendarServices() override;

    // The root folders the store reads: the setting, with "~" expanded, or the default folder.
    static QStringList calendarFolders();
    // Makes the store and installs it and these services; once.
    void install();
    // Writes what is staged; the store stays.
    void flushCommits();
    CalendarStore *store() const { return m_store; }

    EventAdjustment eventAdjustment() const override;
    std::optional<EventTimes> eventTimesForAddition(AdditionEventMO *addition) override;
    void setEventTimesForAddition(AdditionEventMO *addition, const EventTimes &times) override;
    QObject *reminderItemForAddition(AdditionReminderMO *addition) override;

private:
    CalendarStore *m_store = nullptr;
};
