#!/bin/bash
# Extensions whose targets fail, in the real program. A CSV folder on a full disk fails the first
# of its queued reports and holds the others back: the extension editor shows them waiting,
# Drop takes the report it names and the next one is tried at once, and after a retry pass the
# next Drop raises no new alert for the same cause; once the disk has room again the rest are
# written on their own with nothing counting, in a new UTF-16 file after its byte-order mark, a
# title that an import would trim into a formula after an apostrophe. A CSV file that is a link
# is left alone, with a text that says so. A report exported into a full folder tells the user,
# and exports once there is room; one exported into a large calendar file that fails on a worker
# after the export answered tells the user too and leaves the work-time unbilled and unlinked.
# What a script leaves running ends with its call, and a script that does not answer is told as
# such.
. "$(dirname "$0")/lib.sh"
command -v python3 >/dev/null 2>&1 || { echo "skipped: python3 is missing"; exit 77; }
E2E_DESKTOP="compositor"
e2e_begin
mounts=""
trap 'for m in $mounts; do umount "$m" 2>/dev/null; done; e2e_cleanup' EXIT

e2e_write_settings showWelcomeScreen false
e2e_start
e2e_wait_launched
e2e_quit
queue="$XDG_DATA_HOME/Vorlo/ProcessingExtensions.log"

# extension <python dictionary>: the one stored extension.
extension() {
    python3 - "$E2E_SETTINGS" "$1" <<'PY'
import plistlib, sys
path, text = sys.argv[1:]
with open(path, "rb") as f:
    s = plistlib.load(f)
s["Extensions"] = [eval(text)]
with open(path, "wb") as f:
    plistlib.dump(s, f)
PY
}
# csv <folder> <encoding> <live>: a CSV extension writing "<title>;x" into <folder>/hours.csv.
csv() {
    extension "{'ExtensionClass': 'ExtensionCSV', 'ExtensionTitle': 'Hours', 'internalUUID': 'E2E-X',
        'LifeReporting': $3, 'FlagAsBilled': False, 'ShowInExportMenu': True, 'FilePath': ['hours'],
        'Content': [{'Placeholder': 'title', 'Name': 'Title'}, ';x'], 'FileTags': [], 'Header': False,
        'FileEncoding': $2, 'FileMode': 1, 'PathData': '$1'.encode()}"
}
# backlog <count> [last title]: finished work-times "T<n>" of today (the last titled as given)
# and a queue holding the stop report of each for the extension.
backlog() {
    python3 - "$E2E_STORE" "$queue" "$1" "${2:-T0}" "$(date +%s)" "$(date -d "$(date +%F) 00:00" +%s)" <<'PY'
import datetime, plistlib, sqlite3, sys
store, queue, count, first, now, day = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], int(sys.argv[5]), int(sys.argv[6])
db = sqlite3.connect(store)
db.execute("DELETE FROM TimeRecord WHERE pk >= 900000")
rows = [(900000 + n, "E2E-%d" % n, day + 60 + n * 60, 50, 1, first if n == count - 1 else "T%d" % n) for n in range(count)]
db.executemany("INSERT INTO TimeRecord (pk, buid, cStartDate, cDuration, cState, title, timeline) "
               "VALUES (?, ?, ?, ?, ?, ?, (SELECT MIN(pk) FROM Timeline))", rows)
db.execute("INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', ?)", (900000 + count,))
db.commit()
stamp = datetime.datetime.utcnow()
with open(queue, "wb") as f:
    plistlib.dump([{"ExtensionID": "E2E-X", "Timestamp": stamp, "Mode": 2, "Processing": False, "TimeRecordID": "",
                    "TimeRecordBUID": "E2E-%d" % n} for n in range(count)], f)
PY
}
# queued [what]: how many reports are queued, or (failed) how many of them carry an error.
queued() {
    [ -f "$queue" ] || { echo 0; return; }
    python3 - "$queue" "${1:-all}" <<'PY'
import plistlib, sys
entries = plistlib.load(open(sys.argv[1], "rb"))
print(len(entries) if sys.argv[2] == "all" else sum(1 for e in entries if e.get("Error")))
PY
}
counts() { echo "$(queued) $(queued failed)"; }
# fill <folder>: leaves no room on the folder's file system.
fill() {
    dd if=/dev/zero of="$1/filler" bs=4k 2>/dev/null
    sync
}
# export_report: starts vorlo and exports the journal's report through the export menu's one
# extension; `window` and `mark` (the log before the export) are left set for the checks after.
export_report() {
    e2e_start
    window=$(e2e_main_window)
    e2e_check "the main window opens" test -n "$window"
    mark=$(e2e_log_mark)
    e2e_click "$window" 82 33  # the journal
    e2e_settle
    e2e_click "$window" 148 33 # the export menu
    e2e_wait_popup "$window" >/dev/null
    e2e_key Down Return        # its one extension
}

open_editor() {
    dbus-send --session --dest=org.vorlo.Vorlo --type=method_call /org/vorlo/Vorlo org.vorlo.Vorlo.OpenExtensionEditor
    e2e_wait_window '^Extensions$' 10
}

full="$e2e_scratch/full"
mkdir -p "$full"
if mount -t tmpfs -o size=64k tmpfs "$full" 2>/dev/null; then
    mounts="$full $mounts"
    # Held reports: 12 reports into a full folder, in UTF-16.
    fill "$full"
    csv "$full" 10 True
    backlog 12 " =2+3"
    e2e_start
    e2e_wait_launched
    e2e_wait_for "the first report names the full disk" 20 grep -q "No space left on the disk that holds" "$queue"
    e2e_equal "one report failed, the others are held back" "12 1" "$(queued) $(queued failed)"
    editor=$(open_editor)
    e2e_check "the extension editor opens" test -n "$editor"
    e2e_settle
    e2e_screenshot held-reports
    # Drop… (the problem row's right button) asks first; its default drops the one report named.
    mark=$(e2e_log_mark)
    windows() { e2e_search --onlyvisible --name '^Vorlo$' | wc -l; }
    before=$(windows)
    asked() { [ "$(windows)" -gt "$before" ]; }
    e2e_click "$editor" 747 27
    e2e_wait_for "Drop asks first" 5 asked
    e2e_screenshot drop-asked
    e2e_answer_alert Return
    e2e_wait_log "Drop takes the report" 5 "$mark" "dropped by the user"
    e2e_wait_equal "and the next one is tried at once, failing for the same cause" "11 1" 10 counts
    e2e_screenshot dropped-one
    # After a retry pass the others still wait for that cause: the next Drop tries the one after
    # at once, and its failure, for a cause the user was told of, is told no more.
    mark=$(e2e_log_mark)
    e2e_wait_log "a retry pass tries the reports again" 30 "$mark" "could not write work-time"
    e2e_click "$editor" 747 27
    e2e_wait_for "Drop asks again" 5 asked
    e2e_screenshot drop-asked-after-retry
    e2e_answer_alert Return
    e2e_wait_equal "the next one fails for the same cause" "10 1" 10 counts
    e2e_check "and raises no new alert" bash -c "! tail -n +$((mark + 1)) '$E2E_LOG' | grep -q 'notifying error'"
    # Room again: the held reports go out on their own, nothing counting.
    rm -f "$full/filler"
    e2e_equal "nothing counts" 0 "$(e2e_sql "SELECT COUNT(*) FROM TimeRecord WHERE cState = 0")"
    e2e_wait_equal "with room again, the held reports are written on their own" 0 60 queued
    lines=$(python3 - "$full/hours.csv" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
lines = [l for l in data[2:].decode("utf-16-be").split("\r") if l]
print("mark" if data.startswith(b"\xfe\xff") else "no mark", len(lines), "' =2+3;x" in lines)
PY
)
    e2e_equal "a new UTF-16 file starts with its mark, holds each report once, the formula as text" \
        "mark 10 True" "$lines"
    e2e_quit

    # A report exported into the full folder tells the user which file and why.
    fill "$full"
    csv "$full" 4 False
    backlog 1 "Exported"
    rm -f "$queue"
    export_report
    e2e_wait_log "the failed export is told to the user" 10 "$mark" "notifying error"
    e2e_check "the export names its file" bash -c "tail -n +$((mark + 1)) '$E2E_LOG' | grep -q 'report export of extension'"
    e2e_settle
    e2e_screenshot export-failed
    # The failure stops nothing: with room again, the same menu entry exports.
    rm -f "$full/filler"
    exported() {
        python3 -c "import sys; d = open(sys.argv[1], 'rb').read()
t = d[2:].decode('utf-16-be') if d.startswith(b'\xfe\xff') else d.decode('utf-8', 'replace')
sys.exit(0 if 'Exported;x' in t else 1)" "$full/hours.csv"
    }
    e2e_click "$window" 148 33 # the export menu
    e2e_wait_popup "$window" >/dev/null
    e2e_key Down Return
    e2e_wait_for "with room again the export writes its line" 10 exported
    e2e_quit
    umount "$full" && mounts=${mounts#"$full "}
else
    e2e_log "no tmpfs can be mounted here: the full disk is not tried"
fi

# A report exported with a billing calendar extension into a large calendar file on a full disk:
# the file is written on a worker after the export answered, and fails; the user is told, and the
# work-time is neither billed nor linked, so that a next export writes it.
calendars="$e2e_scratch/calendars"
mkdir -p "$calendars"
if mount -t tmpfs -o size=1m tmpfs "$calendars" 2>/dev/null; then
    mounts="$calendars $mounts"
    python3 - "$calendars/Big.ics" <<'PY'
import sys
events = "".join("BEGIN:VEVENT\r\nUID:e2e-big-%d\r\nDTSTAMP:20200101T000000Z\r\nDTSTART:20200101T%02d0000Z\r\n"
                 "SUMMARY:Older event %d of another program\r\nEND:VEVENT\r\n" % (n, n % 24, n) for n in range(2500))
open(sys.argv[1], "w", newline="").write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//e2e//EN\r\n" + events + "END:VCALENDAR\r\n")
PY
    e2e_check "the calendar file is one the store writes on a worker" test "$(stat -c %s "$calendars/Big.ics")" -gt 262144
    big_sum=$(md5sum <"$calendars/Big.ics")
    fill "$calendars"
    extension "{'ExtensionClass': 'ExtensionCalendar', 'ExtensionTitle': 'Big calendar', 'internalUUID': 'E2E-CAL',
        'LifeReporting': False, 'FlagAsBilled': True, 'ShowInExportMenu': True, 'Calendar': ['Big'],
        'Title': [{'Placeholder': 'title', 'Name': 'Title'}], 'Notes': [], 'Location': [], 'URL': [],
        'RecogniseEventChanges': False}"
    python3 - "$E2E_SETTINGS" "$calendars" <<'PY'
import plistlib, sys
path, root = sys.argv[1:]
with open(path, "rb") as f:
    s = plistlib.load(f)
s["CalendarFolders"] = [root]
with open(path, "wb") as f:
    plistlib.dump(s, f)
PY
    backlog 1 "Exported"
    rm -f "$queue"
    export_report
    e2e_wait_log "the failed calendar write is told to the user" 20 "$mark" "notifying error"
    e2e_quit
    e2e_equal "the calendar file is as it was" "$big_sum" "$(md5sum <"$calendars/Big.ics")"
    e2e_equal "the work-time is not billed" 0 "$(e2e_sql "SELECT COUNT(*) FROM TimeRecord WHERE pk >= 900000 AND billed IS NOT NULL")"
    e2e_equal "nor linked to an event" 0 "$(e2e_sql "SELECT COUNT(*) FROM ExtensionIdentifier WHERE extensionID = 'E2E-CAL'")"
    umount "$calendars" && mounts=${mounts#"$calendars "}
    python3 - "$E2E_SETTINGS" <<'PY'
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    s = plistlib.load(f)
s.pop("CalendarFolders", None)
with open(sys.argv[1], "wb") as f:
    plistlib.dump(s, f)
PY
else
    e2e_log "no tmpfs can be mounted here: the full calendar disk is not tried"
fi

# A CSV file that is a link (to a file kept in a synced folder, say) is not written through.
linked="$e2e_scratch/linked"
mkdir -p "$linked" "$e2e_scratch/synced"
printf 'kept' >"$e2e_scratch/synced/hours.csv"
ln -s "$e2e_scratch/synced/hours.csv" "$linked/hours.csv"
csv "$linked" 4 True
backlog 1
e2e_start
e2e_wait_launched
e2e_wait_for "the report says the file is a link and how to mend it" 20 grep -q "does not write through links" "$queue"
e2e_equal "the file behind the link is left alone" kept "$(cat "$e2e_scratch/synced/hours.csv")"
e2e_check "the link stays a link" test -L "$linked/hours.csv"
e2e_quit

# Scripts: what one leaves running ends with its call; one that does not answer is told so.
scripts="$XDG_DATA_HOME/Vorlo/Scripts"
mkdir -p "$scripts" && chmod 700 "$scripts"
# Each names the process it leaves in a file: other runs of this script may sleep on the machine.
printf '#!/bin/sh\nsleep 217 >/dev/null 2>&1 &\necho $! >"%s/left.pid"\necho ok\n' "$e2e_scratch" >"$scripts/leaves.sh"
printf '#!/bin/sh\necho $$ >"%s/hung.pid"\nexec sleep 219\n' "$e2e_scratch" >"$scripts/hangs.sh"
# gone <file>: the process named in the file has ended (it may stay a zombie for a while, when
# the process that took it over does not reap it at once).
gone() {
    [ -s "$1" ] || return 1
    local state
    state=$(ps -o stat= -p "$(cat "$1")" 2>/dev/null)
    [ -z "$state" ] || [[ "$state" == Z* ]]
}
chmod 700 "$scripts/leaves.sh" "$scripts/hangs.sh"
script() {
    extension "{'ExtensionClass': 'ExtensionScript', 'ExtensionTitle': 'Script', 'internalUUID': 'E2E-X',
        'LifeReporting': True, 'FlagAsBilled': False, 'ShowInExportMenu': False, 'ScriptName': '$1',
        'Parameter': [{'Placeholder': 'title', 'Name': 'Title'}], 'RequestOnStart': False}"
}
script leaves.sh
backlog 1
e2e_start
e2e_wait_launched
e2e_wait_equal "the script's report is answered" 0 20 queued
e2e_wait_for "what the script left running ends with its call" 10 gone "$e2e_scratch/left.pid"
e2e_quit
script hangs.sh
backlog 1
e2e_start
e2e_wait_launched
mark=$(e2e_log_mark)
# The notice writes the 30 in the locale's digits.
e2e_wait_log "a script that does not answer is told so after 30 s" 60 "$mark" 'did not answer within [^ ]+ s'
e2e_wait_for "and it is ended" 10 gone "$e2e_scratch/hung.pid"
e2e_quit
e2e_end
