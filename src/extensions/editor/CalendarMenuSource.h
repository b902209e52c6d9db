#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <memory>

// What the token menus of the fixed calendar and source tokens list: the calendars and sources
// of the calendar store. Without one installed, the program's calendar store is read.
class CalendarMenuSource {
public:
    struct Calendar {
        QString identifier;
        QString title;
        QString sourceIdentifier;
        QString sourceTitle;
        QColor color;
        bool allowsContentModifications = true;
    };
    struct Source {
        QString identifier;
        QString title;
        bool isBirthdays = false;
    };
    // One item of the calendar or source menu.
    struct MenuItem {
        QString title;
        QString identifier; // empty for a heading
        QColor color;
        bool heading = false;
        int indentation = 0;
        bool checked = false;
    };

    virtual ~CalendarMenuSource() = default;
    virtual QList<Calendar> eventCalendars() const = 0;
    // In the store's order.
    virtual QList<Source> sources() const = 0;

    static CalendarMenuSource *shared();
    static void setShared(std::unique_ptr<CalendarMenuSource> source);

    // Writable calendars by their source's title, each source under a disabled heading; the
    // calendar of `checkedIdentifier` checked.
    static QList<MenuItem> calendarMenu(const QList<Calendar> &calendars, const QString &checkedIdentifier);
    // Every source but birthday sources, in order.
    static QList<MenuItem> sourceMenu(const QList<Source> &sources, const QString &checkedIdentifier);
};
