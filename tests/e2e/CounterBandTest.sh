#!/bin/bash
# The counter band in the real program: the timeline pop-up follows a rename of the current
# timeline in the timeline popover.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor"
e2e_begin
e2e_write_settings showWelcomeScreen false

e2e_start
window=$(e2e_wait_window '^Vorlo$' 10)
e2e_check "the main window opens" test -n "$window"
e2e_wait_equal "the default timeline is saved" 1 10 e2e_sql "SELECT COUNT(*) FROM Timeline WHERE defunct IS NOT 1"
e2e_wait_launched
read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
band_x=$((ww - 320))
# band_popup: the pixels of the band's timeline pop-up, as a checksum.
band_popup() {
    read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
    import -window root -crop "98x22+$((wx + band_x + 186))+$((wy + 14))" -depth 8 rgb:- 2>/dev/null | md5sum
}
before=$(band_popup)
e2e_input 1 xdotool mousemove --window "$window" $((band_x + 174)) 25 click 1
popover=$(e2e_wait_window '^Timelines$' 5)
e2e_check "the timeline popover opens" test -n "$popover"
e2e_settle
e2e_click "$popover" 64 44 3
e2e_wait_for "the tile's menu opens" 5 e2e_popup "$popover"
e2e_key Down Return # "Edit Timeline": its Defaults pane, the title first
e2e_settle
e2e_screenshot edit-timeline
read -r px py pw ph <<<"$(e2e_geometry "$popover")"
e2e_input 1 xdotool mousemove $((px + pw - 110)) $((py + 60)) click 1
e2e_key ctrl+a
e2e_type "Client work"
e2e_key Tab
e2e_wait_equal "the new title is stored" "Client work" 10 e2e_sql "SELECT title FROM Timeline WHERE defunct IS NOT 1"
e2e_input 1 xdotool mousemove $((px + pw - 50)) $((py + 22)) click 1 # Done
e2e_key Escape
e2e_wait_gone '^Timelines$' 5
e2e_screenshot renamed
e2e_check "the band's pop-up shows the new title" test "$(band_popup)" != "$before"
e2e_end
