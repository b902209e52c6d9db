#!/usr/bin/python3
# Writes the calendar folders and settings of CalendarsTest: a vdir calendar "Work" with a daily
# series at 09:00-10:00 and 15:00-16:00 from today (wall-clock times of the zone TZ names), a
# weekly series with an override today and an EXDATE, an all-day event, an event with an alarm and
# X- properties sharing its file with another, a to-do list, a calendar "Vorlo" for the calendar
# extension, and the settings that switch the sources on.
#   calendar_fixture.py <calendar root> <settings plist>
import datetime
import os
import plistlib
import sys

root, settings = sys.argv[1], sys.argv[2]
today = datetime.date.today()
d = lambda days: (today + datetime.timedelta(days=days)).strftime("%Y%m%d")


def calendar(folder, title, color=None):
    os.makedirs(os.path.join(root, folder), exist_ok=True)
    with open(os.path.join(root, folder, "displayname"), "w") as f:
        f.write(title)
    if color:
        with open(os.path.join(root, folder, "color"), "w") as f:
            f.write(color)


def item(folder, name, body):
    with open(os.path.join(root, folder, name), "w", newline="") as f:
        f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Fixture//EN\r\n" + body.replace("\n", "\r\n")
                + "END:VCALENDAR\r\n")


calendar("work", "Work", "#3366cc")
calendar("vorlo", "Vorlo", "#cc3366")
calendar("lists", "Errands", "#33aa55")
# The times are wall-clock times of the zone the script runs in, so that today's events fall
# into today wherever that is.
z = "TZID=" + os.environ.get("TZ", "Europe/Berlin")
item("work", "today.ics", f"BEGIN:VEVENT\nUID:today-1\nSUMMARY:Standup\nDTSTART;{z}:{d(0)}T090000\n"
     f"DTEND;{z}:{d(0)}T100000\nRRULE:FREQ=DAILY;BYHOUR=9,15\nEND:VEVENT\n")
item("work", "weekly.ics",
     f"BEGIN:VEVENT\nUID:weekly-1\nSUMMARY:Weekly\nDTSTART;{z}:{d(-28)}T140000\nDTEND;{z}:{d(-28)}T150000\n"
     f"RRULE:FREQ=WEEKLY;COUNT=10\nEXDATE;{z}:{d(-14)}T140000\nEND:VEVENT\n"
     f"BEGIN:VEVENT\nUID:weekly-1\nSUMMARY:Weekly moved\nRECURRENCE-ID;{z}:{d(0)}T140000\n"
     f"DTSTART;{z}:{d(0)}T160000\nDTEND;{z}:{d(0)}T170000\nEND:VEVENT\n")
item("work", "allday.ics", f"BEGIN:VEVENT\nUID:allday-1\nSUMMARY:Holiday\nDTSTART;VALUE=DATE:{d(0)}\n"
     f"DTEND;VALUE=DATE:{d(1)}\nEND:VEVENT\n")
item("work", "alarm.ics",
     f"BEGIN:VEVENT\nUID:alarm-1\nSUMMARY:Lunch\nX-FIXTURE-FLAG:keep me\nDTSTART;{z}:{d(0)}T120000\n"
     f"DTEND;{z}:{d(0)}T130000\nATTENDEE;CN=Ann:mailto:ann@example.org\n"
     "BEGIN:VALARM\nACTION:DISPLAY\nDESCRIPTION:Soon\nTRIGGER:-PT15M\nEND:VALARM\nEND:VEVENT\n"
     f"BEGIN:VEVENT\nUID:other-1\nSUMMARY:Other\nDTSTART;{z}:{d(1)}T120000\nDTEND;{z}:{d(1)}T130000\n"
     "END:VEVENT\n")
item("lists", "todo.ics", f"BEGIN:VTODO\nUID:todo-1\nSUMMARY:Pay rent\nPRIORITY:1\nDUE;{z}:{d(1)}T000000\n"
     "END:VTODO\n")

prefs = {
    "showWelcomeScreen": False,
    "CalendarFolders": [root],
    "AdditionTypeEventSettings": {"Activated": True, "ListAllCalendar": True, "EventsDisplayed": 99,
                                  "Adjustment": 2},
    "AdditionTypeReminderSettings": {"Activated": True, "ListAllReminder": True},
    "Extensions": [
        {"ExtensionClass": "ExtensionCalendar", "ExtensionTitle": "To calendar", "LifeReporting": True,
         "FlagAsBilled": False, "ShowInExportMenu": True, "internalUUID": "CAL-EXT-1",
         "Calendar": ["Vorlo"],
         "Title": [{"Placeholder": "title", "Name": "Title"}],
         "Notes": [{"Placeholder": "note", "Name": "Note"}], "Location": [], "URL": [],
         "RecogniseEventChanges": False},
        {"ExtensionClass": "ExtensionFromALaterVersion", "ExtensionTitle": "Kept", "internalUUID": "LATER-1",
         "Something": [1, 2, 3]},
    ],
}
os.makedirs(os.path.dirname(settings), exist_ok=True)
with open(settings, "wb") as f:
    plistlib.dump(prefs, f)
