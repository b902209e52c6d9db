#!/bin/bash
# An event whose file defines its own zone under a name that is no system zone ("Eastern", as
# older exporters write) is read in that zone: counting on it and stopping, with "Adjustment"
# set, gives the work-time the event's 10:00 to 11:00 Eastern time, 15:00 to 16:00 UTC in winter
# and 14:00 to 15:00 UTC in summer.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor"
e2e_begin
e2e_debug_log mainwindow
py=/usr/bin/python3
fixture="$XDG_DATA_HOME/CalendarFixture"
$py - "$fixture" "$E2E_SETTINGS" "$e2e_scratch/expected" <<'PY'
import datetime, os, plistlib, sys, zoneinfo
root, settings, expected = sys.argv[1:]
today = datetime.date.today()
# The file's zone has the US rules since 2007, those of America/New_York. The event is on the
# Eastern day whose 10:00 falls into today here, which is the next or the day before in zones far
# from New York.
eastern = zoneinfo.ZoneInfo("America/New_York")
start = next(s for s in (datetime.datetime.combine(today + datetime.timedelta(days=n), datetime.time(10), eastern)
                         for n in (0, -1, 1)) if s.astimezone().date() == today)
day = start.strftime("%Y%m%d")
open(expected, "w").write(start.astimezone(datetime.timezone.utc).strftime("%H:%M"))
os.makedirs(os.path.join(root, "work"))
open(os.path.join(root, "work", "displayname"), "w").write("Work")
zone = ("BEGIN:VTIMEZONE\nTZID:Eastern\n"
        "BEGIN:STANDARD\nDTSTART:19671029T020000\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\n"
        "TZOFFSETFROM:-0400\nTZOFFSETTO:-0500\nEND:STANDARD\n"
        "BEGIN:DAYLIGHT\nDTSTART:19870405T020000\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\n"
        "TZOFFSETFROM:-0500\nTZOFFSETTO:-0400\nEND:DAYLIGHT\nEND:VTIMEZONE\n")
event = (f"BEGIN:VEVENT\nUID:eastern-1\nDTSTAMP:20251201T080000Z\nSUMMARY:Eastern call\n"
         f"DTSTART;TZID=Eastern:{day}T100000\nDTEND;TZID=Eastern:{day}T110000\nEND:VEVENT\n")
with open(os.path.join(root, "work", "eastern.ics"), "w", newline="") as f:
    f.write(("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Notes Export//EN\n" + zone + event
             + "END:VCALENDAR\n").replace("\n", "\r\n"))
os.makedirs(os.path.dirname(settings), exist_ok=True)
with open(settings, "wb") as f:
    plistlib.dump({"showWelcomeScreen": False, "CalendarFolders": [root],
                   "AdditionTypeEventSettings": {"Activated": True, "ListAllCalendar": True,
                                                 "EventsDisplayed": 99, "Adjustment": 2}}, f)
PY
cp "$fixture/work/eastern.ics" "$e2e_scratch/eastern.ics"

e2e_start
window=$(e2e_main_window)
e2e_check "the main window opens" test -n "$window"
e2e_focus "$window"
mark=$(e2e_log_mark)
e2e_click "$window" 51 33 # the search button of the title bar
e2e_wait_log "search mode lists the offered items" 30 "$mark" "list shows [0-9]+ rows in search mode"
mark=$(e2e_log_mark)
e2e_type "Eastern call"
e2e_wait_log "search lists the event and the proposal" 30 "$mark" "list shows 2 rows in search mode"
e2e_screenshot search
e2e_key Return
e2e_wait_equal "counting starts on the event" eastern-1 10 \
    e2e_sql "SELECT identGlobal FROM Addition WHERE identGlobal = 'eastern-1'"
e2e_click "$window" 100 69
e2e_key Return
e2e_wait_equal "the stopped work-time takes the event's hour" 3600 10 \
    e2e_sql "SELECT CAST(cDuration AS INTEGER) FROM TimeRecord WHERE cState = 1"
e2e_equal "it starts at 10:00 Eastern, $(cat "$e2e_scratch/expected") UTC" "$(cat "$e2e_scratch/expected")" \
    "$(e2e_sql "SELECT strftime('%H:%M', cStartDate, 'unixepoch') FROM TimeRecord WHERE cState = 1")"
e2e_check "the event's file is as it was" cmp -s "$e2e_scratch/eastern.ics" "$fixture/work/eastern.ics"
e2e_end
