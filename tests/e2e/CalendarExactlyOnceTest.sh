#!/bin/bash
# A live calendar extension writes each work-time's event exactly once, with its final title and
# times: killed with kill -9 at any moment while it publishes a backlog of start and stop
# reports, no event is written twice or left a placeholder, and with the calendar folder on a
# full disk the reports stay queued, the user is told and shown them, and once there is room
# again they are written.
. "$(dirname "$0")/lib.sh"
py=/usr/bin/python3
$py -c 'import icalendar' 2>/dev/null || { e2e_log "skipped: python3-icalendar is missing"; exit 77; }
e2e_begin
mounted=""
trap '[ -n "$mounted" ] && umount "$mounted" 2>/dev/null; e2e_cleanup' EXIT

calendars="$XDG_DATA_HOME/E2ECalendars"
queue="$XDG_DATA_HOME/Vorlo/ProcessingExtensions.log"
e2e_write_settings showWelcomeScreen false
e2e_start
e2e_wait_launched
e2e_quit

# settings <calendar root>: one live calendar extension writing into the calendar "Vorlo".
settings() {
    $py - "$E2E_SETTINGS" "$1" <<'PY'
import os, plistlib, sys
path, root = sys.argv[1:]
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
PY
}

# backlog <first pk> <count> <title prefix>: finished work-times of 30 minutes, and a queue that
# holds a start and a stop report of each, as a run that ended before publishing leaves it.
backlog() {
    local first=$1 count=$2 prefix=$3 now
    now=$(date +%s)
    local sql="" pk
    for ((pk = first; pk < first + count; pk++)); do
        sql="$sql INSERT INTO TimeRecord (pk, buid, cStartDate, cDuration, cState, title, timeline)
            VALUES ($pk, 'E2E-$pk', $((now - 86400 + (pk - first) * 1800)), 1800, 1, '$prefix$pk', (SELECT MIN(pk) FROM Timeline));"
    done
    e2e_sql_write "$sql INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', $((first + count)));"
    $py - "$queue" "$first" "$count" <<'PY'
import datetime, plistlib, sys
path, first, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
now = datetime.datetime.utcnow()
entries = [{"ExtensionID": "E2E-CAL", "Timestamp": now, "Mode": mode, "Processing": False, "TimeRecordID": "",
            "TimeRecordBUID": "E2E-%d" % pk} for pk in range(first, first + count) for mode in (1, 2)]
with open(path, "wb") as f:
    plistlib.dump(entries, f)
PY
}

# events <title prefix>: "<title> <seconds>" of every event of the calendar, one a line, sorted.
events() {
    $py - "$calendars/vorlo" "$1" <<'PY'
import glob, sys, icalendar
lines = []
for path in glob.glob(sys.argv[1] + "/*.ics"):
    for event in icalendar.Calendar.from_ical(open(path, "rb").read()).walk("VEVENT"):
        title = str(event.get("SUMMARY"))
        if title.startswith(sys.argv[2]):
            lines.append("%s %d" % (title, (event.decoded("DTEND") - event.decoded("DTSTART")).total_seconds()))
print("\n".join(sorted(lines)))
PY
}
count_events() { events "$1" | grep -c . ; }
links() { e2e_sql "SELECT COUNT(*) FROM ExtensionIdentifier WHERE extensionID = 'E2E-CAL'"; }
queued() { [ -f "$queue" ] && $py -c "import plistlib,sys; print(len(plistlib.load(open(sys.argv[1],'rb'))))" "$queue" || echo 0; }

settings "$calendars"
backlog 900001 20 W

# The queue is worked 2 s after launch and each pass commits half a second after its saves:
# kill -9 before, between and after, sooner and later.
killed_log="$e2e_out/killed-runs.log"
: >"$killed_log"
for delay in 1.9 2.1 2.3 2.45 2.55 2.7 3.0 3.5; do
    "$VORLO_BINARY" >>"$killed_log" 2>&1 &
    pid=$!
    sleep "$delay"
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    e2e_check "after a kill at ${delay} s no work-time has two events" \
        test -z "$(events W | sed 's/ - Working\.\.\.//; s/ [0-9]*$//' | sort | uniq -d)"
done

e2e_start
# The killed runs may have written all of it: the queue is read at launch, so that comes first.
e2e_wait_launched
e2e_wait_equal "the backlog is written" 0 20 queued
expected=$(for ((pk = 900001; pk < 900021; pk++)); do echo "W$pk 1800"; done | sort)
e2e_equal "every work-time has one event, with its final title and times" "$expected" "$(events W)"
e2e_equal "each event is linked once" 20 "$(links)"
e2e_quit

# The calendar folder on a full disk: a small file system, filled up.
full="$e2e_scratch/full"
mkdir -p "$full"
if mount -t tmpfs -o size=256k tmpfs "$full" 2>/dev/null; then
    mounted="$full"
    calendars="$full/Calendars"
    settings "$calendars"
    dd if=/dev/zero of="$full/filler" bs=4k 2>/dev/null
    backlog 900101 10 F
    e2e_start
    e2e_wait_launched
    e2e_wait_log "a full disk fails the commit" 10 0 "calendar commit"
    e2e_wait_for "the reports stay queued" 10 grep -q "E2E-900101" "$queue"
    e2e_equal "no event is written" 0 "$(count_events F)"
    e2e_wait_for "the user is told" 10 grep -q "notifying error VorloFile 4" "$E2E_LOG"
    dbus-send --session --dest=org.vorlo.Vorlo --type=method_call /org/vorlo/Vorlo org.vorlo.Vorlo.OpenExtensionEditor
    editor=$(e2e_wait_window '^Extensions$' 10)
    e2e_check "the extension editor opens" test -n "$editor"
    read -r ex ey ew eh <<<"$(e2e_geometry "$editor")"
    e2e_settle
    e2e_screenshot full-disk
    rm -f "$full/filler"
    e2e_click "$editor" $((ew - 420)) 26 # Try Again
    e2e_wait_equal "with room again the reports are written" 0 20 queued
    expected=$(for ((pk = 900101; pk < 900111; pk++)); do echo "F$pk 1800"; done | sort)
    e2e_equal "each once, with its final title and times" "$expected" "$(events F)"
    e2e_equal "and linked once" 30 "$(links)"
else
    e2e_log "no tmpfs can be mounted here: the full disk is not tried"
fi
e2e_end
