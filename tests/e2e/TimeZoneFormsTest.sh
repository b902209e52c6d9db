#!/bin/bash
# A work-time's times are written on the user's clock whatever zone and whatever form of TZ the
# session has: a live CSV report under a zone whose rules changed since ICU was built (Almaty,
# +5 since 2024), under TZ naming a zone file by its path, under a POSIX rule, and under a name
# without a zone file (UTC). Each start works a queued report of a work-time at 23:30 to 23:50 of
# the day before, local time.
# It runs in American English: its checks read the report's dates and times in Latin digits.
. "$(dirname "$0")/lib.sh"
e2e_english
command -v python3 >/dev/null 2>&1 || { echo "skipped: python3 is missing"; exit 77; }
e2e_begin
e2e_write_settings showWelcomeScreen false
e2e_start
e2e_wait_launched
e2e_quit

out="$e2e_scratch/out"
mkdir -p "$out"
queue="$XDG_DATA_HOME/Vorlo/ProcessingExtensions.log"

# report <tz> <zone the test computes in> <title>: one queued stop report of a work-time titled
# <title> at 23:30 to 23:50 yesterday in that zone, worked by a start under TZ=<tz>.
report() {
    local tz="$1" zone="$2" title="$3" pk="$4"
    local start yesterday
    # The day and the start are taken together, so that a midnight passing while the program
    # works the report does not move the day the line is expected on.
    read -r yesterday start < <(python3 -c "
import datetime, sys, zoneinfo
z = zoneinfo.ZoneInfo(sys.argv[1])
day = datetime.datetime.now(z).date() - datetime.timedelta(days=1)
print(day, int(datetime.datetime(day.year, day.month, day.day, 23, 30, tzinfo=z).timestamp()))" "$zone")
    sqlite3 "$E2E_STORE" "
        INSERT INTO TimeRecord (pk, buid, cStartDate, cDuration, cState, title, timeline)
            VALUES ($pk, 'E2E-ZONE-$pk', $start, 1200, 1, '$title', (SELECT MIN(pk) FROM Timeline));
        INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', $pk);"
    python3 - "$E2E_SETTINGS" "$queue" "$out" "E2E-ZONE-$pk" <<'PY'
import datetime, plistlib, sys
settings_path, queue_path, folder, buid = sys.argv[1:]
with open(settings_path, 'rb') as f:
    settings = plistlib.load(f)
day = {'Placeholder': 'startDate', 'Name': 'Start', 'DateFormat': 14}
start = {'Placeholder': 'startDate', 'Name': 'Start', 'TimeFormat': 4}
end = {'Placeholder': 'endDate', 'Name': 'End', 'TimeFormat': 4}
settings['Extensions'] = [{
    'ExtensionClass': 'ExtensionCSV', 'ExtensionTitle': 'Hours', 'internalUUID': 'E2E-CSV',
    'LifeReporting': True, 'FlagAsBilled': False, 'ShowInExportMenu': True,
    'FilePath': [{'Placeholder': 'title', 'Name': 'Title'}],
    'Content': [day, ';', start, ';', end], 'FileTags': [],
    'Header': False, 'FileEncoding': 4, 'FileMode': 1, 'PathData': folder.encode()}]
with open(settings_path, 'wb') as f:
    plistlib.dump(settings, f)
with open(queue_path, 'wb') as f:
    plistlib.dump([{'ExtensionID': 'E2E-CSV', 'Timestamp': datetime.datetime.utcnow(), 'Mode': 2,
                    'Processing': False, 'TimeRecordID': '', 'TimeRecordBUID': buid}], f)
PY
    TZ="$tz" e2e_start
    e2e_wait_launched
    e2e_wait_for "the report under TZ=$tz is written" 15 test -s "$out/$title.csv"
    e2e_quit
    e2e_equal "under TZ=$tz the line reads 23:30 to 23:50 of the day before" "$yesterday;23:30;23:50" \
        "$(tr -d '\r' <"$out/$title.csv")"
}

report Asia/Almaty Asia/Almaty Almaty 900101
report /usr/share/zoneinfo/America/Mexico_City America/Mexico_City Path 900102
report 'CET-1CEST,M3.5.0,M10.5.0/3' Europe/Berlin Rule 900103
# A name without a zone file counts in UTC, as the C library does.
report Nowhere/Zone UTC Nowhere 900104
e2e_end
