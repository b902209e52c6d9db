#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A calendar root with one vdir calendar "Work" holding the cases the store must read right:
// an event today 09:00-10:00, a weekly series with an override and an EXDATE, an all-day event,
// an event with an alarm, an attendee and X- properties sharing its file with another event,
// and a to-do due at midnight in a named zone. "Today" is Monday 2026-01-05, in Europe/Berlin.
// No event touches Thursday 2026-01-08 in any zone (UTC-12 to UTC+14): the tests that write
// events find that day empty.
class CalendarFixture {
public:
    CalendarFixture()
    {
        m_root = m_dir.filePath(QStringLiteral("Calendars"));
        QDir().mkpath(workFolder());
        writeFile(workFolder() + QStringLiteral("/displayname"), "Work\n");
        writeFile(workFolder() + QStringLiteral("/color"), "#3366cc\n");
        writeItem(QStringLiteral("today.ics"),
            event("today-1", "Standup",
                "DTSTART;TZID=Europe/Berlin:20260105T090000\r\n"
                "DTEND;TZID=Europe/Berlin:20260105T100000\r\n"));
        writeItem(QStringLiteral("weekly.ics"),
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Fixture//EN\r\n"
            "BEGIN:VEVENT\r\nUID:weekly-1\r\nSUMMARY:Weekly\r\n"
            "DTSTART;TZID=Europe/Berlin:20251201T140000\r\nDTEND;TZID=Europe/Berlin:20251201T150000\r\n"
            "RRULE:FREQ=WEEKLY;COUNT=10\r\nEXDATE;TZID=Europe/Berlin:20251215T140000\r\n"
            "END:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:weekly-1\r\nSUMMARY:Weekly moved\r\n"
            "RECURRENCE-ID;TZID=Europe/Berlin:20260105T140000\r\n"
            "DTSTART;TZID=Europe/Berlin:20260105T160000\r\nDTEND;TZID=Europe/Berlin:20260105T170000\r\n"
            "END:VEVENT\r\nEND:VCALENDAR\r\n");
        writeItem(QStringLiteral("allday.ics"),
            event("allday-1", "Holiday", "DTSTART;VALUE=DATE:20260105\r\nDTEND;VALUE=DATE:20260106\r\n"));
        writeItem(QStringLiteral("alarm.ics"),
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Fixture//EN\r\n"
            "BEGIN:VEVENT\r\nUID:alarm-1\r\nSUMMARY:Lunch\r\nX-FIXTURE-FLAG:keep me\r\n"
            "DTSTART:20260106T110000Z\r\nDTEND:20260106T120000Z\r\n"
            "ATTENDEE;CN=Ann:mailto:ann@example.org\r\n"
            "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Soon\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n"
            "END:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:other-1\r\nSUMMARY:Other\r\n"
            "DTSTART:20260107T080000Z\r\nDTEND:20260107T090000Z\r\nEND:VEVENT\r\n"
            "END:VCALENDAR\r\n");
        QDir().mkpath(listsFolder());
        writeFile(listsFolder() + QStringLiteral("/displayname"), "Errands");
        writeItem(QStringLiteral("todo.ics"),
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Fixture//EN\r\n"
            "BEGIN:VTODO\r\nUID:todo-1\r\nSUMMARY:Pay rent\r\nPRIORITY:1\r\n"
            "DUE;TZID=Europe/Berlin:20260106T000000\r\nEND:VTODO\r\n"
            "BEGIN:VTODO\r\nUID:todo-2\r\nSUMMARY:Done already\r\nSTATUS:COMPLETED\r\n"
            "COMPLETED:20260101T100000Z\r\nEND:VTODO\r\n"
            "END:VCALENDAR\r\n",
            listsFolder());
    }

    QString root() const { return m_root; }
    QString trash() const { return m_dir.filePath(QStringLiteral("Trash")); }
    QString workFolder() const { return m_root + QStringLiteral("/work"); }
    QString listsFolder() const { return m_root + QStringLiteral("/lists"); }
    QString itemPath(const QString &name) const { return workFolder() + u'/' + name; }

    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }
    void writeItem(const QString &name, const QByteArray &bytes, const QString &folder = {}) const
    {
        writeFile((folder.isEmpty() ? workFolder() : folder) + u'/' + name, bytes);
    }
    static QByteArray event(const char *uid, const char *title, const char *times)
    {
        return QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Fixture//EN\r\nBEGIN:VEVENT\r\nUID:") + uid
            + "\r\nSUMMARY:" + title + "\r\n" + times + "END:VEVENT\r\nEND:VCALENDAR\r\n";
    }

private:
    QTemporaryDir m_dir;
    QString m_root;
};
