#!/bin/bash
# Counting as a user starts it: the search button, the work-time's name typed into the search
# field and Return start a work-time; the stop button that shows on its row stops it.
. "$(dirname "$0")/lib.sh"
e2e_begin
e2e_write_settings showWelcomeScreen false
e2e_start
window=$(e2e_main_window)
e2e_check "the main window opens" test -n "$window"

e2e_click "$window" 52 33 # the search mode button; the field slides in
e2e_type "Writing report"
e2e_key Return
e2e_wait_equal "Return in the search field starts a work-time of that name" "Writing report|0" 5 \
    e2e_sql "SELECT title, cState FROM TimeRecord"
e2e_screenshot counting

# The first row's stop button: the row is 38 points high below the 50-point band.
e2e_hover "$window" 205 69
e2e_screenshot hover-buttons
e2e_click "$window" 313 69
e2e_wait_equal "the row's stop button stops it" "Writing report|1" 5 e2e_sql "SELECT title, cState FROM TimeRecord"
e2e_check "one work-time in all" test "$(e2e_sql 'SELECT COUNT(*) FROM TimeRecord')" = 1
e2e_screenshot stopped
e2e_end
