#!/bin/bash
# The first work-time in one step: the empty list says to type what one works on and press
# Return. A click on its link, or typing straight into the window, does that, at any typing speed:
# Return starts what was typed, never an older work-time that matches its first letters.
. "$(dirname "$0")/lib.sh"
e2e_begin
e2e_write_settings showWelcomeScreen false
e2e_start
window=$(e2e_main_window)
e2e_check "the main window opens" test -n "$window"
e2e_wait_equal "the main window has the keyboard" "$window" 10 xdotool getwindowfocus
e2e_screenshot empty-list

counting() { e2e_sql "SELECT group_concat(title, ',') FROM TimeRecord WHERE cState = 0"; }

# The placeholder fills the list below the band: a click on its link line opens the search.
xdotool mousemove --window "$window" 215 244 click 1
xdotool type --delay 12 "Umbrella fix"
xdotool key Return
e2e_wait_equal "a click on the empty list, the name typed and Return start it" "Umbrella fix" 5 counting

# Typed into the list, 12 ms between keys: each name matches the one before in its first letters.
for n in 4 5 6; do
    xdotool type --delay 12 "Ursa minor $n"
    xdotool key Return
    e2e_wait_equal "'Ursa minor $n' typed fast and Return start it" "Ursa minor $n" 5 counting
done
e2e_equal "no older work-time was continued instead" "Umbrella fix|1,Ursa minor 4|1,Ursa minor 5|1,Ursa minor 6|1" \
    "$(e2e_sql "SELECT group_concat(title || '|' || n, ',') FROM (SELECT title, COUNT(*) AS n FROM TimeRecord GROUP BY title ORDER BY title)")"
e2e_screenshot counting
e2e_end
