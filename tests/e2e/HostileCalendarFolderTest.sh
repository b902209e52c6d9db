#!/bin/bash
# A calendar folder that another program filled with what could stop the program: a title and a
# colour that are pipes, an item linked to /dev/zero, a rule that never matches, one file of
# 100,000 events, one of 100,000 events nested in each other, a calendar of 50,000 files, and
# an item and a calendar whose names are no UTF-8 text.
# The window comes up about as soon as with the calendar alone, a quit signal while the folders
# are read ends the program within 5 s, what could not be read is named once in the log, memory
# stays small, the 50,000 files cost a few watches, and today's event is offered.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor"
e2e_begin
e2e_debug_log platform
root="$XDG_DATA_HOME/Hostile"
today=$(date +%Y%m%d)

# at <hh:mm>: that time of today here, in UTC as the files write it.
at() { date -u -d "@$(date -d "$(date +%F) $1" +%s)" +%Y%m%dT%H%M%SZ; }
# Today's event, 10:00 to 11:00.
python3 - "$root" "$E2E_SETTINGS" "$(at 10:00)" "$(at 11:00)" <<'PY'
import os, plistlib, sys
root, settings, start, end = sys.argv[1:]
def item(folder, name, body):
    with open(os.path.join(root, folder, name), "w", newline="") as f:
        f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Fixture//EN\r\n" + body + "END:VCALENDAR\r\n")
def event(uid, summary, times):
    return f"BEGIN:VEVENT\r\nUID:{uid}\r\nSUMMARY:{summary}\r\n{times}END:VEVENT\r\n"
os.makedirs(os.path.join(root, "work"))
with open(os.path.join(root, "work", "displayname"), "w") as f:
    f.write("Work")
item("work", "today.ics", event("today-1", "Standup", f"DTSTART:{start}\r\nDTEND:{end}\r\n"))
os.makedirs(os.path.join(root, "many"))
with open(os.path.join(root, "many", "displayname"), "w") as f:
    f.write("Many")
prefs = {
    "showWelcomeScreen": False,
    "CalendarFolders": [root],
    "AdditionTypeEventSettings": {"Activated": True, "ListAllCalendar": True, "EventsDisplayed": 99},
    "AdditionTypeReminderSettings": {"Activated": True, "ListAllReminder": True},
}
os.makedirs(os.path.dirname(settings), exist_ok=True)
with open(settings, "wb") as f:
    plistlib.dump(prefs, f)
PY

# start_to_window: starts vorlo; window_ms is the time until its main window maps.
start_to_window() {
    local started
    started=$(date +%s%N)
    e2e_start
    if [ -n "$(e2e_main_window 60)" ]; then
        window_ms=$((($(date +%s%N) - started) / 1000000))
    else
        window_ms=99999
    fi
}
folders_read() { [ "$(e2e_since_start 'calendar folders read:')" -ge 1 ]; }

start_to_window
plain=$window_ms
e2e_wait_for "the calendar alone is read" 30 folders_read
e2e_quit
e2e_log "window after $plain ms with the calendar alone"

# What the other program left.
mkfifo "$root/work/color"
mv "$root/many/displayname" "$e2e_scratch/displayname"
mkfifo "$root/many/displayname"
ln -s /dev/zero "$root/work/zero.ics"
python3 - "$root" "$today" <<'PY'
import os, sys
root, today = sys.argv[1:]
head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Fixture//EN\r\n"
def event(uid, summary, times):
    return f"BEGIN:VEVENT\r\nUID:{uid}\r\nSUMMARY:{summary}\r\n{times}END:VEVENT\r\n"
with open(os.path.join(root, "work", "never.ics"), "w", newline="") as f:
    f.write(head + event("never-1", "Never", "DTSTART:20260101T000000Z\r\nRRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\r\n")
            + "END:VCALENDAR\r\n")
with open(os.path.join(root, "work", "deep.ics"), "w", newline="") as f:
    n = 100000
    f.write(head + "BEGIN:VEVENT\r\n" * n + "UID:dv\r\nDTSTART:20261224T090000\r\n" + "END:VEVENT\r\n" * n
            + "END:VCALENDAR\r\n")
with open(os.path.join(root, "work", "hundred-thousand.ics"), "w", newline="") as f:
    f.write(head)
    for i in range(100000):
        f.write(event(f"bulk-{i}", f"Bulk {i}", "DTSTART:20100101T120000Z\r\nDTEND:20100101T130000Z\r\n"))
    f.write("END:VCALENDAR\r\n")
# Names that are no UTF-8 text, as a sync tool may copy them from a server.
with open(os.path.join(root.encode(), b"work", b"\xc0\xaf-other.ics"), "wb") as f:
    f.write((head + event("other-1", "Other", f"DTSTART:{today}T100000Z\r\n") + "END:VCALENDAR\r\n").encode())
os.makedirs(os.path.join(root.encode(), b"\xff\xfe-cal"))
with open(os.path.join(root.encode(), b"\xff\xfe-cal", b"displayname"), "wb") as f:
    f.write(b"Other")
for i in range(50000):
    with open(os.path.join(root, "many", f"item-{i}.ics"), "w", newline="") as f:
        f.write(head + event(f"many-{i}", f"Many {i}", "DTSTART:20110101T120000Z\r\nDTEND:20110101T130000Z\r\n")
                + "END:VCALENDAR\r\n")
PY

# Launched over it, the window comes up without waiting for the folders, and a quit signal while
# they are read is served.
start_to_window
hostile=$window_ms
e2e_log "window after $hostile ms with the hostile folders"
e2e_check "the window comes up within 3 s of the time with the calendar alone ($hostile ms, $plain ms)" \
    test "$hostile" -le $((plain + 3000))
reading_at_quit=$(folders_read && echo no || echo yes)
started=$(date +%s%N)
e2e_quit
took=$((($(date +%s%N) - started) / 1000000))
e2e_log "quit after $took ms; the folders were being read: $reading_at_quit"
e2e_check "a quit signal at launch ends vorlo within 5 s ($took ms)" test "$took" -le 5000

# Read to the end, every item that cannot be read is named once, today's event is read all the
# same, and the program stays small and takes a watch per folder, not per file.
e2e_start
e2e_check "the main window opens" test -n "$(e2e_main_window 60)"
e2e_wait_for "the hostile folders are read" 120 folders_read
named() { e2e_since_start "calendar file not read, left out: .*$1"; }
e2e_equal "the link to /dev/zero is named once" 1 "$(named 'work/zero\.ics')"
e2e_equal "the colour that is a pipe is named once" 1 "$(named 'work/color')"
e2e_equal "the file nested 100,000 deep is named once" 1 "$(named 'work/deep\.ics')"
e2e_equal "the title that is a pipe is named once" 1 "$(named 'many/displayname')"
e2e_equal "the item whose name is no text is named once, with the reason" 1 "$(named 'work/.*-other\.ics .*UTF-8')"
e2e_equal "the calendar whose folder's name is no text is named once, with its title" 1 \
    "$(named '-cal .*UTF-8.*Other')"
rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$e2e_vorlo_pid/status")
e2e_log "resident: $rss KB"
# Each item held costs a few kilobytes (more in a sanitizer build).
limit=1048576
[ "${E2E_BUILD_TYPE:-}" = "Debug" ] && limit=$((4 * limit))
e2e_check "memory stays under $((limit / 1048576)) GB ($rss KB)" test "$rss" -lt "$limit"
watches=0
for fd in /proc/"$e2e_vorlo_pid"/fd/*; do
    [ "$(readlink "$fd")" = "anon_inode:inotify" ] || continue
    watches=$((watches + $(grep -c '^inotify wd:' "/proc/$e2e_vorlo_pid/fdinfo/${fd##*/}")))
done
e2e_log "inotify watches: $watches"
e2e_check "the 50,000 files cost a few watches ($watches)" test "$watches" -lt 100
window=$(e2e_main_window)
e2e_focus "$window"
mark=$(e2e_log_mark)
e2e_click "$window" 51 33
e2e_wait_log "search mode lists the offered items" 10 "$mark" "list shows [0-9]+ rows in search mode"
mark=$(e2e_log_mark)
e2e_type "Standup"
e2e_wait_log "today's event is offered beside the proposal" 10 "$mark" "list shows ([2-9]|[1-9][0-9]+) rows in search mode"
e2e_screenshot hostile-search
e2e_quit

e2e_end
