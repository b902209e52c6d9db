#!/bin/bash
# A live calendar extension whose calendar "Vorlo" is a folder another program named with bytes
# that are no UTF-8 text: the folder is named in the log with the reason and the calendar's
# title, and while a second extension's report queued after its own is written into another
# calendar, the extension makes no second calendar "Vorlo" beside it and writes nothing
# elsewhere; its reports stay queued, and once the folder has a name of text they are written
# into it.
. "$(dirname "$0")/lib.sh"
py=/usr/bin/python3
e2e_begin
e2e_debug_log platform extensions

calendars="$XDG_DATA_HOME/E2ECalendars"
queue="$XDG_DATA_HOME/Vorlo/ProcessingExtensions.log"
e2e_write_settings showWelcomeScreen false
e2e_start
e2e_wait_launched
e2e_quit

# A live calendar extension writing into the calendar "Vorlo", whose folder's name is no text,
# and one writing into "Other".
$py - "$E2E_SETTINGS" "$calendars" <<'PY'
import os, plistlib, sys
path, root = sys.argv[1:]
folder = os.path.join(root.encode(), b"\xff\xfe-vorlo")
os.makedirs(folder)
open(os.path.join(folder, b"displayname"), "w").write("Vorlo")
os.makedirs(os.path.join(root, "other"))
open(os.path.join(root, "other", "displayname"), "w").write("Other")
with open(path, "rb") as f:
    s = plistlib.load(f)
s["CalendarFolders"] = [root]
def extension(uuid, calendar):
    return {"ExtensionClass": "ExtensionCalendar", "ExtensionTitle": "To " + calendar,
        "internalUUID": uuid, "LifeReporting": True, "FlagAsBilled": False, "ShowInExportMenu": True,
        "Calendar": [calendar], "Title": [{"Placeholder": "title", "Name": "Title"}], "Notes": [],
        "Location": [], "URL": [], "RecogniseEventChanges": False}
s["Extensions"] = [extension("E2E-CAL", "Vorlo"), extension("E2E-OTHER", "Other")]
with open(path, "wb") as f:
    plistlib.dump(s, f)
PY

# Two finished work-times, and a queue that holds a start and a stop report of each for the
# first extension, then of the second work-time for the second.
now=$(date +%s)
e2e_sql_write "INSERT INTO TimeRecord (pk, buid, cStartDate, cDuration, cState, title, timeline)
    VALUES (900001, 'E2E-900001', $((now - 7200)), 1800, 1, 'N900001', (SELECT MIN(pk) FROM Timeline)),
           (900002, 'E2E-900002', $((now - 3600)), 1800, 1, 'N900002', (SELECT MIN(pk) FROM Timeline));
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', 900003);"
$py - "$queue" <<'PY'
import datetime, plistlib, sys
now = datetime.datetime.utcnow()
entries = [{"ExtensionID": "E2E-CAL", "Timestamp": now, "Mode": mode, "Processing": False, "TimeRecordID": "",
            "TimeRecordBUID": "E2E-%d" % pk} for pk in (900001, 900002) for mode in (1, 2)]
entries += [dict(entry, ExtensionID="E2E-OTHER") for entry in entries[2:]]
with open(sys.argv[1], "wb") as f:
    plistlib.dump(entries, f)
PY
queued() { $py -c "import plistlib,sys; print(len(plistlib.load(open(sys.argv[1],'rb'))))" "$queue" 2>/dev/null || echo 0; }
folders() { find "$calendars" -mindepth 1 -maxdepth 1 | wc -l; }
items() { find "$calendars" -name '*.ics' | wc -l; }
others() { grep -l 'SUMMARY:N900002' "$calendars"/other/*.ics 2>/dev/null | wc -l; }

e2e_start
e2e_wait_launched
e2e_wait_log "the folder is named with the reason and its calendar's title" 10 0 \
    "calendar file not read, left out: .*-vorlo .*UTF-8.*Vorlo"
e2e_wait_equal "the second extension's report, queued after the first's, is written" 1 30 others
e2e_equal "no second calendar is made" 2 "$(folders)"
e2e_equal "no event is written elsewhere" 1 "$(items)"
e2e_equal "the first extension's reports stay queued" 4 "$(queued)"
e2e_quit

# Named in text, the folder is the calendar the reports were meant for.
mv "$calendars"/*-vorlo "$calendars/vorlo"
e2e_start
e2e_wait_launched
e2e_wait_equal "the reports are written" 0 30 queued
e2e_equal "into the calendar that was there, and no other" 2 "$(folders)"
e2e_equal "one event for each work-time" 2 "$(grep -l 'SUMMARY:N90000' "$calendars"/vorlo/*.ics | wc -l)"
e2e_quit

e2e_end
