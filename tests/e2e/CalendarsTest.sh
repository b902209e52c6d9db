#!/bin/bash
# Calendars in the real program: a fixture folder of iCalendar files is read, its events and
# reminders are offered in search mode, counting on an event reaches the calendar extension's
# calendar as a placeholder event, outside edits show up, and a quit keeps every stored extension.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor tray"
e2e_begin
e2e_debug_log mainwindow
py=/usr/bin/python3
$py -c 'import icalendar' 2>/dev/null || { e2e_log "skipped: python3-icalendar is missing"; exit 77; }
fixture="$XDG_DATA_HOME/CalendarFixture"
$py "$e2e_here/calendar_fixture.py" "$fixture" "$E2E_SETTINGS"
cp -r "$fixture" "$e2e_scratch/before"

e2e_start
window=$(e2e_main_window)
e2e_check "the main window opens" test -n "$window"
xdotool windowactivate --sync "$window" 2>/dev/null
# The search button of the window's title bar.
mark=$(e2e_log_mark)
e2e_click "$window" 51 33
e2e_wait_log "search mode lists the offered items" 10 "$mark" "list shows [0-9]+ rows in search mode"
e2e_screenshot search
mark=$(e2e_log_mark)
e2e_type "Standup"
e2e_wait_log "search lists both of today's rows of the series and the proposal" 10 "$mark" \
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
e2e_key Escape
e2e_wait_for "the question closes" 5 bash -c "! xdotool search --onlyvisible --name '^Delete\$'"
e2e_check "Cancel keeps the event" cmp -s "$e2e_scratch/before/work/allday.ics" "$fixture/work/allday.ics"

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
