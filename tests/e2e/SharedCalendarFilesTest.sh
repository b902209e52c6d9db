#!/bin/bash
# Calendar files that other programs share with the real program: a file of two calendars (as
# `cat a.ics b.ics` makes) offers the events of both, and deleting one from its row's menu leaves
# the other calendar's bytes in the file and the deleted event in the trash; a to-do renamed in
# its inspector while another program completes it stays completed, an event renamed while a
# sync tool replaces its description and adds a place keeps what the sync tool wrote, and a
# weekly to-do completed from its row's menu completes this week's and is due again next week.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor"
python=/usr/bin/python3
$python -c 'import icalendar' 2>/dev/null || { echo "skipped: python3-icalendar is missing"; exit 77; }
e2e_begin
e2e_debug_log mainwindow
fixture="$XDG_DATA_HOME/CalendarFixture"
$python "$e2e_here/calendar_fixture.py" "$fixture" "$E2E_SETTINGS"
today=$(date +%Y%m%d)
# at <hh:mm>: that time of today here, in UTC as the files write it.
at() { date -u -d "@$(date -d "$(date +%F) $1" +%s)" +%Y%m%dT%H%M%SZ; }
# Two programs' files, one with LF line ends, and their concatenation.
printf '%s\n' BEGIN:VCALENDAR VERSION:2.0 'PRODID:-//One Program//EN' BEGIN:VEVENT UID:morning-1 \
    'SUMMARY:Morning review' "DTSTART:$(at 08:00)" "DTEND:$(at 08:30)" END:VEVENT END:VCALENDAR \
    >"$e2e_scratch/a.ics"
printf '%s\r\n' BEGIN:VCALENDAR VERSION:2.0 'PRODID:-//Another Program//EN' X-WR-CALNAME:Home BEGIN:VEVENT \
    UID:evening-1 'SUMMARY:Evening review' "DTSTART:$(at 19:00)" "DTEND:$(at 19:30)" END:VEVENT \
    END:VCALENDAR >"$e2e_scratch/b.ics"
cat "$e2e_scratch/a.ics" "$e2e_scratch/b.ics" >"$fixture/work/two.ics"
# A to-do as a to-do program keeps it, and an event a sync tool keeps.
printf '%s\n' BEGIN:VCALENDAR VERSION:2.0 'PRODID:-//To-do Program//EN' BEGIN:VTODO UID:water-1 \
    'SUMMARY:Water plants' STATUS:NEEDS-ACTION END:VTODO END:VCALENDAR >"$fixture/lists/water.ics"
printf '%s\r\n' BEGIN:VCALENDAR VERSION:2.0 'PRODID:-//Sync Tool//EN' BEGIN:VEVENT UID:planning-1 \
    SUMMARY:Planning 'DESCRIPTION:Old agenda' "DTSTART:$(at 17:00)" "DTEND:$(at 18:00)" END:VEVENT \
    END:VCALENDAR >"$fixture/work/planning.ics"
printf '%s\n' BEGIN:VCALENDAR VERSION:2.0 'PRODID:-//To-do Program//EN' BEGIN:VTODO UID:chore-1 \
    'SUMMARY:Weekly chore' STATUS:NEEDS-ACTION "DUE;VALUE=DATE:$today" RRULE:FREQ=WEEKLY END:VTODO END:VCALENDAR \
    >"$fixture/lists/chore.ics"
# What the other programs will write meanwhile: the to-do completed, the event described anew
# and given a place. Made now, so that putting them in place takes a moment.
$python - "$fixture" "$e2e_scratch" <<'PY'
import sys
fixture, scratch = sys.argv[1:]
water = open(fixture + "/lists/water.ics", "rb").read()
open(scratch + "/water.ics", "wb").write(water.replace(
    b"STATUS:NEEDS-ACTION\n", b"STATUS:COMPLETED\nCOMPLETED:20260105T080000Z\nPERCENT-COMPLETE:100\n"))
planning = open(fixture + "/work/planning.ics", "rb").read()
open(scratch + "/planning.ics", "wb").write(planning.replace(
    b"DESCRIPTION:Old agenda\r\n", b"DESCRIPTION:New agenda\r\nLOCATION:Room 4\r\n"))
PY
# ical <file> <uid> <property>: a property of the item of that UID in one file.
ical() {
    $python - "$1" "$2" "$3" <<'PY'
import sys, icalendar
for calendar in icalendar.Calendar.from_ical(open(sys.argv[1], "rb").read(), multiple=True):
    for part in calendar.walk():
        if part.name in ("VEVENT", "VTODO") and str(part.get("UID")) == sys.argv[2]:
            print(str(part.get(sys.argv[3], "")))
PY
}

e2e_start
window=$(e2e_main_window)
e2e_check "the main window opens" test -n "$window"
e2e_wait_launched

inspector() {
    e2e_search --onlyvisible --classname vorlo | while read -r id; do
        [ "$id" = "$window" ] && continue
        read -r x y w h <<<"$(e2e_geometry "$id")"
        [ "$w" -gt 250 ] && [ "$w" -lt 500 ] && [ "$h" -gt 60 ] && echo "$id $x $y $w $h"
    done | tail -n1
}
# open_inspector <y>: the info button of the main window's row there; sets pid px py pw ph.
open_inspector() {
    e2e_hover "$window" 200 "$1"
    e2e_click "$window" 290 "$1"
    e2e_wait_for "the inspector opens" 5 e2e_nonempty inspector
    e2e_settle
    read -r pid px py pw ph <<<"$(inspector)"
}
close_inspector() {
    e2e_input 1 xdotool mousemove 700 700 click 1
    e2e_wait_for "the inspector closes" 5 e2e_empty inspector
}
# search <text> <rows>: the search field's text replaced by <text>, once the list shows that many
# rows (the items found and the proposal).
search_mode=""
search() {
    local mark
    mark=$(e2e_log_mark)
    if [ -z "$search_mode" ]; then
        e2e_click "$window" 52 33
        search_mode=1
    else
        e2e_click "$window" 250 35
    fi
    e2e_key ctrl+a
    e2e_type "$1"
    e2e_wait_log "search lists $2 rows for '$1'" 10 "$mark" "list shows $2 rows in search mode"
    e2e_settle
}

# Both calendars of the file are offered.
search "review" 3
e2e_screenshot two-calendars
# "Delete Event" on the first calendar's event, answered OK.
search "Morning" 2
e2e_click "$window" 200 69 3
e2e_wait_for "the row's menu opens" 5 e2e_popup "$window"
xdotool key Down Down Down Return
question=$(e2e_wait_window '^Delete$' 5)
e2e_check "deleting the event asks first" test -n "$question"
e2e_key Return
e2e_wait_for "the event leaves the file" 10 bash -c "! grep -q 'Morning review' '$fixture/work/two.ics'"
e2e_check "the other calendar stays in the file with its bytes" cmp -s "$e2e_scratch/b.ics" "$fixture/work/two.ics"
e2e_check "the deleted event is kept in the trash" grep -rqs 'SUMMARY:Morning review' "$XDG_DATA_HOME/Vorlo/Trash"
search "Evening" 2

# A title typed in the to-do's inspector while another program completes the to-do.
search "Water" 2
open_inspector 69
e2e_input 1 xdotool mousemove $((px + 60)) $((py + 60)) click 1
e2e_key ctrl+a
e2e_type "Water the plant"
mv -f "$e2e_scratch/water.ics" "$fixture/lists/water.ics"
e2e_type "s"
close_inspector
e2e_wait_equal "the new title reaches the to-do's file" "Water the plants" 10 ical "$fixture/lists/water.ics" water-1 SUMMARY
e2e_equal "the to-do stays completed" COMPLETED "$(ical "$fixture/lists/water.ics" water-1 STATUS)"
e2e_check "with its completion time" grep -q '^COMPLETED:20260105T080000Z' "$fixture/lists/water.ics"

# A title typed in the event's inspector while a sync tool describes it anew and gives it a place.
search "Planning" 2
open_inspector 69
e2e_input 1 xdotool mousemove $((px + 60)) $((py + 60)) click 1
e2e_key ctrl+a
e2e_type "Planning mee"
mv -f "$e2e_scratch/planning.ics" "$fixture/work/planning.ics"
e2e_type "ting"
close_inspector
e2e_wait_equal "the new title reaches the event's file" "Planning meeting" 10 ical "$fixture/work/planning.ics" planning-1 SUMMARY
e2e_equal "the sync tool's description stays" "New agenda" "$(ical "$fixture/work/planning.ics" planning-1 DESCRIPTION)"
e2e_equal "the sync tool's place stays" "Room 4" "$(ical "$fixture/work/planning.ics" planning-1 LOCATION)"
e2e_screenshot after-edits

# "Complete Reminder" on a weekly to-do: this week's is done, and next week's is a to-do of its own.
search "Weekly chore" 2
e2e_click "$window" 200 69 3
e2e_wait_for "the row's menu opens" 5 e2e_popup "$window"
xdotool key Down Down Down Return
e2e_wait_equal "this week's to-do is completed" COMPLETED 10 ical "$fixture/lists/chore.ics" chore-1 STATUS
e2e_equal "and no longer repeats" "" "$(ical "$fixture/lists/chore.ics" chore-1 RRULE)"
next_due() {
    $python - "$fixture/lists" "$(date -d '+7 days' +%Y%m%d)" <<'PY'
import glob, sys, icalendar
for path in glob.glob(sys.argv[1] + "/*.ics"):
    for todo in icalendar.Calendar.from_ical(open(path, "rb").read()).walk("VTODO"):
        if str(todo.get("SUMMARY")) == "Weekly chore" and str(todo.get("UID")) != "chore-1":
            print(todo.decoded("DUE").strftime("%Y%m%d") == sys.argv[2], str(todo.get("STATUS")), "RRULE" in todo)
PY
}
e2e_wait_equal "next week's is open, due in seven days and repeating" "True NEEDS-ACTION True" 10 next_due
search "Weekly chore" 2

e2e_quit
e2e_end
