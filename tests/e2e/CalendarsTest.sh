#!/bin/bash
# Calendars in the real program: a fixture folder of iCalendar files is read, its events and
# reminders are offered in search mode, counting on an event reaches the calendar extension's
# calendar as a placeholder event, outside edits show up, and a quit keeps every stored extension.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor tray"
# The fixture's events and the times checked below are Berlin wall-clock times.
export TZ=Europe/Berlin
e2e_begin
e2e_debug_log mainwindow preferences
py=/usr/bin/python3
$py -c 'import icalendar' 2>/dev/null || { e2e_log "skipped: python3-icalendar is missing"; exit 77; }
fixture="$XDG_DATA_HOME/CalendarFixture"
$py "$e2e_here/calendar_fixture.py" "$fixture" "$E2E_SETTINGS"
# A series as another program writes it: line feeds only, an escaped comma in an X- property, a
# SEQUENCE that is no number, two CATEGORIES, a description ending in a blank, VALUE=DATE-TIME
# parameters, a folded line and a quoted parameter.
start=$(date -d '-3 days' +%Y%m%d)
printf '%s\n' BEGIN:VCALENDAR VERSION:2.0 'PRODID:-//Other Program//EN' BEGIN:VEVENT UID:retro-1 \
    DTSTAMP:20251201T080000Z LAST-MODIFIED:20251201T080000Z SEQUENCE:abc 'SUMMARY;LANGUAGE=en:Retro' \
    'DESCRIPTION:Bring the notes ' CATEGORIES:Work,Planning 'X-OTHER-NOTE:one\, two' \
    'X-LONG:This line is longer than seventy-five octets\, and so another program ' ' folded it' \
    "DTSTART;TZID=Europe/Berlin;VALUE=DATE-TIME:${start}T090000" \
    "DTEND;VALUE=DATE-TIME;TZID=Europe/Berlin:${start}T093000" 'RRULE:FREQ=DAILY;COUNT=10' \
    'ATTENDEE;CN="Ann, B.";ROLE=REQ-PARTICIPANT:mailto:ann@example.org' END:VEVENT END:VCALENDAR \
    >"$fixture/work/retro.ics"
cp -r "$fixture" "$e2e_scratch/before"

e2e_start
window=$(e2e_main_window)
e2e_check "the main window opens" test -n "$window"
read -r wx wy ww wh < <(e2e_geometry "$window")

# Preferences -> Additions: clicking the word "Events" shows the events pane, with its choices
# inside the window and a row for each calendar, and leaves the source switched on.
prefs=$(e2e_open_preferences "$window")
e2e_check "the preferences open" test -n "$prefs"
mark=$(e2e_log_mark)
e2e_click "$prefs" 174 30
e2e_wait_log "the Additions page opens" 5 "$mark" "additions pane shows"
mark=$(e2e_log_mark)
e2e_click "$prefs" 95 143
e2e_wait_log "the events pane shows" 5 "$mark" "additions pane shows \"AdditionEventsViewController\""
e2e_wait_log "it lists the source and its two calendars of events" 5 "$mark" \
    "settings pane \"AdditionEventsViewController\" shows 5 rows"
e2e_equal "choosing the source by its title keeps it switched on" True \
    "$($py -c 'import plistlib,sys; print(plistlib.load(open(sys.argv[1],"rb"))["AdditionTypeEventSettings"]["Activated"])' "$E2E_SETTINGS")"
e2e_screenshot events-pane
e2e_close_window "$prefs"
e2e_wait_gone 'General' 5

e2e_focus "$window"
# The search button of the window's title bar.
mark=$(e2e_log_mark)
e2e_click "$window" 51 33
e2e_wait_log "search mode lists the offered items" 30 "$mark" "list shows [0-9]+ rows in search mode"
e2e_screenshot search
mark=$(e2e_log_mark)
e2e_type "Standup"
e2e_wait_log "search lists both of today's rows of the series and the proposal" 30 "$mark" \
    "list shows 3 rows in search mode"
e2e_screenshot search-standup
e2e_key Return
e2e_wait_equal "counting starts on the event, linked by its UID" today-1 10 \
    e2e_sql "SELECT identGlobal FROM Addition WHERE identGlobal = 'today-1'"

# The live calendar extension writes the placeholder of the running work-time into "Vorlo".
placeholder() {
    $py - "$fixture/vorlo" <<'PY'
import glob, sys, icalendar
for path in glob.glob(sys.argv[1] + "/*.ics"):
    for event in icalendar.Calendar.from_ical(open(path, "rb").read()).walk("VEVENT"):
        length = event.decoded("DTEND") - event.decoded("DTSTART")
        print(str(event.get("SUMMARY")), int(length.total_seconds()))
PY
}
e2e_wait_equal "the extension writes one placeholder event of 30 minutes" "Standup - Working... 1800" 15 placeholder
e2e_screenshot counting

# Another program renames the series counted on, then another event: once the list shows the
# second, the event rows of the series have been built again as well, its 15:00 row last.
sed -i 's/SUMMARY:Standup/SUMMARY:Standup review/' "$fixture/work/today.ics" "$e2e_scratch/before/work/today.ics"
sed -i 's/SUMMARY:Lunch/SUMMARY:Dinner/' "$fixture/work/alarm.ics"
e2e_click "$window" 51 33
mark=$(e2e_log_mark)
e2e_type "Dinner"
e2e_wait_log "search lists the running work-time, the renamed event and the proposal" 10 "$mark" \
    "list shows 3 rows in search mode"
e2e_screenshot outside-edit
mark=$(e2e_log_mark)
e2e_key Escape
e2e_wait_log "Escape empties the search" 10 "$mark" "list shows [0-9]+ rows in search mode"

# Stopping: with "Adjustment" 2 the work-time takes the 09:00-10:00 it was started on, and the stop
# report turns the placeholder (same UID) into the final event.
uid_before=$($py -c 'import glob,sys,icalendar; print([str(e["UID"]) for p in glob.glob(sys.argv[1]+"/*.ics") for e in icalendar.Calendar.from_ical(open(p,"rb").read()).walk("VEVENT")][0])' "$fixture/vorlo")
e2e_click "$window" 100 69
e2e_key Return
e2e_wait_equal "the stopped work-time spans the event's hour" 3600 10 \
    e2e_sql "SELECT CAST(cDuration AS INTEGER) FROM TimeRecord WHERE cState = 1"
e2e_equal "it starts at the event's 09:00" "09:00" \
    "$(e2e_sql "SELECT strftime('%H:%M', cStartDate, 'unixepoch', 'localtime') FROM TimeRecord WHERE cState = 1")"
final() {
    $py - "$fixture/vorlo" <<'PY'
import glob, sys, icalendar
for path in glob.glob(sys.argv[1] + "/*.ics"):
    for event in icalendar.Calendar.from_ical(open(path, "rb").read()).walk("VEVENT"):
        length = event.decoded("DTEND") - event.decoded("DTSTART")
        print(str(event["UID"]), str(event.get("SUMMARY")), int(length.total_seconds()))
PY
}
e2e_wait_equal "the stop report makes the final event under the same UID" "$uid_before Standup 3600" 15 final
e2e_screenshot stopped

# "Delete Event" from an event row's menu asks first, as the Delete key does; Cancel keeps it.
# The list is still in search mode: into its field.
e2e_click "$window" 250 33
mark=$(e2e_log_mark)
e2e_type "Holiday"
e2e_wait_log "search lists the all-day event and the proposal" 10 "$mark" "list shows 2 rows in search mode"
e2e_click "$window" 200 69 3
e2e_wait_for "the row's menu opens" 5 e2e_popup "$window"
xdotool key Down Down Down Return
question=$(e2e_wait_window '^Delete$' 5)
e2e_check "deleting the event from the row's menu asks first" test -n "$question"
e2e_screenshot delete-question
e2e_answer_alert Escape
e2e_wait_for "the question closes" 5 eval "! e2e_search --onlyvisible --name '^Delete\$'"
e2e_check "Cancel keeps the event" cmp -s "$e2e_scratch/before/work/allday.ics" "$fixture/work/allday.ics"

# OK on today's occurrence of the other program's series: the file gains that one EXDATE and
# new time stamps, and every other byte stays as it was written.
e2e_click "$window" 250 33
xdotool key ctrl+a
mark=$(e2e_log_mark)
e2e_type "Retro"
e2e_wait_log "search lists today's occurrence of the series and the proposal" 10 "$mark" \
    "list shows 2 rows in search mode"
e2e_click "$window" 200 69 3
e2e_wait_for "the row's menu opens" 5 e2e_popup "$window"
xdotool key Down Down Down Return
question=$(e2e_wait_window '^Delete$' 5)
e2e_check "deleting the occurrence asks first" test -n "$question"
e2e_answer_alert Return
e2e_wait_for "the occurrence is deleted" 10 bash -c "! cmp -s '$e2e_scratch/before/work/retro.ics' '$fixture/work/retro.ics'"
only_the_edit() {
    $py - "$e2e_scratch/before/work/retro.ics" "$fixture/work/retro.ics" "$(date +%Y%m%d)" <<'PY'
import re, sys
before, after, today = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read(), sys.argv[3]
exdate = b"EXDATE;TZID=Europe/Berlin:" + today.encode() + b"T090000\n"
assert after.count(exdate) == 1, after
stamp = lambda text: re.sub(rb"^(DTSTAMP|LAST-MODIFIED):\d{8}T\d{6}Z\n", rb"\1:-\n", text, flags=re.M)
assert stamp(after.replace(exdate, b"")) == stamp(before), after
PY
}
e2e_check "the file changed only by the deleted occurrence" only_the_edit

e2e_quit
unchanged() {
    for name in work/today.ics work/weekly.ics work/allday.ics lists/todo.ics; do
        cmp -s "$e2e_scratch/before/$name" "$fixture/$name" || return 1
    done
}
e2e_check "nothing of the fixture was rewritten by reading it" unchanged
kept() {
    $py - "$fixture/work/alarm.ics" <<'PY'
import sys, icalendar
cal = icalendar.Calendar.from_ical(open(sys.argv[1], "rb").read())
events = {str(e["UID"]): e for e in cal.walk("VEVENT")}
lunch = events["alarm-1"]
assert str(lunch["SUMMARY"]) == "Dinner"
assert str(lunch["X-FIXTURE-FLAG"]) == "keep me"
assert len(lunch.walk("VALARM")) == 1
assert str(events["other-1"]["SUMMARY"]) == "Other"
PY
}
e2e_check "the outside edit, the alarm, the X- property and the other event are intact" kept
extensions() {
    $py -c 'import plistlib,sys; print(" ".join(e["ExtensionClass"] for e in plistlib.load(open(sys.argv[1],"rb"))["Extensions"]))' "$E2E_SETTINGS"
}
e2e_equal "a quit keeps the calendar extension and one of an unknown kind" \
    "ExtensionCalendar ExtensionFromALaterVersion" "$(extensions)"
e2e_end
