#!/bin/bash
# Opening a CSV file in the running program: the open panel chooses the file by its typed path,
# its lines show in a document window, an edit is saved back into the file in the file's own
# encoding and line ends, and a file that is no text is refused with an alert.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor"
e2e_begin

docs="$HOME/Documents"
mkdir -p "$docs"
# Latin 1, lines ended by carriage returns, as the CSV extension writes them.
printf 'Date;Title;Duration\r2026-12-01;Design review;1:30\r2026-12-02;Z\xfcrich visit;0:45' >"$docs/hours.csv"
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR' >"$docs/broken.csv"

on_bus() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.vorlo.Vorlo 2>/dev/null | grep -q true
}
open_panel() {
    e2e_wait_for "vorlo answers on the bus" 10 on_bus
    dbus-send --session --dest=org.vorlo.Vorlo --type=method_call /org/vorlo/Vorlo org.vorlo.Vorlo.ShowOpenPanel
    e2e_wait_window '^Open$' 10
}
# painted <window id>: the window's text area shows on the screen (white where no text is).
painted() {
    local x y w h
    read -r x y w h <<<"$(e2e_geometry "$1")"
    [ "$(e2e_pixel $((x + w / 2)) $((y + h - 40)))" = "255,255,255" ]
}
vorlo_windows() { e2e_search --onlyvisible --name '^Vorlo$' | sort; }

e2e_start
e2e_main_window 10 >/dev/null
e2e_wait_launched
e2e_settle

panel=$(open_panel)
e2e_check "the open panel shows" test -n "$panel"
e2e_screenshot open-panel
# Typing a path into the panel's name field and Return opens that file.
e2e_type "$docs/hours.csv"
e2e_key Return
window=$(e2e_wait_window '^hours$' 10)
e2e_check "the file opens in a window named after it" test -n "$window"
e2e_check "the open panel has gone" test -z "$(e2e_window '^Open$')"
e2e_wait_for "the document window is painted" 5 painted "$window"
e2e_screenshot document-opened

# An added line (a Tab in it is typed, not a move to the buttons), saved with the keyboard, goes
# into the file as it was written; a right click on the text offers the edits.
e2e_click "$window" 300 200
e2e_key ctrl+End Return
e2e_type "2026-12-03;Invoice;0:15"
e2e_key Tab
e2e_type "Acme"
e2e_wait_window '^hours\*$' 5 >/dev/null
e2e_check "the window shows the unsaved edit" test -n "$(e2e_window '^hours\*$')"
e2e_screenshot document-edited
e2e_click "$window" 300 200 3
menu=$(e2e_wait_popup "$window" 5)
e2e_check "a right click opens the edit menu" test -n "$menu"
e2e_screenshot document-menu
e2e_key Escape
shown() { e2e_search --onlyvisible --class vorlo | grep -qx "$1"; }
e2e_wait_for "the menu closes" 5 eval '! shown "${menu%% *}"'
e2e_key ctrl+s
e2e_wait_window '^hours$' 5 >/dev/null
printf 'Date;Title;Duration\r2026-12-01;Design review;1:30\r2026-12-02;Z\xfcrich visit;0:45\r2026-12-03;Invoice;0:15\tAcme' >"$e2e_scratch/expected.csv"
e2e_check "the saved file holds the new line, in Latin 1 with carriage returns" \
    cmp -s "$docs/hours.csv" "$e2e_scratch/expected.csv"
e2e_check "no copy of the file is left beside it" test "$(ls -A "$docs" | wc -l)" -eq 2

# A file that is no text: an alert names it, and nothing else opens or changes.
before=$(vorlo_windows)
panel=$(open_panel)
e2e_type "$docs/broken.csv"
e2e_key Return
alert=""
for _ in $(seq 50); do
    alert=$(comm -13 <(echo "$before") <(vorlo_windows) | head -n1)
    [ -n "$alert" ] && break
    sleep 0.1
done
e2e_check "an alert tells why the file does not open" test -n "$alert"
e2e_settle
e2e_screenshot not-text-alert
e2e_key Return
alert_gone() { test -z "$(comm -13 <(echo "$before") <(vorlo_windows))"; }
e2e_wait_for "the alert has gone" 5 alert_gone && e2e_check "the alert has gone" true
e2e_equal "only the first document is open" 1 "$(e2e_search --onlyvisible --name '^(hours|broken)' | wc -l)"
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR' >"$e2e_scratch/broken.csv"
e2e_check "the refused file is untouched" cmp -s "$e2e_scratch/broken.csv" "$docs/broken.csv"

# Opening the open file again brings its window back instead of a second one.
open_panel >/dev/null
e2e_type "$docs/hours.csv"
e2e_key Return
e2e_wait_window '^hours$' 5 >/dev/null
e2e_equal "one window for the file" 1 "$(e2e_search --onlyvisible --name '^hours' | wc -l)"

# The print panel, whose module the program loads at the first print, opens on the window; with
# no printer on this machine it offers a PDF file, which its Print button writes.
e2e_focus "$window"
e2e_key ctrl+p
printing=$(e2e_wait_window '^Print' 10)
e2e_check "the print panel shows" test -n "$printing"
e2e_screenshot print-panel
e2e_key Return
e2e_wait_for "the document is printed into a PDF file" 10 sh -c "head -c 5 '$HOME/print.pdf' 2>/dev/null | grep -q '%PDF-'"
e2e_check "the print panel closes" test -z "$(e2e_window '^Print')"
e2e_quit

# A live CSV extension writing into that same file waits while the open panel is shown: its
# queued report, worked 2 s after launch, stays queued, and goes out at the next pass once the
# panel has gone.
buid=E2E-LIVE-0000-0000-000000000001
now=$(date +%s)
sqlite3 "$E2E_STORE" "
    INSERT INTO TimeRecord (pk, buid, cStartDate, cDuration, cState, title, timeline)
        VALUES (900001, '$buid', $((now - 3600)), 1800, 1, 'Live', (SELECT MIN(pk) FROM Timeline));
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', 900001);"
# queue_live_report: the extension set up and its report queued, as a run that ended left them.
queue_live_report() {
    python3 - "$E2E_SETTINGS" "$XDG_DATA_HOME/Vorlo/ProcessingExtensions.log" "$docs" "$buid" <<'PY'
import datetime, plistlib, sys
settings_path, queue_path, folder, buid = sys.argv[1:]
with open(settings_path, 'rb') as f:
    settings = plistlib.load(f)
settings['Extensions'] = [{
    'ExtensionClass': 'ExtensionCSV', 'ExtensionTitle': 'Hours', 'internalUUID': 'E2E-CSV',
    'LifeReporting': True, 'FlagAsBilled': False, 'ShowInExportMenu': True,
    'FilePath': ['hours'], 'Content': [{'Placeholder': 'title', 'Name': 'Title'}], 'FileTags': [],
    'Header': False, 'FileEncoding': 5, 'FileMode': 1, 'PathData': folder.encode()}]
with open(settings_path, 'wb') as f:
    plistlib.dump(settings, f)
with open(queue_path, 'wb') as f:
    plistlib.dump([{'ExtensionID': 'E2E-CSV', 'Timestamp': datetime.datetime.utcnow(), 'Mode': 2,
                    'Processing': False, 'TimeRecordID': '', 'TimeRecordBUID': buid}], f)
PY
}
e2e_debug_log extensions.csv
write_waited() { [ "$(e2e_since_start '^vorlo.extensions.csv: a write waits for the next pass')" -gt 0 ]; }
report_queued() { grep -q "$buid" "$XDG_DATA_HOME/Vorlo/ProcessingExtensions.log"; }
# The queue's first pass comes 2 s after the launch. On a loaded machine the panel, asked for on
# the bus, can come later than that, and the report has then rightly gone out before it: such a
# run shows nothing and is made again, with the file as it was.
for attempt in 1 2 3; do
    cp "$e2e_scratch/expected.csv" "$docs/hours.csv"
    queue_live_report
    started=$(date +%s%N)
    e2e_start
    panel=$(open_panel)
    late=$(( ($(date +%s%N) - started) / 1000000 >= 1500 ))
    [ "$late" -eq 1 ] && [ "$attempt" -lt 3 ] && ! write_waited && ! report_queued || break
    e2e_log "the panel came after the queue's first pass; run again"
    e2e_quit
done
e2e_check "the open panel shows at launch" test -n "$panel"
e2e_wait_for "the queued report waits while the panel is shown" 15 write_waited
e2e_check "nothing is written while the panel is shown" cmp -s "$docs/hours.csv" "$e2e_scratch/expected.csv"
e2e_screenshot panel-at-launch
e2e_check "its report stays queued while the panel is shown" report_queued
# The main window comes up at launch too and may have the keyboard: the panel gets it back.
e2e_focus "$panel"
e2e_key Escape
e2e_check "the panel has gone" test -z "$(e2e_window '^Open$')"
# Once the panel has gone, the next pass writes it: the retry of reports that wrote nothing, or
# Apply in the extension editor, which works the queue again at once.
dbus-send --session --dest=org.vorlo.Vorlo --type=method_call /org/vorlo/Vorlo org.vorlo.Vorlo.OpenExtensionEditor
editor=$(e2e_wait_window '^Extensions$' 10)
e2e_click "$editor" 746 414
e2e_screenshot editor-applied
printf '\rLive' >>"$e2e_scratch/expected.csv"
e2e_wait_for "the held line is written then" 10 cmp -s "$docs/hours.csv" "$e2e_scratch/expected.csv"

e2e_end
