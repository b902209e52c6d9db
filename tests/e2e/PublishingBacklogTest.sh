#!/bin/bash
# A backlog of live reports to a CSV extension, in the real program: a quit signal ends the
# publishing pass at the next report and the program quits within 5 s, each line once; a full
# CSV folder holds the rest of the pass back at its first failure, so the window keeps answering,
# and the failure names its cause; and when the queue's own file cannot be written, no line is
# written that a relaunch would write again.
. "$(dirname "$0")/lib.sh"
command -v python3 >/dev/null 2>&1 || { echo "skipped: python3 is missing"; exit 77; }
e2e_begin
mounts=""
trap 'for m in $mounts; do umount "$m" 2>/dev/null; done; e2e_cleanup' EXIT

e2e_write_settings showWelcomeScreen false
e2e_start
e2e_wait_launched
e2e_quit
queue="$XDG_DATA_HOME/Vorlo/ProcessingExtensions.log"

# backlog <folder> <count>: finished work-times "T<n>" and a queue holding the stop report of
# each for a live CSV extension that writes "<title>;x" into <folder>/hours.csv.
backlog() {
    local folder=$1 count=$2 now
    now=$(date +%s)
    python3 - "$E2E_STORE" "$E2E_SETTINGS" "$queue" "$folder" "$count" "$now" <<'PY'
import datetime, plistlib, sqlite3, sys
store, settings, queue, folder, count, now = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), int(sys.argv[6])
db = sqlite3.connect(store)
db.execute("DELETE FROM TimeRecord WHERE pk >= 900000")
db.execute("DELETE FROM ExtensionIdentifier")
rows = [(900000 + n, "E2E-%d" % n, now - 86400 + n, 60, 1, "T%d" % n) for n in range(count)]
db.executemany("INSERT INTO TimeRecord (pk, buid, cStartDate, cDuration, cState, title, timeline) "
               "VALUES (?, ?, ?, ?, ?, ?, (SELECT MIN(pk) FROM Timeline))", rows)
db.execute("INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', ?)", (900000 + count,))
db.commit()
with open(settings, "rb") as f:
    s = plistlib.load(f)
s["Extensions"] = [{"ExtensionClass": "ExtensionCSV", "ExtensionTitle": "Hours", "internalUUID": "E2E-CSV",
    "LifeReporting": True, "FlagAsBilled": False, "ShowInExportMenu": True, "FilePath": ["hours"],
    "Content": [{"Placeholder": "title", "Name": "Title"}, ";x"], "FileTags": [], "Header": False,
    "FileEncoding": 4, "FileMode": 1, "PathData": folder.encode()}]
with open(settings, "wb") as f:
    plistlib.dump(s, f)
stamp = datetime.datetime.utcnow()
entries = [{"ExtensionID": "E2E-CSV", "Timestamp": stamp, "Mode": 2, "Processing": False, "TimeRecordID": "",
            "TimeRecordBUID": "E2E-%d" % n} for n in range(count)]
with open(queue, "wb") as f:
    plistlib.dump(entries, f)
PY
}
lines() { cat "$1/hours.csv" 2>/dev/null | tr '\r' '\n' | awk 'NF { n++ } END { print n + 0 }'; }
twice() { cat "$1/hours.csv" 2>/dev/null | tr '\r' '\n' | sort | uniq -d | awk 'NF { n++ } END { print n + 0 }'; }
queued() { [ -f "$queue" ] && python3 -c "import plistlib,sys; print(len(plistlib.load(open(sys.argv[1],'rb'))))" "$queue" || echo 0; }

# A quit signal in the middle of a long pass.
out="$e2e_scratch/out"
mkdir -p "$out"
backlog "$out" 6000
e2e_start
e2e_wait_for "the pass has begun" 20 test -s "$out/hours.csv"
before=$(date +%s%N)
kill -TERM "$e2e_vorlo_pid"
tries=0
while kill -0 "$e2e_vorlo_pid" 2>/dev/null && [ $tries -lt 300 ]; do sleep 0.05; tries=$((tries + 1)); done
took=$((($(date +%s%N) - before) / 1000000))
e2e_check "a quit signal is served within 5 s (took $took ms)" test "$took" -lt 5000
wait "$e2e_vorlo_pid"
status=$?
e2e_vorlo_pid=""
e2e_equal "vorlo exits with status 0" 0 "$status"
written=$(lines "$out")
e2e_check "the pass ended early ($written of 6000 written)" test "$written" -lt 6000
e2e_equal "the rest stays queued" $((6000 - written)) "$(queued)"
e2e_equal "no line is written twice" 0 "$(twice "$out")"
e2e_quit

# fill <folder> <bytes>: leaves about that much room on the folder's file system.
fill() {
    dd if=/dev/zero of="$1/filler" bs=4k 2>/dev/null
    [ "$2" -gt 0 ] && truncate -s "-$2" "$1/filler"
    sync
}

# The CSV folder on a full disk: the first failure holds back the rest of the pass.
full="$e2e_scratch/full"
mkdir -p "$full"
if mount -t tmpfs -o size=256k tmpfs "$full" 2>/dev/null; then
    mounts="$full $mounts"
    fill "$full" 0
    backlog "$full" 600
    e2e_start
    window=$(e2e_main_window)
    mark=$(e2e_log_mark)
    e2e_wait_log "the first report fails on the full disk" 20 "$mark" "could not write work-time"
    # The window answers at once, while the rest of the pass would be trying the disk.
    before=$(date +%s%N)
    e2e_input 1 xdotool key --window "$window" shift
    took=$((($(date +%s%N) - before) / 1000000))
    e2e_check "the window answers a key within a second (took $took ms)" test "$took" -lt 1000
    e2e_equal "one report of the pass tried the disk" 1 \
        "$(tail -n "+$((mark + 1))" "$E2E_LOG" | grep -c 'could not write work-time')"
    e2e_wait_for "the failure names its cause" 5 grep -q "No space left on the disk that holds" "$queue"
    e2e_equal "every report stays queued" 600 "$(queued)"
    e2e_quit
    umount "$full" && mounts=${mounts#"$full "}
else
    e2e_log "no tmpfs can be mounted here: the full disk is not tried"
fi

# The queue's own file cannot be rewritten (the application folder is full): nothing is written
# that a relaunch would write again, and the extension shows why.
app="$XDG_DATA_HOME/Vorlo"
out="$e2e_scratch/out2"
mkdir -p "$out"
backlog "$out" 300
mv "$app" "$app.copy" && mkdir "$app" && chmod 700 "$app"
if mount -t tmpfs -o size=64m,mode=0700 tmpfs "$app" 2>/dev/null; then
    mounts="$app $mounts"
    cp -a "$app.copy/." "$app/"
    # Room for the store's own files, not for a new copy of the queue.
    fill "$app" $((48 * 1024))
    e2e_start
    e2e_wait_launched
    mark=$(e2e_log_mark)
    e2e_wait_log "the extension stops: its progress cannot be noted" 20 "$mark" "pending reports could not be saved"
    e2e_equal "no line is written" 0 "$(lines "$out")"
    e2e_quit
    rm -f "$app/filler"
    e2e_start
    e2e_wait_equal "with room again every report is written" 0 60 queued
    e2e_equal "each line once" "300 0" "$(lines "$out") $(twice "$out")"
    e2e_quit
    cp -a "$app/." "$app.copy/" 2>/dev/null
    umount "$app" && mounts=${mounts#"$app "}
else
    e2e_log "no tmpfs can be mounted here: the full application folder is not tried"
fi
rmdir "$app" 2>/dev/null; [ -d "$app" ] || mv "$app.copy" "$app"
e2e_end
