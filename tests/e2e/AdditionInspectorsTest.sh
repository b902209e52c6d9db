#!/bin/bash
# The inspectors of calendar items and to-dos in the real program, with a folder of iCalendar
# files and a real Taskwarrior in the private HOME: the reminder, event and to-do inspectors of
# search rows edit their items (title, priority) and act on them (complete); a work-time counted
# on each shows its item's section, whose details (title, notes, list or calendar, priority)
# appear below the column when it is clicked, and whose complete action completes the item.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor"
python=/usr/bin/python3
$python -c 'import icalendar' 2>/dev/null || { echo "skipped: python3-icalendar is missing"; exit 77; }
command -v task >/dev/null 2>&1 || { echo "skipped: task is missing"; exit 77; }
e2e_begin
e2e_debug_log mainwindow
fixture="$XDG_DATA_HOME/CalendarFixture"
$python "$e2e_here/calendar_fixture.py" "$fixture" "$E2E_SETTINGS"
# The to-do source on, all lists; no extensions.
$python - "$E2E_SETTINGS" <<'PY'
import plistlib, sys
settings = plistlib.load(open(sys.argv[1], "rb"))
settings["AdditionTypeThingsSettings"] = {"Activated": True, "ListAllToDo": True}
settings["Extensions"] = []
plistlib.dump(settings, open(sys.argv[1], "wb"))
PY
tw() { task rc.confirmation=off rc.verbose=nothing rc.json.array=on "$@" </dev/null 2>/dev/null; }
tw add project:Website "Write the landing page" >/dev/null
tasks() { tw "status:$1" export | $python -c 'import json,sys; print(" | ".join(t["description"] for t in json.load(sys.stdin)))'; }
# ical <calendar folder> <uid> <property>: a property of the item of that UID (the store may
# write an item to a file of another name).
ical() {
    $python - "$fixture/$1" "$2" "$3" <<'PY'
import glob, sys, icalendar
for path in glob.glob(sys.argv[1] + "/*.ics"):
    for part in icalendar.Calendar.from_ical(open(path, "rb").read()).walk():
        if part.name in ("VEVENT", "VTODO") and str(part.get("UID")) == sys.argv[2] and "RECURRENCE-ID" not in part:
            print(str(part.get(sys.argv[3], "")))
            sys.exit(0)
PY
}

e2e_start
window=$(e2e_main_window)
e2e_check "the main window opens" test -n "$window"
e2e_wait_launched

# inspector: the id and place of the shown inspector (a window of the program beside the list).
inspector() {
    e2e_search --onlyvisible --classname vorlo | while read -r id; do
        [ "$id" = "$window" ] && continue
        read -r x y w h <<<"$(e2e_geometry "$id")"
        [ "$w" -gt 250 ] && [ "$w" -lt 500 ] && [ "$h" -gt 60 ] && echo "$id $x $y $w $h"
    done | tail -n1
}
# open_inspector <x> <y>: the info button of the main window's row there, once it shows under
# the resting pointer; sets pid px py pw ph once the inspector stands where the program put it.
open_inspector() {
    e2e_hover "$window" "$1" "$2"
    e2e_click "$window" 290 "$2"
    e2e_wait_for "the inspector opens" 5 e2e_nonempty inspector
    read -r pid _ <<<"$(inspector)"
    e2e_wait_placed "$pid" inspector
    read -r px py pw ph <<<"$e2e_placed"
}
close_inspector() {
    e2e_input 1 xdotool mousemove 700 700 click 1
    e2e_wait_for "the inspector closes" 5 e2e_empty inspector
}
# search <text>: the search field's text replaced by <text>, once the list shows its rows.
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
    e2e_wait_log "search lists the rows for '$1'" 10 "$mark" "list shows [0-9]+ rows in search mode"
    e2e_settle
}

# The reminder's inspector: its action section, title, note, priority and list.
search "Pay"
open_inspector 200 69
e2e_screenshot reminder-inspector
e2e_check "the reminder inspector shows the item's list" test "$ph" -gt 150
# The title, typed; an outside click ends the inspection and the file has the new summary.
e2e_input 1 xdotool mousemove $((px + 60)) $((py + 60)) click 1
e2e_key ctrl+a
e2e_type "Pay the rent"
close_inspector
e2e_wait_equal "the title is written to the reminder's file" "Pay the rent" 10 ical lists todo-1 SUMMARY
# The priority pop-up: Low is tagged 9 on the calendar store's scale.
search "Pay the"
open_inspector 200 69
e2e_input 1 xdotool mousemove $((px + pw - 50)) $((py + 130)) click 1
menu=$(e2e_wait_popup "$pid" 5)
e2e_check "the priority pop-up opens" test -n "$menu"
e2e_key End Return
e2e_wait_equal "the priority is written to the reminder's file" 9 10 ical lists todo-1 PRIORITY
close_inspector

# The event's inspector: its title and calendar; a title change keeps what the file held besides.
search "Lunch"
open_inspector 200 69
e2e_screenshot event-inspector
# header: the pixels of the inspector's header row ("Event" and the title), as a checksum.
header() { import -window root -crop "$((pw - 100))x22+$((px + 10))+$((py + 8))" -depth 8 rgb:- 2>/dev/null | md5sum; }
before=$(header)
e2e_input 1 xdotool mousemove $((px + 60)) $((py + 60)) click 1
e2e_key ctrl+a
e2e_type "Team lunch"
e2e_screenshot event-renamed
e2e_check "the header follows the typed title" test "$(header)" != "$before"
close_inspector
e2e_wait_equal "the title is written to the event's file" "Team lunch" 10 ical work alarm-1 SUMMARY
e2e_equal "the event keeps its other properties" "keep me" "$(ical work alarm-1 X-FIXTURE-FLAG)"

# The to-do's inspector: its complete action completes the task and closes the inspector.
search "landing"
open_inspector 200 69
e2e_screenshot todo-inspector
e2e_input 1 xdotool mousemove $((px + pw - 92)) $((py + 27)) click 1 # the complete segment
e2e_wait_equal "completing in the to-do inspector completes the task" "Write the landing page" 10 tasks completed
e2e_wait_for "and closes the inspector" 5 e2e_empty inspector
tw add project:Website "Write the pricing page" >/dev/null

# Work-times counted on the reminder, the event and the new to-do, stored before a relaunch.
e2e_quit
pricing=$(tw "description:Write the pricing page" export | $python -c 'import json,sys; print(json.load(sys.stdin)[0]["uuid"])')
now=$(date +%s)
sqlite3 "$E2E_STORE" "
    INSERT INTO TimeRecord (pk, buid, cStartDate, cDuration, cState, title, revenueBase, currency, timeline, mainAdditionType)
    VALUES (9001, 'E2E00000-0000-4000-8000-000000000001', $now - 5400, 1200, 1, 'Paying', 80, 'EUR', 1, 1),
           (9002, 'E2E00000-0000-4000-8000-000000000002', $now - 3600, 1200, 1, 'Lunch talk', 80, 'EUR', 1, 2),
           (9003, 'E2E00000-0000-4000-8000-000000000003', $now - 1800, 1200, 1, 'Pricing', 80, 'EUR', 1, 6);
    INSERT INTO Addition (pk, entity, buid, title, identGlobal)
    VALUES (9101, 'AdditionReminder', 'E2E00000-0000-4000-8000-000000000101', 'Pay the rent', 'todo-1'),
           (9102, 'AdditionEvent', 'E2E00000-0000-4000-8000-000000000102', 'Team lunch', 'alarm-1'),
           (9103, 'AdditionThings', 'E2E00000-0000-4000-8000-000000000103', 'Write the pricing page', '$pricing');
    INSERT INTO Addition_timeRecords (Addition, TimeRecord) VALUES (9101, 9001), (9102, 9002), (9103, 9003);
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', 10000), ('Addition', 10000);"
e2e_start
window=$(e2e_main_window)
e2e_wait_launched
e2e_settle
e2e_screenshot worktimes

# open_section_details <row y> <what>: the work-time's inspector, and its last section (the
# addition's) clicked, which shows the addition's details below the column.
open_section_details() {
    open_inspector 200 "$1"
    e2e_screenshot "worktime-$2"
    local before=$ph
    section_y=$((ph - 22))
    e2e_input 1 xdotool mousemove $((px + 40)) $((py + section_y)) click 1
    e2e_wait_placed "$pid" inspector
    read -r px py pw ph <<<"$e2e_placed"
    e2e_screenshot "worktime-$2-details"
    e2e_check "the $2 section shows its details below the column" test "$ph" -gt $((before + 60))
}
# The newest first: the to-do's, the event's, the reminder's.
open_section_details 69 todo
# The details hold the to-do's own title, read from the to-do manager: a word typed after it
# renames the task there.
e2e_input 1 xdotool mousemove $((px + 60)) $((py + section_y + 32)) click 1
e2e_key End
e2e_type " now"
e2e_screenshot worktime-todo-renamed
close_inspector
e2e_wait_equal "typing in the to-do's details renames the task" "Write the pricing page now" 10 tasks pending
# Once, with the whole title: Taskwarrior's undo takes back the rename, not its last letter.
e2e_equal "the rename reaches Taskwarrior once" 1 "$(grep -c "^old .*uuid:\"$pricing\"" "$HOME/.task/undo.data")"
open_section_details 107 event
close_inspector
open_section_details 145 reminder
# The reminder section's complete segment completes the reminder and closes the inspector.
e2e_input 1 xdotool mousemove $((px + pw - 92)) $((py + section_y)) click 1
e2e_wait_equal "completing in the work-time's inspector completes the reminder" COMPLETED 10 \
    ical lists todo-1 STATUS
e2e_wait_for "and closes the inspector" 5 e2e_empty inspector
e2e_end
