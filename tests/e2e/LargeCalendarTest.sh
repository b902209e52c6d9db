#!/bin/bash
# A calendar of 100,000 of today's events in one file, with the Events source on and every
# calendar listed: while the folder is read and its events become rows, and again after another
# program changes the file, the main thread keeps answering; search finds an event among them and
# the one renamed outside; renaming that event in its inspector, and deleting another from its
# row's menu, write the file without holding the window (the deleted one kept in the trash); a
# quit signal that comes while the rows are made is served at once; and beside
# 200,000 work-times, one of them counting, the search opens over them all and closes again with
# the main thread answering.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor"
e2e_begin
e2e_debug_log platform
root="$XDG_DATA_HOME/Large"
file="$root/bench/all.ics"
python3 - "$root" "$E2E_SETTINGS" "$(date +%Y%m%d)" <<'PY'
import os, plistlib, sys
root, settings, today = sys.argv[1:]
os.makedirs(os.path.join(root, "bench"))
with open(os.path.join(root, "bench", "displayname"), "w") as f:
    f.write("Bench")
with open(os.path.join(root, "bench", "all.ics"), "w", newline="") as f:
    f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Fixture//EN\r\n")
    for i in range(100000):
        f.write(f"BEGIN:VEVENT\r\nUID:large-{i}\r\nSUMMARY:Event {i}\r\nDTSTART:{today}T{i % 24:02d}{i % 60:02d}00\r\n"
                "DURATION:PT30M\r\nEND:VEVENT\r\n")
    f.write("END:VCALENDAR\r\n")
prefs = {
    "showWelcomeScreen": False,
    "CalendarFolders": [root],
    "AdditionTypeEventSettings": {"Activated": True, "ListAllCalendar": True, "EventsDisplayed": 99},
}
os.makedirs(os.path.dirname(settings), exist_ok=True)
with open(settings, "wb") as f:
    plistlib.dump(prefs, f)
PY

reads() { e2e_since_start 'calendar folders read:'; }
# longest_answer <seconds> <reads>: the longest answer (ms) of the main thread to a call on the
# session bus, one call after the other, until that many reads of the folders are in and then
# two seconds more, or the seconds have passed.
longest_answer() {
    local until=$(($(date +%s) + $1)) longest=0 after="" started took
    while [ "$(date +%s)" -lt "$until" ]; do
        started=$(date +%s%N)
        dbus-send --session --print-reply --reply-timeout=30000 --dest=org.vorlo.Vorlo /org/vorlo/Vorlo \
            org.vorlo.Vorlo.Ping >/dev/null 2>&1
        took=$((($(date +%s%N) - started) / 1000000))
        [ "$took" -gt "$longest" ] && longest=$took
        if [ -z "$after" ] && [ "$(reads)" -ge "$2" ]; then after=$(($(date +%s) + 2)); fi
        [ -n "$after" ] && [ "$(date +%s)" -ge "$after" ] && break
        sleep 0.02
    done
    echo "$longest"
}
# The answer of a call that does nothing, on this busy machine: what the others are read against.
idle_answer() {
    local started
    started=$(date +%s%N)
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId >/dev/null 2>&1
    echo $((($(date +%s%N) - started) / 1000000))
}

# Calls the main thread on the session bus one call after the other, from start_answers until
# longest_answer_since, which answers the longest answer (ms).
answers="$e2e_scratch/answers"
start_answers() {
    : >"$answers"
    (
        while :; do
            started=$(date +%s%N)
            dbus-send --session --print-reply --reply-timeout=30000 --dest=org.vorlo.Vorlo /org/vorlo/Vorlo \
                org.vorlo.Vorlo.Ping >/dev/null 2>&1
            echo $((($(date +%s%N) - started) / 1000000)) >>"$answers"
            sleep 0.02
        done
    ) &
    pinger=$!
}
longest_answer_since() {
    kill "$pinger" 2>/dev/null
    wait "$pinger" 2>/dev/null
    sort -n "$answers" | tail -n1
}

e2e_start
window=$(e2e_main_window 60)
e2e_check "the main window opens" test -n "$window"
e2e_wait_for "vorlo is on the bus" 30 e2e_bus_name_owned org.vorlo.Vorlo
launch=$(longest_answer 120 1)
floor=$(idle_answer)
e2e_log "longest answer while the folder is read and offered: $launch ms (a bare call: $floor ms)"
# The program's own limit is 100 ms (bench/CalendarBench holds it); this busy machine is given
# a second beyond a bare call's time.
e2e_check "the main thread answers within a second while 100,000 events are read ($launch ms)" \
    test "$launch" -le $((1000 + floor))
e2e_wait_launched
e2e_focus "$window"
mark=$(e2e_log_mark)
e2e_click "$window" 51 33
e2e_wait_log "search mode lists the offered items" 30 "$mark" "list shows [0-9]+ rows in search mode"
mark=$(e2e_log_mark)
e2e_type "Event 99999"
e2e_wait_log "search finds the event among 100,000 beside the proposal" 30 "$mark" "list shows 2 rows in search mode"
e2e_screenshot search

# Another program renames the last event; the main thread answers meanwhile, and search finds it.
python3 - "$file" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
open(sys.argv[1], "wb").write(data.replace(b"SUMMARY:Event 99999\r\n", b"SUMMARY:Renamed event\r\n"))
PY
before=$(reads)
changed=$(longest_answer 120 $((before + 1)))
e2e_log "longest answer after the outside change: $changed ms"
e2e_check "the main thread answers within a second after the change ($changed ms)" \
    test "$changed" -le $((1000 + $(idle_answer)))
e2e_click "$window" 250 35
e2e_key ctrl+a
mark=$(e2e_log_mark)
e2e_type "Renamed"
e2e_wait_log "search finds the renamed event" 30 "$mark" "list shows 2 rows in search mode"

# The user renames that event in its inspector: each typed letter is staged at once, and the
# commit writes the file; the main thread answers meanwhile, and the file holds the new title and
# otherwise the bytes it had.
cp "$file" "$e2e_scratch/before.ics"
e2e_settle
e2e_hover "$window" 200 69
e2e_click "$window" 290 69
e2e_wait_for "the event's inspector opens" 10 e2e_nonempty e2e_inspector_window
e2e_settle
popover=$(e2e_inspector_window)
e2e_inspector_placed
e2e_input 1 xdotool mousemove $((px + 60)) $((py + 60)) click 1
e2e_key ctrl+a
read_before=$(reads)
( longest=0
  for _ in $(seq 3000); do
      started=$(date +%s%N)
      dbus-send --session --print-reply --reply-timeout=30000 --dest=org.vorlo.Vorlo /org/vorlo/Vorlo \
          org.vorlo.Vorlo.Ping >/dev/null 2>&1
      took=$((($(date +%s%N) - started) / 1000000))
      [ "$took" -gt "$longest" ] && longest=$took
      echo "$longest" >"$e2e_scratch/edit-answer"
      [ -e "$e2e_scratch/edit-done" ] && break
      sleep 0.02
  done ) &
pinger=$!
e2e_type "Renamed by hand"
e2e_screenshot inspector-rename
e2e_input 1 xdotool mousemove 700 700 click 1
e2e_wait_for "the inspector closes" 10 e2e_empty e2e_inspector_window
e2e_wait_for "the new title reaches the file" 60 grep -q '^SUMMARY:Renamed by hand' "$file"
# The folder watch then sees the file the commit wrote, which the store already holds.
read_again() { [ "$(reads)" -gt "$read_before" ]; }
e2e_wait_for "the store looks at the written file" 60 read_again
touch "$e2e_scratch/edit-done"
wait "$pinger"
edit=$(cat "$e2e_scratch/edit-answer")
e2e_log "longest answer while the event is renamed and its file written: $edit ms"
e2e_check "the main thread answers within a second while the big file is edited ($edit ms)" \
    test "$edit" -le $((1000 + $(idle_answer)))
spliced() {
    python3 - "$e2e_scratch/before.ics" "$file" <<'PY'
import sys
before, after = (open(p, "rb").read() for p in sys.argv[1:])
start = before.index(b"BEGIN:VEVENT\r\nUID:large-99999\r\n")
end = before.index(b"END:VEVENT\r\n", start) + 12
tail = len(before) - end
item = after[start:len(after) - tail]
ok = after[:start] == before[:start] and after[len(after) - tail:] == before[end:] \
    and b"\r\nSUMMARY:Renamed by hand\r\n" in item and item.count(b"BEGIN:VEVENT") == 1
print("same" if ok else "differs")
PY
}
e2e_equal "the file differs only in the renamed event's lines" same "$(spliced)"
e2e_click "$window" 250 35
e2e_key ctrl+a
mark=$(e2e_log_mark)
e2e_type "by hand"
e2e_wait_log "search finds the event under its new title" 30 "$mark" "list shows 2 rows in search mode"

# "Delete Event" from another event's row menu, answered OK: the event leaves the file at once
# and the main thread answers meanwhile; the trash keeps it, and the file differs only by it.
e2e_click "$window" 250 35
e2e_key ctrl+a
mark=$(e2e_log_mark)
e2e_type "Event 12345"
e2e_wait_log "search finds the event to delete" 30 "$mark" "list shows 2 rows in search mode"
e2e_settle
cp "$file" "$e2e_scratch/before-delete.ics"
e2e_click "$window" 200 69 3
e2e_wait_for "the row's menu opens" 5 e2e_popup "$window"
xdotool key Down Down Down Return
question=$(e2e_wait_window '^Delete$' 5)
e2e_check "deleting the event asks first" test -n "$question"
read_before=$(reads)
start_answers
mark=$(e2e_log_mark)
e2e_key Return
e2e_wait_for "the event leaves the file" 60 bash -c "! grep -q 'UID:large-12345.$' '$file'"
e2e_wait_for "the store looks at the written file" 60 read_again
deleted=$(longest_answer_since)
e2e_log "longest answer while the event is deleted and its file written: $deleted ms"
e2e_check "the main thread answers within a second while the event is deleted ($deleted ms)" \
    test "$deleted" -le $((1000 + $(idle_answer)))
e2e_check "the deleted event is kept in the trash" grep -rqs 'UID:large-12345' "$XDG_DATA_HOME/Vorlo/Trash"
removed_only() {
    python3 - "$e2e_scratch/before-delete.ics" "$file" <<'PY'
import sys
before, after = (open(p, "rb").read() for p in sys.argv[1:])
start = before.index(b"BEGIN:VEVENT\r\nUID:large-12345\r\n")
end = before.index(b"END:VEVENT\r\n", start) + 12
print("same" if after == before[:start] + before[end:] else "differs")
PY
}
e2e_equal "the file differs only by the deleted event" same "$(removed_only)"
e2e_wait_log "the deleted event's row goes" 30 "$mark" "list shows 1 rows in search mode"
e2e_screenshot deleted
e2e_click "$window" 250 35
e2e_key ctrl+a
mark=$(e2e_log_mark)
e2e_type "by hand"
e2e_wait_log "search finds the renamed event again" 30 "$mark" "list shows 2 rows in search mode"
# Renamed once more, and the program told to quit at once, before or while the commit writes.
e2e_settle
e2e_hover "$window" 200 69
e2e_click "$window" 290 69
e2e_wait_for "the event's inspector opens again" 10 e2e_nonempty e2e_inspector_window
e2e_settle
popover=$(e2e_inspector_window)
e2e_inspector_placed
e2e_input 1 xdotool mousemove $((px + 200)) $((py + 60)) click 1
e2e_key End
e2e_type " again"
e2e_input 1 xdotool mousemove 700 700 click 1
e2e_wait_for "the inspector closes again" 10 e2e_empty e2e_inspector_window
e2e_quit
whole() {
    python3 - "$file" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
print(data.count(b"BEGIN:VEVENT\r\n"), data.count(b"\r\nSUMMARY:Renamed by hand again\r\n"), data.endswith(b"END:VCALENDAR\r\n"))
PY
}
e2e_equal "a quit right after the edit leaves the whole file with it" "99999 1 True" "$(whole)"

# A quit signal right after the read is in, while its events become rows.
read_in() { [ "$(reads)" -ge 1 ]; }
e2e_start
e2e_wait_for "the folder is read" 120 read_in
started=$(date +%s%N)
e2e_quit
took=$((($(date +%s%N) - started) / 1000000))
e2e_log "quit after $took ms"
e2e_check "a quit signal while the rows are made ends vorlo within a second ($took ms)" test "$took" -le 1000

# 200,000 work-times of the last years, ten minutes apart, and one counting.
now=$(date +%s)
e2e_sql_write "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000)
    INSERT INTO TimeRecord (pk, buid, cStartDate, cDuration, cState, title, timeline)
    SELECT 1000000 + i, 'E2E-' || i, $now - 86400 - i * 600, 300, 1, 'Work ' || i, (SELECT MIN(pk) FROM Timeline) FROM n;
    INSERT INTO TimeRecord (pk, buid, cStartDate, cDuration, cState, title, timeline)
    VALUES (1300000, 'E2E-running', $((now - 600)), 600, 0, 'Running', (SELECT MIN(pk) FROM Timeline));
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', 1300001);"
e2e_start
window=$(e2e_main_window 60)
e2e_wait_for "vorlo is on the bus" 30 e2e_bus_name_owned org.vorlo.Vorlo
longest_answer 120 1 >/dev/null
e2e_wait_launched
e2e_focus "$window"
e2e_settle
start_answers
mark=$(e2e_log_mark)
e2e_click "$window" 51 33
e2e_wait_log "the search lists the events and the work-times" 60 "$mark" "list shows 1000[0-9]{2} rows in search mode"
e2e_settle
opened=$(longest_answer_since)
e2e_screenshot search-all
start_answers
mark=$(e2e_log_mark)
e2e_key Escape
e2e_wait_log "leaving the search lists the work-times again" 30 "$mark" "list shows [0-9] rows in tracking mode"
e2e_settle
closed=$(longest_answer_since)
floor=$(idle_answer)
e2e_log "beside 200,000 work-times, longest answer opening the search: $opened ms, closing it: $closed ms (a bare call: $floor ms)"
# The program's own limit is 100 ms (ListViewControllerTest holds it over the list itself);
# this busy machine is given a quarter of a second beyond a bare call's time.
e2e_check "the main thread answers within a quarter of a second while the search opens ($opened ms)" \
    test "$opened" -le $((250 + floor))
e2e_check "the main thread answers within a quarter of a second while the search closes ($closed ms)" \
    test "$closed" -le $((250 + floor))
e2e_quit
e2e_end
