#!/bin/bash
# The hover buttons after the list changed under a resting pointer: in search mode the pointer
# rests on the first row ("Beta") and shows its buttons; typing "Alph" puts "Alpha" in that row.
# The start button drawn there starts "Alpha", never "Beta".
. "$(dirname "$0")/lib.sh"
e2e_begin
e2e_write_settings showWelcomeScreen false
e2e_start
window=$(e2e_main_window)

start_from_search() { e2e_start_from_search "$window" "$1"; }
start_from_search "Alpha"
start_from_search "Beta"
e2e_hover "$window" 205 69
e2e_click "$window" 313 69 # stops "Beta"
e2e_wait_equal "nothing counts" 0 5 e2e_sql "SELECT COUNT(*) FROM TimeRecord WHERE cState = 0"

e2e_click "$window" 52 33 # search: "Beta", then "Alpha"
e2e_hover "$window" 205 69
e2e_hover "$window" 313 69
e2e_screenshot before-typing
e2e_type "Alph"
e2e_wait_list
e2e_screenshot after-typing
e2e_input 1 xdotool click 1
e2e_wait_equal "the button drawn on the 'Alpha' row starts 'Alpha'" "Alpha" 5 \
    e2e_sql "SELECT title FROM TimeRecord WHERE cState = 0"
e2e_equal "'Beta' stays stopped" 0 "$(e2e_sql "SELECT COUNT(*) FROM TimeRecord WHERE title = 'Beta' AND cState = 0")"
e2e_screenshot started
e2e_end
