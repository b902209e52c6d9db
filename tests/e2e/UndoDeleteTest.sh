#!/bin/bash
# Ctrl+Z in the main window brings back a deleted work-time: two work-times are started and
# stopped, the first row is selected with a click and deleted with the Delete key, the store
# loses it, and Ctrl+Z puts it back in the store and in the list.
. "$(dirname "$0")/lib.sh"
e2e_begin
e2e_write_settings showWelcomeScreen false
e2e_start
window=$(e2e_main_window)
e2e_check "the main window opens" test -n "$window"

start_and_stop() {
    e2e_start_from_search "$window" "$1"
    e2e_hover "$window" 205 69
    e2e_click "$window" 313 69 # the first row's stop button
    e2e_wait_equal "'$1' stops" 0 5 e2e_sql "SELECT COUNT(*) FROM TimeRecord WHERE cState = 0"
    e2e_settle
}
live() { e2e_sql "SELECT title FROM TimeRecord WHERE defunct IS NOT 1 ORDER BY title" | paste -sd,; }

start_and_stop "First task"
start_and_stop "Second task"
e2e_wait_equal "both are saved" "First task,Second task" 5 live

# The window's height follows the number of rows.
height() { read -r _ _ _ h <<<"$(e2e_geometry "$window")"; echo "$h"; }
two_rows=$(height)

# The newest work-time is the first row, 38 points high below the 50-point band.
e2e_click "$window" 120 69
e2e_screenshot selected
e2e_key Delete
e2e_wait_equal "Delete removes the selected work-time from the store" "First task" 5 live
fewer_rows() { [ "$(height)" -lt "$two_rows" ]; }
e2e_wait_for "and its row from the list" 5 fewer_rows
e2e_screenshot deleted

e2e_key ctrl+z
e2e_wait_equal "Ctrl+Z brings it back into the store" "First task,Second task" 5 live
e2e_wait_equal "and its row into the list" "$two_rows" 5 height
e2e_screenshot undone
e2e_equal "nothing counts" 0 "$(e2e_sql "SELECT COUNT(*) FROM TimeRecord WHERE cState = 0")"
e2e_end
