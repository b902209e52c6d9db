#!/bin/bash
# A calendar folder whose files hold lines that cost the parser the square of their parameters:
# one property of 300,000 parameters, one of 300,000 quoted ones. Each is left out and named
# once in the log as soon as the folders are read, today's event in the same folder is offered,
# and a quit signal while files of many parameters (as many as are read) are being read ends
# the program within a second.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor"
e2e_begin
e2e_debug_log platform
root="$XDG_DATA_HOME/LongLines"
today=$(date +%Y%m%d)

python3 - "$root" "$E2E_SETTINGS" "$today" <<'PY'
import os, plistlib, sys
root, settings, today = sys.argv[1:]
head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Fixture//EN\r\n"
def item(name, uid, summary, lines):
    with open(os.path.join(root, "work", name), "w", newline="") as f:
        f.write(head + f"BEGIN:VEVENT\r\nUID:{uid}\r\nSUMMARY:{summary}\r\n"
                f"DTSTART:{today}T080000Z\r\nDTEND:{today}T090000Z\r\n" + lines + "END:VEVENT\r\nEND:VCALENDAR\r\n")
def parameters(count, value):
    return "X-P" + "".join(f";A{i}={value}" for i in range(count)) + ":z\r\n"
os.makedirs(os.path.join(root, "work"))
with open(os.path.join(root, "work", "displayname"), "w") as f:
    f.write("Work")
item("today.ics", "today-1", "Standup", "")
item("parameters.ics", "wide-1", "Wide", parameters(300000, "v"))
item("quoted.ics", "quoted-1", "Quoted", parameters(300000, '"v;:,"'))
prefs = {
    "showWelcomeScreen": False,
    "CalendarFolders": [root],
    "AdditionTypeEventSettings": {"Activated": True, "ListAllCalendar": True, "EventsDisplayed": 99},
}
os.makedirs(os.path.dirname(settings), exist_ok=True)
with open(settings, "wb") as f:
    plistlib.dump(prefs, f)
PY

folders_read() { [ "$(e2e_since_start 'calendar folders read:')" -ge 1 ]; }
named() { e2e_since_start "calendar file not read, left out: .*$1"; }

e2e_start
e2e_check "the main window opens" test -n "$(e2e_main_window 60)"
e2e_wait_for "the folders are read" 30 folders_read
e2e_equal "the property of 300,000 parameters is named once" 1 "$(named 'work/parameters\.ics')"
e2e_equal "the property of 300,000 quoted parameters is named once" 1 "$(named 'work/quoted\.ics')"
window=$(e2e_main_window)
e2e_focus "$window"
mark=$(e2e_log_mark)
e2e_click "$window" 51 33
e2e_wait_log "search mode lists the offered items" 10 "$mark" "list shows [0-9]+ rows in search mode"
mark=$(e2e_log_mark)
e2e_type "Standup"
e2e_wait_log "today's event is offered" 10 "$mark" "list shows ([2-9]|[1-9][0-9]+) rows in search mode"
e2e_quit

# Files as many-parametered as are read, each of one event of 100,000 parameters, keep the
# next read busy for seconds; a quit signal during it is served within a second.
python3 - "$root" <<'PY'
import os, sys
root = sys.argv[1]
line = "X-P" + "".join(f";A{i}=v" for i in range(100)) + ":z\r\n"
for n in range(60):
    with open(os.path.join(root, "work", f"busy-{n:02}.ics"), "w", newline="") as f:
        f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Fixture//EN\r\n"
                f"BEGIN:VEVENT\r\nUID:busy-{n}\r\nSUMMARY:Busy\r\nDTSTART:20100101T080000Z\r\n"
                + line * 1000 + "END:VEVENT\r\nEND:VCALENDAR\r\n")
PY
e2e_start
e2e_check "the main window opens over the busy files" test -n "$(e2e_main_window 60)"
reading_at_quit=$(folders_read && echo no || echo yes)
started=$(date +%s%N)
e2e_quit
took=$((($(date +%s%N) - started) / 1000000))
e2e_log "quit after $took ms; the folders were being read: $reading_at_quit"
e2e_equal "the folders were being read at the quit" yes "$reading_at_quit"
e2e_check "a quit signal during the read ends vorlo within a second ($took ms)" test "$took" -le 1000

e2e_end
