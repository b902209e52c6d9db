#!/bin/bash
# The list as it is drawn: its bottom corners rounded over the frame, the search field's cancel
# button only while the field holds text, and the hover buttons at their row's right end after
# a start from search under a pointer that stays where it clicked.
. "$(dirname "$0")/lib.sh"
e2e_begin
e2e_write_settings showWelcomeScreen false
e2e_start
window=$(e2e_main_window)
e2e_check "the main window opens" test -n "$window"

# The mean x, inside the window, of the accent-blue points of the start button on line y.
blue_x() {
    local y=$1
    read -r wx wy _ _ <<<"$(e2e_geometry "$window")"
    import -window root -crop "120x1+$((wx + 250))+$((wy + y))" -depth 8 txt:- 2>/dev/null |
        awk -v left=250 -F'[(),: ]+' 'NR > 1 && $5 - $3 > 40 { sum += $1; n++ } END { if (n) printf "%d\n", left + sum / n }'
}

start_from_search() { e2e_start_from_search "$window" "$1"; }
start_from_search "Alpha"
start_from_search "Beta"
e2e_hover "$window" 205 69
e2e_click "$window" 313 69 # stops "Beta"
e2e_wait_equal "nothing counts" 0 5 e2e_sql "SELECT COUNT(*) FROM TimeRecord WHERE cState = 0"

# The window's geometry once its height has settled after the stop.
e2e_settle
read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
e2e_equal "the list's bottom-left corner shows the frame" "74,74,74" "$(e2e_pixel $((wx + 4)) $((wy + wh - 6)))"
e2e_equal "the list's bottom-right corner shows the frame" "74,74,74" "$(e2e_pixel $((wx + ww - 6)) $((wy + wh - 6)))"

# Search: "Beta" then "Alpha"; the pointer rests on the start button of "Alpha" in row 2.
e2e_click "$window" 52 33
e2e_equal "the empty search field shows no cancel button" "36,36,36" "$(e2e_pixel $((wx + 369)) $((wy + 25)))"
e2e_hover "$window" 205 107
e2e_hover "$window" 313 107
x=$(blue_x 107)
e2e_check "the start button of 'Alpha' sits at its row's right end" test "${x:-0}" -ge 310 -a "${x:-0}" -le 316
e2e_input 1 xdotool click 1
e2e_wait_equal "'Alpha' counts" "Alpha" 5 e2e_sql "SELECT title FROM TimeRecord WHERE cState = 0"
# Back in the work-times: row 2 under the pointer is now a stopped one, its buttons drawn there.
e2e_wait_for "the buttons of row 2 sit at its right end" 5 \
    bash -c "x=\$($(declare -f blue_x e2e_geometry); window=$window; blue_x 107); test \"\${x:-0}\" -ge 310 -a \"\${x:-0}\" -le 316"
e2e_screenshot after-start

e2e_click "$window" 52 33
e2e_equal "the search field the program emptied shows no cancel button" "36,36,36" \
    "$(e2e_pixel $((wx + 369)) $((wy + 25)))"
e2e_screenshot search-again
e2e_end
