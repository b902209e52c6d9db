#!/bin/bash
# A calendar that another program renames (its displayname rewritten) while Vorlo runs: its
# event rows in search mode go by the new name, which the search finds, as the preferences pane
# shows it.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor"
# The fixture's events are Berlin wall-clock times.
export TZ=Europe/Berlin
e2e_begin
e2e_debug_log mainwindow
py=/usr/bin/python3
fixture="$XDG_DATA_HOME/CalendarFixture"
$py "$e2e_here/calendar_fixture.py" "$fixture" "$E2E_SETTINGS"

e2e_start
window=$(e2e_main_window)
e2e_check "the main window opens" test -n "$window"
e2e_focus "$window"
mark=$(e2e_log_mark)
e2e_click "$window" 51 33 # the search button
e2e_wait_log "search mode lists the offered items" 30 "$mark" "list shows [0-9]+ rows in search mode"
# rows <mark>: the row count of the last search-mode listing after the mark.
rows() {
    tail -n "+$(($1 + 1))" "$E2E_LOG" | grep -oE "list shows [0-9]+ rows in search mode" | tail -n1 | awk '{print $3}'
}
mark=$(e2e_log_mark)
e2e_type "Work"
e2e_wait_log "the calendar's name finds its events" 10 "$mark" "list shows ([3-9]|[1-9][0-9]+) rows in search mode"
e2e_settle
found=$(rows "$mark")
mark=$(e2e_log_mark)
e2e_key Escape
e2e_wait_log "Escape empties the search" 10 "$mark" "list shows [0-9]+ rows in search mode"

printf 'Office' >"$fixture/work/displayname"
mark=$(e2e_log_mark)
e2e_type "Office"
e2e_settle
e2e_wait_equal "the new name finds the same events" "$found" 15 rows "$mark"
e2e_screenshot renamed
e2e_end
