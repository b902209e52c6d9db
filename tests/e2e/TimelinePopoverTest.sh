#!/bin/bash
# The counter band's timeline button and its popover in the real program: opening changes
# nothing, a tile click makes its timeline current, "+" adds a numbered timeline that becomes
# current and shows its Defaults pane, a currency switch converts the hourly rate, archiving
# keeps the current timeline, and Delete soft-deletes a timeline and hands over to the first.
# It runs in American English: its checks mean a user whose own currency is the dollar and
# pick currencies by their English names.
. "$(dirname "$0")/lib.sh"
e2e_english
E2E_DESKTOP="compositor"
e2e_begin

e2e_start
window=$(e2e_wait_window '^Vorlo$' 10)
e2e_check "the main window opens" test -n "$window"
e2e_wait_equal "the default timeline is saved" 1 10 e2e_sql "SELECT COUNT(*) FROM Timeline WHERE defunct IS NOT 1"
first=$(e2e_sql "SELECT buid FROM Timeline")
e2e_wait_equal "the first timeline is current" "$first" 10 e2e_setting DefaultTimeline
read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
band_button_x=$((ww - 320 + 174))

open_popover() {
    e2e_input 1 xdotool mousemove --window "$window" "$band_button_x" 25 click 1
    popover=$(e2e_wait_window '^Timelines$' 5)
    [ -n "$popover" ] || return 1
    read -r px py pw ph <<<"$(e2e_geometry "$popover")"
    # The content sits beside the arrow: on the left edge when the popover opens to the right.
    cx=4
    [ "$((px + pw))" -le "$((wx + ww))" ] && [ "$px" -gt "$((wx + band_button_x))" ] && cx=15
    e2e_settle
}
popover_click() { e2e_input 1 xdotool mousemove --window "$popover" "$((cx + $1))" "$((4 + $2))" click 1; }

open_popover
e2e_check "the timeline button opens the popover" test -n "$popover"
e2e_equal "the popover is 330 points of content beside its arrow" "349 338" "$pw $ph"
e2e_screenshot popover-open
e2e_equal "opening the popover keeps the current timeline" "$first" "$(e2e_setting DefaultTimeline)"
e2e_key Return
e2e_wait_equal "Return closes the popover" "" 5 e2e_window '^Timelines$'
e2e_equal "closing keeps the current timeline" "$first" "$(e2e_setting DefaultTimeline)"

open_popover
popover_click 279 18
e2e_wait_equal "+ adds a timeline" 2 10 e2e_sql "SELECT COUNT(*) FROM Timeline WHERE defunct IS NOT 1"
added=$(e2e_sql "SELECT buid FROM Timeline WHERE title = 'My Timeline 1'")
e2e_check "the new timeline is titled 'My Timeline 1'" test -n "$added"
e2e_wait_equal "the new timeline is current" "$added" 5 e2e_setting DefaultTimeline
e2e_settle
e2e_screenshot detail-defaults

# The Defaults pane: a currency switch converts the hourly rate with the known rate.
popover_click 270 138
e2e_type "Euro"
e2e_key Return
e2e_settle
e2e_screenshot detail-currency-switched
e2e_wait_equal "the currency switch is saved" EUR 10 e2e_sql "SELECT currency FROM Timeline WHERE buid = '$added'"
# The settings hold one rate from the start, US dollars to euros at 0.72.
e2e_equal "the hourly rate is converted with the known rate" 57.60 \
    "$(e2e_sql "SELECT printf('%.2f', revenuePerHour) FROM Timeline WHERE buid = '$added'")"
# Without a known rate and without a rate service the rate stays, and the pane says so.
popover_click 270 138
e2e_type "British"
e2e_key Return
e2e_wait_equal "the second currency switch is saved" GBP 10 e2e_sql "SELECT currency FROM Timeline WHERE buid = '$added'"
e2e_equal "without a rate the hourly rate stays" 57.60 \
    "$(e2e_sql "SELECT printf('%.2f', revenuePerHour) FROM Timeline WHERE buid = '$added'")"
e2e_check "the window still answers after the failed fetch" xdotool getwindowname "$window"
e2e_screenshot detail-rate-not-converted

# The Contact pane; its menu offers the contacts application while there are no clients.
popover_click 165 19
popover_click 301 185
e2e_screenshot detail-contact-menu
e2e_key Escape

# Done returns to the list; a click on the other tile makes it current at once, even one that
# comes as soon as the list shows, before the list has selected the current timeline itself.
popover_click 284 19
e2e_settle
popover_click 229 66
e2e_wait_equal "a tile click makes its timeline current" "$first" 5 e2e_setting DefaultTimeline
e2e_screenshot list-after-tile-click

# Delete soft-deletes the selected (current) timeline; the first listed one takes over.
e2e_key Delete
e2e_wait_equal "the removed timeline stays in the store, soft-deleted" 1 10 \
    e2e_sql "SELECT defunct FROM Timeline WHERE buid = '$first'"
e2e_wait_equal "the first listed timeline becomes current" "$added" 5 e2e_setting DefaultTimeline

# The tile's archive button archives without choosing.
popover_click 139 83
e2e_wait_equal "the tile's archive button archives" 1 10 e2e_sql "SELECT archived FROM Timeline WHERE buid = '$added'"
e2e_equal "archiving keeps the current timeline" "$added" "$(e2e_setting DefaultTimeline)"
e2e_screenshot list-archived

# A click elsewhere in the main window closes the popover; the timeline button toggles it.
e2e_click "$window" $((ww - 100)) 200
e2e_wait_equal "a click in the main window closes the popover" "" 5 e2e_window '^Timelines$'
open_popover
e2e_check "the timeline button opens the popover again" test -n "$popover"
xdotool mousemove --window "$window" "$band_button_x" 25 click 1
e2e_wait_equal "the timeline button closes its popover" "" 5 e2e_window '^Timelines$'
e2e_end
