#!/bin/bash
# A queued live report to a CSV extension, with vorlo killed again and again while it publishes:
# the line is in the file once and its link is in the store. A second report whose file name
# the system refuses fails alone and is shown: one notice, and the extension editor's problem
# row, whose Drop takes it out of the queue. The application folder and store stay private.
. "$(dirname "$0")/lib.sh"
command -v python3 >/dev/null 2>&1 || { echo "skipped: python3 is missing"; exit 77; }
e2e_begin

e2e_start
e2e_wait_for "the first start makes the store" 10 test -f "$E2E_STORE"
e2e_wait_launched
e2e_quit

out="$e2e_scratch/out"
mkdir -p "$out"
queue="$XDG_DATA_HOME/Vorlo/ProcessingExtensions.log"
good=E2E-GOOD-0000-0000-000000000001
bad=E2E-BAD-0000-0000-000000000002
now=$(date +%s)
e2e_sql "SELECT 1" >/dev/null
sqlite3 "$E2E_STORE" "
    INSERT INTO TimeRecord (pk, buid, cStartDate, cDuration, cState, title, timeline)
        VALUES (900001, '$good', $((now - 3600)), 1800, 1, 'A', (SELECT MIN(pk) FROM Timeline));
    INSERT INTO TimeRecord (pk, buid, cStartDate, cDuration, cState, title, timeline)
        VALUES (900002, '$bad', $((now - 1800)), 600, 1, 'Client A/B', (SELECT MIN(pk) FROM Timeline));
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', 900002);"

# One live CSV extension writing "<title>.csv" in $out, and a queue holding both stop reports.
python3 - "$E2E_SETTINGS" "$queue" "$out" "$good" "$bad" <<'EOF'
import datetime, plistlib, sys
settings_path, queue_path, folder, good, bad = sys.argv[1:]
with open(settings_path, 'rb') as f:
    settings = plistlib.load(f)
settings['Extensions'] = [{
    'ExtensionClass': 'ExtensionCSV', 'ExtensionTitle': 'Hours', 'internalUUID': 'E2E-CSV',
    'LifeReporting': True, 'FlagAsBilled': False, 'ShowInExportMenu': True,
    'FilePath': [{'Placeholder': 'title', 'Name': 'Title'}],
    'Content': [{'Placeholder': 'title', 'Name': 'Title'}, ';x'], 'FileTags': [],
    'Header': False, 'FileEncoding': 4, 'FileMode': 1, 'PathData': folder.encode()}]
with open(settings_path, 'wb') as f:
    plistlib.dump(settings, f)
now = datetime.datetime.utcnow()
entries = [{'ExtensionID': 'E2E-CSV', 'Timestamp': now, 'Mode': 2, 'Processing': False,
            'TimeRecordID': '', 'TimeRecordBUID': buid} for buid in (bad, good)]
entries.append({'Mode': 2, 'TimeRecordBUID': 'names no extension'})
with open(queue_path, 'wb') as f:
    plistlib.dump(entries, f)
EOF

lines() { [ -f "$out/A.csv" ] && tr '\r' '\n' <"$out/A.csv" | grep -c . || echo 0; }
links() {
    e2e_sql "SELECT COUNT(*) FROM ExtensionIdentifier e JOIN TimeRecord t ON e.timeRecord = t.pk
             WHERE t.buid = '$good' AND e.identifier = 'LINE:1' AND e.extensionID = 'E2E-CSV'"
}

# The queue is worked 2 s after launch: kill -9 around that moment, each time sooner or later.
# These runs go as a user starts the program: no logging rules of our own.
killed_log="$e2e_out/killed-runs.log"
: >"$killed_log"
for delay in 1.9 2.0 2.05 2.1 2.15 2.2 2.3 2.5 3.0; do
    env -u QT_LOGGING_RULES "$VORLO_BINARY" >>"$killed_log" 2>&1 &
    pid=$!
    if [ "$delay" = 1.9 ]; then
        # The first start finds the unreadable entry: a notice that holds nothing up.
        sleep 1.5
        e2e_screenshot queue-notice
        sleep 0.4
    else
        sleep "$delay"
    fi
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    e2e_check "after a kill at ${delay} s the line is written at most once" test "$(lines)" -le 1
done

e2e_check "the unreadable entry alone is set aside" test -n "$(ls "$queue".damaged-* 2>/dev/null)"
if [ "${E2E_BUILD_TYPE:-}" != "Debug" ]; then
    e2e_check "a release build prints no debug messages" test -z "$(grep -E 'Saved [0-9]+ inserted|Opened store' "$killed_log")"
fi
e2e_check "but its warnings" grep -q "could not write work-time" "$killed_log"

e2e_start
# The killed runs may have written it: the queue is read at launch, so that comes first.
e2e_wait_launched
e2e_wait_equal "the line is in the file once" 1 10 lines
e2e_wait_equal "its link is in the store" 1 10 links
e2e_equal "the file holds the line as written" "A;x" "$(cat "$out/A.csv")"
e2e_check "the refused file name wrote nothing" test "$(ls "$out")" = "A.csv"
e2e_wait_equal "the refused report stays queued alone" 1 5 \
    python3 -c "import plistlib,sys; print(len(plistlib.load(open(sys.argv[1],'rb'))))" "$queue"
e2e_check "its error is kept with it" grep -q "File path is not valide" "$queue"
e2e_wait_for "the refused report is tried again on its own" 10 grep -q "could not write work-time $bad" "$E2E_LOG"

e2e_equal "the application folder is private" 700 "$(stat -c %a "$XDG_DATA_HOME/Vorlo")"
e2e_equal "the store is private" 600 "$(stat -c %a "$E2E_STORE")"
e2e_equal "the queue file is private" 600 "$(stat -c %a "$queue")"
# The refused report is shown, not only logged: the user was told when it first failed, not again
# once its error was kept (a kill between the two may tell it twice), and the extension editor's
# problem row names the work-time and offers Try Again and Drop.
e2e_check "the user is told of the refused report" grep -q 'notifying error VorloFile 4' "$killed_log"
e2e_equal "but not at every launch" 0 "$(grep -c 'notifying error VorloFile 4' "$E2E_LOG")"
dbus-send --session --dest=org.vorlo.Vorlo --type=method_call /org/vorlo/Vorlo org.vorlo.Vorlo.OpenExtensionEditor
editor=$(e2e_wait_window '^Extensions$' 10)
e2e_check "the extension editor opens" test -n "$editor"
read -r ex ey ew eh <<<"$(e2e_geometry "$editor")"
red_pixels() {
    import -window root -crop "${3}x${4}+${1}+${2}" -depth 8 txt:- 2>/dev/null |
        sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
        awk '$1 > 140 && $2 < 70 && $3 < 80 { n++ } END { print n + 0 }'
}
problem_row() { [ "$(red_pixels $((ex + 230)) $((ey + 2)) $((ew - 480)) 50)" -gt 20 ]; }
e2e_wait_for "the problem row shows the refused report" 5 problem_row && e2e_check "the problem row shows the refused report" true
e2e_screenshot refused-report
e2e_click "$editor" $((ew - 334)) 26 # Drop…, asked first
alert=$(e2e_wait_window '^Vorlo$|Drop' 5)
e2e_screenshot drop-asked
e2e_answer_alert Return
e2e_wait_for "the dropped report leaves the queue" 10 test ! -e "$queue"
no_problem_row() { ! problem_row; }
e2e_wait_for "the problem row goes" 5 no_problem_row && e2e_check "the problem row goes" true
e2e_screenshot report-dropped
e2e_end
