#!/bin/bash
# Ctrl+Z in the main window: a work-time deleted from the list comes back, and an undone
# deletion is saved like any edit.
. "$(dirname "$0")/lib.sh"
e2e_begin
e2e_write_settings showWelcomeScreen false
e2e_start
window=$(e2e_main_window)
e2e_check "the main window opens" test -n "$window"

e2e_click "$window" 52 33 # the search mode button
sleep 1
e2e_type "Writing report"
e2e_key Return
e2e_wait_equal "a work-time counts" "Writing report|0" 5 e2e_sql "SELECT title, cState FROM TimeRecord"
e2e_hover "$window" 205 69
e2e_click "$window" 313 69 # the row's stop button
e2e_wait_equal "it stops" "1" 5 e2e_sql "SELECT cState FROM TimeRecord"

e2e_click "$window" 120 69 # selects the row
e2e_key Delete
e2e_wait_equal "Delete removes it from the list" "1" 6 e2e_sql "SELECT IFNULL(defunct, 0) FROM TimeRecord"
e2e_screenshot deleted
e2e_key ctrl+z
e2e_wait_equal "Ctrl+Z brings it back" "0" 6 e2e_sql "SELECT IFNULL(defunct, 0) FROM TimeRecord"
e2e_screenshot undone
e2e_end
