#!/bin/bash
# The general menu's counting item in each state, and what choosing it does: "Start Counting"
# (disabled) with no work-time, "Stop Counting", "Continue Counting" for one stopped today,
# "Resolve Idel" (the idle sheet), "Stop All" with two timelines counting, and "Start Counting"
# for one stopped on an earlier day. The band's timeline pop-up picks the second timeline.
# "About Vorlo" opens its window again after the window is closed as a desktop closes it.
. "$(dirname "$0")/lib.sh"
e2e_begin
export QT_LOGGING_RULES="$QT_LOGGING_RULES;vorlo.mainwindow.debug=true"
e2e_write_settings showWelcomeScreen false
e2e_start
window=$(e2e_main_window)

menu_x=0
menu_y=0
menu_item=""
# open_menu: opens the general menu; menu_item is its counting item as the window built it.
menu_lines() { grep -c 'general menu counting item:' "$E2E_LOG"; }
open_menu() {
    local before
    before=$(menu_lines)
    e2e_click "$window" 408 25
    local tries=0
    while [ "$(menu_lines)" -le "$before" ] && [ $tries -lt 100 ]; do sleep 0.1; tries=$((tries + 1)); done
    local popup
    popup=$(e2e_wait_popup "$window")
    read -r _ menu_x menu_y _ _ <<<"$popup"
    menu_item=$(grep 'general menu counting item:' "$E2E_LOG" | tail -n1 | sed 's/.*counting item: //')
}
# choose_counting_item: the menu's second entry, below "Show Info".
choose_counting_item() {
    e2e_input 1 xdotool mousemove "$((menu_x + 60))" "$((menu_y + 31))" click 1
}
start_from_search() { e2e_start_from_search "$window" "$1"; }
state_of() { e2e_sql "SELECT cState FROM TimeRecord WHERE title = '$1' ORDER BY pk DESC LIMIT 1"; }
counting() { e2e_sql "SELECT COUNT(*) FROM TimeRecord WHERE cState = 0"; }

open_menu
e2e_equal "no work-time: the item is disabled" "Start Counting disabled" "$menu_item"
e2e_key Escape

start_from_search "Alpha task"
open_menu
e2e_equal "one counting: Stop Counting" "Stop Counting enabled" "$menu_item"
e2e_screenshot menu-counting
choose_counting_item
e2e_wait_equal "Stop Counting stops it" 1 5 state_of "Alpha task"

open_menu
e2e_equal "stopped today: Continue Counting" "Continue Counting enabled" "$menu_item"
choose_counting_item
e2e_wait_equal "Continue Counting counts it again" 0 5 state_of "Alpha task"
e2e_equal "one work-time counts" 1 "$(counting)"

# A quit puts the counting work-time on idle. Moved an hour back, past the idle limit, it stays
# idle at the next start instead of counting on. A second timeline is added meanwhile.
e2e_quit
e2e_sql_write "UPDATE TimeRecord SET cStartDate = cStartDate - 3600"
e2e_sql_write "INSERT INTO Timeline (pk, buid, title, currency, displayPosition) VALUES (900001, 'E2E-SECOND-TIMELINE', 'Second line', 'EUR', 0)"
e2e_start
window=$(e2e_main_window)
e2e_settle
open_menu
e2e_equal "idle: Resolve Idel" "Resolve Idel enabled" "$menu_item"
choose_counting_item
sheet=$(e2e_wait_window 'Work-times on Idle' 5)
e2e_check "Resolve Idle opens the idle sheet" test -n "$sheet"
read -r _ window_y _ _ <<<"$(e2e_geometry "$window")"
read -r _ sheet_y _ _ <<<"$(e2e_geometry "$sheet")"
e2e_equal "the sheet opens below the 50-point band" 50 "$((sheet_y - window_y))"
e2e_screenshot idle-sheet
e2e_key Return # the sheet's first choice: continue counting
e2e_wait_equal "the sheet resolves the idle work-time" 0 5 state_of "Alpha task"

e2e_wait_gone 'Work-times on Idle'
e2e_settle
e2e_click "$window" 343 25 # the band's timeline pop-up: "My Timeline", then "Second line"
e2e_check "the timeline pop-up opens" e2e_wait_popup "$window"
e2e_screenshot timeline-popup
e2e_key Down Return
start_from_search "Beta task"
e2e_equal "the second timeline's work-time goes to it" 900001 \
    "$(e2e_sql "SELECT timeline FROM TimeRecord WHERE title = 'Beta task'")"
e2e_equal "two timelines count at once" 2 "$(counting)"
open_menu
e2e_equal "two counting: Stop All" "Stop All enabled" "$menu_item"
choose_counting_item
e2e_wait_equal "Stop All stops both" 0 5 counting

# The newest work-time moved back by a day: the item starts afresh.
e2e_quit
e2e_sql_write "UPDATE TimeRecord SET cStartDate = cStartDate - 86400"
e2e_start
window=$(e2e_main_window)
e2e_settle
open_menu
e2e_equal "stopped on an earlier day: Start Counting" "Start Counting enabled" "$menu_item"
e2e_key Escape

# The menu's last items: "About Vorlo" above "Quit Vorlo".
for round in first second; do
    open_menu
    e2e_key Up Up Return
    about=$(e2e_wait_window '^About Vorlo$' 10)
    e2e_check "About Vorlo opens its window the $round time" test -n "$about"
    [ -n "$about" ] || break
    [ "$round" = first ] && e2e_screenshot about
    e2e_close_window "$about"
    e2e_wait_gone '^About Vorlo$' 10 && e2e_check "its window closes through the desktop's close request" true
done
e2e_end
