#!/bin/bash
# A report of two timelines exported with the CSV extension into a window: the window and its
# save dialog take the report's name, not the first timeline's, and the dialog opens in the
# documents folder, then in the folder saved to last; never where the program was started.
. "$(dirname "$0")/lib.sh"
e2e_begin
e2e_write_settings showWelcomeScreen false
e2e_start
e2e_wait_equal "the store is made" 1 10 e2e_sql "SELECT COUNT(*) FROM Timeline WHERE defunct IS NOT 1"
e2e_quit
# Two work-times of today, for the first report (today's).
today=$(date +%Y-%m-%d)
e2e_sql_write "INSERT INTO Timeline (pk, buid, title, currency, displayPosition) VALUES (900001, 'E2E-ACME', 'Acme GmbH', 'EUR', 0);
    INSERT INTO TimeRecord (pk, buid, defunct, cStartDate, cDuration, cState, title, revenueBase, revenueFixed, currency, timeline, mainAdditionType)
    VALUES (90001, 'e2e-1', 0, $(date -d "$today 09:00" +%s), 1800, 1, 'Design', 60, 0, 'EUR', 900001, 0),
           (90002, 'e2e-2', 0, $(date -d "$today 10:00" +%s), 1800, 1, 'Review', 60, 0, 'EUR', 1, 0);
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', 100000);"
mkdir -p "$HOME/Documents" "$e2e_scratch/started-here"
cd "$e2e_scratch/started-here" || exit 1
e2e_start
window=$(e2e_main_window)
e2e_check "the main window opens" test -n "$window"

export_to_window() {
    e2e_click "$window" 82 33 # the journal
    e2e_settle                # the report panel slides in
    e2e_click "$window" 148 33 # the export menu
    e2e_wait_popup "$window" >/dev/null
    e2e_key Down Return # its first extension: the CSV one, into a window
}
export_to_window
document=$(e2e_wait_window '\.csv|CSV|Day|Week|Today|20[0-9][0-9]' 10)
e2e_check "the export opens a document window" test -n "$document"
title=$(xdotool getwindowname "$document" 2>/dev/null)
e2e_check "the window is not named after the first timeline ('$title')" test "${title#Acme}" = "$title"
save_as() {
    e2e_focus "$document"
    xdotool key ctrl+s
    panel=$(e2e_wait_window '^Save$' 10)
    e2e_check "Save opens the save dialog" test -n "$panel"
    e2e_screenshot "save-dialog-$2"
    e2e_focus "$panel"
    xdotool key ctrl+a
    xdotool type --delay 20 "$1"
    xdotool key Return
}
mkdir -p "$HOME/Invoices"
# The first dialog starts in the documents folder: a bare name is saved there... then into
# another folder by its path, where the next dialog starts.
save_as "first.csv" 1
e2e_wait_for "the first save lands in the documents folder" 10 test -f "$HOME/Documents/first.csv"
export_to_window
document=$(e2e_wait_window 'Today|Day|Week|20[0-9][0-9]' 10)
save_as "$HOME/Invoices/second.csv" 2
e2e_wait_for "a save by path lands there" 10 test -f "$HOME/Invoices/second.csv"
export_to_window
document=$(e2e_wait_window 'Today|Day|Week|20[0-9][0-9]' 10)
save_as "third.csv" 3
e2e_wait_for "the next dialog starts in the folder saved to last" 10 test -f "$HOME/Invoices/third.csv"
e2e_equal "nothing is saved where the program was started" "" "$(ls "$e2e_scratch/started-here")"
e2e_end
