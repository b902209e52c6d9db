#!/bin/bash
# A report exported with the CSV extension into an existing file, in the real program: its lines
# are built as live lines are (a value with the separator or a quote is quoted, one that starts
# a formula gets an apostrophe), they follow the file's own line ends, durations read hours and
# minutes; grouped by day, a line carries the group's title and its total in the report's
# currency, as the journal shows them.
# It runs in American English: its checks read the report's amounts as that writes them.
. "$(dirname "$0")/lib.sh"
e2e_english
command -v python3 >/dev/null 2>&1 || { echo "skipped: python3 is missing"; exit 77; }
e2e_begin
e2e_write_settings showWelcomeScreen false
e2e_start
e2e_wait_equal "the store is made" 1 10 e2e_sql "SELECT COUNT(*) FROM Timeline WHERE defunct IS NOT 1"
e2e_quit

out="$e2e_scratch/out"
mkdir -p "$out"
now=$(date +%s)
start=$(date -d "$(date +%F) 00:00" +%s)
e2e_sql_write "UPDATE Timeline SET currency = 'EUR', revenuePerHour = 60;
    INSERT INTO TimeRecord (pk, buid, defunct, cStartDate, cDuration, cState, title, revenueBase, revenueFixed, currency, timeline, mainAdditionType)
    VALUES (90001, 'e2e-1', 0, $((start + 60)), 1800, 1, 'Smith, \"J\"; x', 60, 0, 'USD', (SELECT MIN(pk) FROM Timeline), 0),
           (90002, 'e2e-2', 0, $((start + 3600)), 180, 1, '=1+2', 60, 0, 'EUR', (SELECT MIN(pk) FROM Timeline), 0),
           (90003, 'e2e-3', 0, $((start + 7200)), 3, 1, '@SUM(A1)', 60, 0, 'EUR', (SELECT MIN(pk) FROM Timeline), 0);
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', 100000);"
# extension <file name>: the one CSV extension, writing "<title>;<duration>;<revenue>" into the
# folder "out", offered in the export menu.
extension() {
    python3 - "$E2E_SETTINGS" "$out" "$1" <<'PY'
import plistlib, sys
path, folder, name = sys.argv[1:]
with open(path, "rb") as f:
    s = plistlib.load(f)
s["DefaultCurrency"] = "EUR"
s["Extensions"] = [{"ExtensionClass": "ExtensionCSV", "ExtensionTitle": "Hours", "internalUUID": "E2E-CSV",
    "LifeReporting": False, "FlagAsBilled": False, "ShowInExportMenu": True,
    "FilePath": [name], "Content": [{"Placeholder": "title", "Name": "Title"}, ";",
        {"Placeholder": "duration", "Name": "Duration"}, ";",
        {"Placeholder": "revenue", "Name": "Revenue", "CurrenctSymbol": "timeRecordCurrency", "Decimals": 2}],
    "FileTags": [], "Header": False, "FileEncoding": 4, "FileMode": 1, "PathData": folder.encode()}]
with open(path, "wb") as f:
    plistlib.dump(s, f)
PY
}

export_report() {
    e2e_start
    window=$(e2e_main_window)
    e2e_check "the main window opens" test -n "$window"
    e2e_click "$window" 82 33  # the journal
    e2e_settle                 # the report panel slides in
    e2e_screenshot "journal-$1"
    e2e_click "$window" 148 33 # the export menu
    e2e_wait_popup "$window" >/dev/null
    e2e_key Down Return        # its one extension
    e2e_wait_for "the export writes $1" 10 test -f "$out/$1.csv" -a "$(stat -c %s "$out/$1.csv" 2>/dev/null || echo 0)" -gt 12
}

# An existing file with line feeds and a quoted field that holds one.
printf '"a\nb";1\n' >"$out/hours.csv"
extension hours
export_report hours
# The journal lists the newest first.
expected=$(printf '"a\nb";1\n'"'"'@SUM(A1);0:00;€0.05\n'"'"'=1+2;0:03;€3.00\n"Smith, ""J""; x";0:30;$30.00\n')
e2e_wait_equal "the lines follow the file's own line feeds, quoted and made safe" "$expected" 10 cat "$out/hours.csv"
e2e_check "no carriage return came in" test "$(tr -dc '\r' <"$out/hours.csv" | wc -c)" -eq 0
e2e_quit

# Grouped: one line for the group of today's work-times, whose first is counted in dollars while
# the report's currency is the euro.
e2e_sql_write "UPDATE Report SET groupBy = 1"
extension grouped
export_report grouped
line=$(cat "$out/grouped.csv")
e2e_log "the group line: $line"
title=${line%%;*}
rest=${line#*;}
e2e_check "the group line has a title of its own ('$title')" test -n "$title" -a "$title" != 'Smith, "J"; x'
e2e_equal "its duration is the group's" "0:33" "${rest%%;*}"
case "${rest#*;}" in
€*) e2e_check "its revenue is in the report's currency" true ;;
*) e2e_check "its revenue is in the report's currency ('${rest#*;}')" false ;;
esac
e2e_end
