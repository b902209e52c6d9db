#!/bin/bash
# Undo reaches what extensions wrote, in the real program: with a live calendar extension, a
# work-time whose duration is edited in the inspector moves its event, and Ctrl+Z moves the
# event back with the work-time; a work-time deleted with the Delete key takes its event with it,
# and Ctrl+Z brings both back.
. "$(dirname "$0")/lib.sh"
command -v python3 >/dev/null 2>&1 || { echo "skipped: python3 is missing"; exit 77; }
E2E_DESKTOP="compositor"
e2e_begin

calendars="$XDG_DATA_HOME/E2ECalendars"
queue="$XDG_DATA_HOME/Vorlo/ProcessingExtensions.log"
e2e_write_settings showWelcomeScreen false
e2e_start
e2e_wait_launched
e2e_quit

now=$(date +%s)
sqlite3 "$E2E_STORE" "
    INSERT INTO TimeRecord (pk, buid, cStartDate, cDuration, cState, title, timeline)
    VALUES (9001, 'E2E00000-0000-4000-8000-000000000001', $now - 14400, 3600, 1, 'Planning', 1),
           (9002, 'E2E00000-0000-4000-8000-000000000002', $now - 9000, 1800, 1, 'Review', 1),
           (9003, 'E2E00000-0000-4000-8000-000000000003', $now - 5400, 1800, 1, 'Calls', 1);
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', 10000);"
python3 - "$E2E_SETTINGS" "$calendars" "$queue" <<'PY'
import datetime, os, plistlib, sys
path, root, queue = sys.argv[1:]
os.makedirs(os.path.join(root, "vorlo"), exist_ok=True)
open(os.path.join(root, "vorlo", "displayname"), "w").write("Vorlo")
with open(path, "rb") as f:
    s = plistlib.load(f)
s["CalendarFolders"] = [root]
s["Extensions"] = [{"ExtensionClass": "ExtensionCalendar", "ExtensionTitle": "To calendar",
    "internalUUID": "E2E-CAL", "LifeReporting": True, "FlagAsBilled": False, "ShowInExportMenu": True,
    "Calendar": ["Vorlo"], "Title": [{"Placeholder": "title", "Name": "Title"}], "Notes": [],
    "Location": [], "URL": [], "RecogniseEventChanges": False}]
with open(path, "wb") as f:
    plistlib.dump(s, f)
now = datetime.datetime.utcnow()
with open(queue, "wb") as f:
    plistlib.dump([{"ExtensionID": "E2E-CAL", "Timestamp": now, "Mode": 2, "Processing": False, "TimeRecordID": "",
                    "TimeRecordBUID": "E2E00000-0000-4000-8000-00000000000%d" % n} for n in (1, 2, 3)], f)
PY
# event <title>: the minutes its event lasts, as its file says; empty without one.
event() {
    python3 - "$calendars/vorlo" "$1" <<'PY'
import datetime, glob, re, sys
folder, title = sys.argv[1:]
def moment(text):
    return datetime.datetime.strptime(text[:15], "%Y%m%dT%H%M%S")
for path in glob.glob(folder + "/*.ics"):
    text = open(path).read().replace("\r\n ", "")
    if re.search(r"^SUMMARY:%s\r?$" % re.escape(title), text, re.M):
        start = re.search(r"^DTSTART[^:]*:(\S+)", text, re.M).group(1)
        end = re.search(r"^DTEND[^:]*:(\S+)", text, re.M)
        print(int((moment(end.group(1)) - moment(start)).total_seconds() // 60) if end else "?")
PY
}

e2e_start
window=$(e2e_wait_window '^Vorlo$' 10)
e2e_check "the main window shows" test -n "$window"
all_events() { echo $(event Planning) $(event Review) $(event Calls); }
e2e_wait_equal "the queued reports write one event each" "60 30 30" 20 all_events
e2e_settle

inspector_gone() { ! e2e_search --onlyvisible --classname vorlo | grep -qx "${popover:-none}"; }
wait_editor() {
    local tries=0 id x y w h
    while [ $tries -lt 30 ]; do
        for id in $(e2e_search --onlyvisible --classname vorlo); do
            [ "$id" = "$window" ] || [ "$id" = "$popover" ] && continue
            read -r x y w h <<<"$(e2e_geometry "$id")"
            [ "${h:-0}" -lt 100 ] && return 0
        done
        sleep 0.1
        tries=$((tries + 1))
    done
    return 1
}
e2e_open_inspector 200 107
e2e_check "a double click opens the inspector" test -n "$popover"
e2e_input 1 xdotool mousemove $((px + 60)) $((py + 66)) click 1
e2e_inspector_placed
xdotool mousemove $((px + pw - 60)) $((py + 80)) click 1
e2e_check "a click on the duration opens the duration editor" wait_editor
e2e_key Right
e2e_type "45"
e2e_key Return
e2e_wait_equal "the edit reaches the store" 2700.0 10 e2e_sql "SELECT cDuration FROM TimeRecord WHERE pk = 9002"
e2e_wait_equal "and moves the event's end" 45 10 event Review
e2e_key Escape
xdotool mousemove 700 700 click 1
e2e_wait_for "the inspector closes" 10 inspector_gone
e2e_settle
e2e_focus "$window"
e2e_key ctrl+z
e2e_wait_equal "Ctrl+Z brings the duration back" 1800.0 10 e2e_sql "SELECT cDuration FROM TimeRecord WHERE pk = 9002"
e2e_wait_equal "and the event's end with it" 30 10 event Review
e2e_screenshot duration-undone

# Deleted and brought back: the event goes and comes back.
e2e_focus "$window"
e2e_click "$window" 200 107 # the Review row
e2e_settle
e2e_key Delete
# A work-time whose event is in a calendar is deleted once the user confirms.
confirm=$(e2e_wait_window '^Delete$' 5)
e2e_check "Delete asks first, as the work-time has an event" test -n "$confirm"
e2e_screenshot delete-asked
e2e_focus "$confirm"
e2e_key Return
e2e_wait_equal "Delete removes the work-time" 1 5 e2e_sql "SELECT COUNT(*) FROM TimeRecord WHERE pk = 9002 AND defunct = 1"
e2e_wait_equal "and its event" "" 10 event Review
e2e_focus "$window"
e2e_key ctrl+z
e2e_wait_equal "Ctrl+Z brings the work-time back" 0 5 e2e_sql "SELECT COUNT(*) FROM TimeRecord WHERE pk = 9002 AND defunct = 1"
e2e_wait_equal "and its event" 30 10 event Review
e2e_screenshot delete-undone
e2e_quit
e2e_equal "the events stand after the quit" "60 30 30" "$(all_events)"
e2e_end
