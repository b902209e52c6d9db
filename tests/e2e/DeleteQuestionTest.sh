#!/bin/bash
# The delete question in the real program, with a live CSV extension and a live calendar
# extension: a work-time that only the CSV extension wrote (its line stays in the file) is
# deleted with the Delete key at once; one with an event in the calendar is deleted once the user
# confirms, in a question that fits the window and the screen and names the calendar extension.
. "$(dirname "$0")/lib.sh"
command -v python3 >/dev/null 2>&1 || { echo "skipped: python3 is missing"; exit 77; }
E2E_DESKTOP="compositor"
e2e_begin

calendars="$XDG_DATA_HOME/E2ECalendars"
files="$XDG_DATA_HOME/E2EFiles"
queue="$XDG_DATA_HOME/Vorlo/ProcessingExtensions.log"
e2e_write_settings showWelcomeScreen false
e2e_start
e2e_wait_launched
e2e_quit

now=$(date +%s)
sqlite3 "$E2E_STORE" "
    INSERT INTO TimeRecord (pk, buid, cStartDate, cDuration, cState, title, timeline)
    VALUES (9001, 'E2E00000-0000-4000-8000-000000000001', $now - 9000, 1800, 1,
                'Renovation of the old harbour warehouse, the roof and the cellars', 1),
           (9002, 'E2E00000-0000-4000-8000-000000000002', $now - 5400, 1800, 1, 'Hours', 1);
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', 10000);"
mkdir -p "$files"
python3 - "$E2E_SETTINGS" "$calendars" "$files" "$queue" <<'PY'
import datetime, os, plistlib, sys
path, root, files, queue = sys.argv[1:]
os.makedirs(os.path.join(root, "vorlo"), exist_ok=True)
open(os.path.join(root, "vorlo", "displayname"), "w").write("Vorlo")
with open(path, "rb") as f:
    s = plistlib.load(f)
s["CalendarFolders"] = [root]
s["Extensions"] = [{"ExtensionClass": "ExtensionCalendar", "ExtensionTitle": "To calendar",
    "internalUUID": "E2E-CAL", "LifeReporting": True, "FlagAsBilled": False, "ShowInExportMenu": True,
    "Calendar": ["Vorlo"], "Title": [{"Placeholder": "title", "Name": "Title"}], "Notes": [],
    "Location": [], "URL": [], "RecogniseEventChanges": False},
    {"ExtensionClass": "ExtensionCSV", "ExtensionTitle": "Hours file", "internalUUID": "E2E-CSV",
    "LifeReporting": True, "FlagAsBilled": False, "ShowInExportMenu": True,
    "FilePath": [{"Placeholder": "title", "Name": "Title"}],
    "Content": [{"Placeholder": "title", "Name": "Title"}, ";x"], "FileTags": [],
    "Header": False, "FileEncoding": 4, "FileMode": 1, "PathData": files.encode()}]
with open(path, "wb") as f:
    plistlib.dump(s, f)
now = datetime.datetime.utcnow()
# The long title goes to the calendar, "Hours" to the file alone.
with open(queue, "wb") as f:
    plistlib.dump([{"ExtensionID": extension, "Timestamp": now, "Mode": 2, "Processing": False,
                    "TimeRecordID": "", "TimeRecordBUID": "E2E00000-0000-4000-8000-00000000000%d" % n}
                   for extension, n in (("E2E-CAL", 1), ("E2E-CSV", 2))], f)
PY
links() { e2e_sql "SELECT group_concat(extensionID) FROM (SELECT extensionID FROM ExtensionIdentifier ORDER BY extensionID)"; }
line() { tr '\r' '\n' <"$files/Hours.csv" 2>/dev/null | grep -c '^Hours;x$'; }
question_shown() { e2e_nonempty e2e_window '^Delete$'; }

e2e_start
window=$(e2e_wait_window '^Vorlo$' 10)
e2e_check "the main window shows" test -n "$window"
e2e_wait_equal "the queued reports write an event and a line" "E2E-CAL,E2E-CSV" 20 links
e2e_equal "the line is in the file" 1 "$(line)"
e2e_settle

# The newest first: "Hours" (the file's line) in the first row, the long title below it.
e2e_click "$window" 80 107
e2e_key Delete
confirm=$(e2e_wait_window '^Delete$' 5)
e2e_check "Delete asks first for the work-time with an event" test -n "$confirm"
e2e_settle
e2e_screenshot delete-asked
read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
read -r cx cy cw ch <<<"$(e2e_geometry "$confirm")"
e2e_log "the window is ${ww} wide at $wx, the question ${cw} wide at $cx"
e2e_check "the question is no wider than the window" test "${cw:-9999}" -le "$ww"
e2e_check "the question stays on the screen" test "${cx:--1}" -ge 0 -a $((${cx:-0} + ${cw:-9999})) -le 1280
mark=$(e2e_log_mark)
e2e_focus "$confirm"
e2e_key Return
e2e_wait_equal "the confirmed deletion removes the work-time" 1 5 \
    e2e_sql "SELECT COUNT(*) FROM TimeRecord WHERE pk = 9001 AND defunct = 1"
e2e_wait_log "the list shows the other row" 5 "$mark" '^vorlo\.mainwindow: list shows 1 rows'
e2e_settle

e2e_focus "$window"
e2e_click "$window" 80 69
e2e_key Delete
e2e_wait_equal "Delete removes the work-time of the file's line at once" 1 5 \
    e2e_sql "SELECT COUNT(*) FROM TimeRecord WHERE pk = 9002 AND defunct = 1"
e2e_check "without a question" eval '! question_shown'
e2e_equal "its line stays in the file" 1 "$(line)"
e2e_end
