#!/bin/bash
# The work-time inspector in the real program: a double click on a row opens it beside the row,
# typed text reaches the store when the user clicks outside, the rate and duration editors
# write what they read, a row's duration opens its adjust popover, and a linked context is
# edited through its section's details; a Control-click on a row opens the inspector and the
# row's menu.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor"
e2e_begin

# A first start makes the store; three finished work-times on the default timeline follow.
e2e_start
e2e_quit
now=$(date +%s)
sqlite3 "$E2E_STORE" "
    INSERT INTO TimeRecord (pk, buid, cStartDate, cDuration, cState, title, revenueBase, currency, timeline)
    VALUES (9001, 'E2E00000-0000-4000-8000-000000000001', $now - 14400, 3600, 1, 'Planning', 150, 'EUR', 1),
           (9002, 'E2E00000-0000-4000-8000-000000000002', $now - 9000, 1800, 1, 'Review', 250, 'EUR', 1),
           (9003, 'E2E00000-0000-4000-8000-000000000003', $now - 5400, 1800, 1, 'Calls', 80, 'EUR', 1);
    INSERT INTO Addition (pk, entity, buid, title, note, favorite)
    VALUES (9101, 'AdditionContext', 'E2E00000-0000-4000-8000-000000000101', 'Writing', 'drafts first', 1);
    INSERT INTO Addition_timeRecords (Addition, TimeRecord) VALUES (9101, 9002);
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', 10000), ('Addition', 10000);"

# Without a tray host the main window opens at launch.
e2e_start
window=$(e2e_wait_window '^Vorlo$' 10)
e2e_check "the main window shows" test -n "$window"
e2e_settle
e2e_screenshot list
# click_outside: a click on the empty screen, which closes the inspector; waits until it has gone.
inspector_gone() { ! e2e_search --onlyvisible --classname vorlo | grep -qx "${popover:-none}"; }
click_outside() {
    xdotool mousemove 700 700 click 1
    e2e_wait_for "the inspector closes" 10 inspector_gone
    e2e_settle
}
# adjust_window: the row's adjust popover, a small window of its own.
adjust_window() {
    e2e_search --onlyvisible --classname vorlo | while read -r id; do
        read -r x y w h <<<"$(e2e_geometry "$id")"
        [ "$h" -lt 60 ] && [ "$w" -lt 300 ] && echo "$id"
    done | tail -n1
}
# wait_editor: waits for a floating editor (a small window above the inspector) to show.
wait_editor() {
    local tries=0 id x y w h
    while [ $tries -lt 30 ]; do
        for id in $(e2e_search --onlyvisible --classname vorlo); do
            [ "$id" = "$window" ] || [ "$id" = "$popover" ] || [ "$id" = "$welcome" ] && continue
            read -r x y w h <<<"$(e2e_geometry "$id")"
            [ "${h:-0}" -lt 100 ] && return 0
        done
        sleep 0.1
        tries=$((tries + 1))
    done
    return 1
}
welcome=$(e2e_window '^Welcome to Vorlo$')
e2e_open_inspector 200 107
e2e_screenshot inspector
e2e_check "a double click opens the inspector" test -n "$popover"
e2e_check "the inspector lies beside the row, on the screen" test "$px" -ge 0 -a $((px + pw)) -le 1280

# The title: typed, then an outside click closes the inspector and keeps the text.
e2e_input 1 xdotool mousemove $((px + 60)) $((py + 30)) click 1
e2e_key ctrl+a
e2e_type "Review of the draft"
# The row shows the title while the inspector is open.
e2e_screenshot typed-title
xdotool mousemove 700 700 click 1
e2e_wait_for "an outside click closes the inspector" 10 inspector_gone &&
    e2e_check "an outside click closes the inspector" true
e2e_settle
e2e_wait_equal "the typed title is stored" "Review of the draft" 10 \
    e2e_sql "SELECT title FROM TimeRecord WHERE pk = 9002"

# The rate: the revenue section expands, its amount opens the rate editor.
e2e_open_inspector 200 107
e2e_input 1 xdotool mousemove $((px + 60)) $((py + 96)) click 1
e2e_inspector_placed
e2e_screenshot revenue-expanded
xdotool mousemove $((px + 60)) $((py + 104)) click 1
e2e_check "a click on the amount opens the rate editor" wait_editor
e2e_screenshot rate-editor
e2e_key ctrl+a
e2e_type "175.5"
e2e_key Return
e2e_wait_equal "the rate editor writes the typed amount" 175.5 10 \
    e2e_sql "SELECT revenueBase FROM TimeRecord WHERE pk = 9002"
# The time section: its duration opens the duration editor, whose minutes take typed text.
e2e_open_inspector 200 107
e2e_input 1 xdotool mousemove $((px + 60)) $((py + 66)) click 1
e2e_inspector_placed
e2e_screenshot time-expanded
xdotool mousemove $((px + pw - 60)) $((py + 80)) click 1
e2e_check "a click on the duration opens the duration editor" wait_editor
e2e_screenshot duration-editor
e2e_key Right
e2e_type "45"
e2e_key Return
e2e_wait_equal "the duration editor writes the typed minutes, keeping the start" "2700.0|$((now - 9000)).0" 10 \
    e2e_sql "SELECT cDuration, cStartDate FROM TimeRecord WHERE pk = 9002"
e2e_key Escape

# A click on a row's duration opens its adjust popover, which chooses the end a swipe keeps.
click_outside
e2e_click "$window" 395 108
e2e_wait_for "the adjust popover shows" 5 e2e_nonempty adjust_window
adjust=$(adjust_window)
e2e_screenshot duration-adjust
e2e_check "a click on the duration opens the adjust popover" test -n "$adjust"
if [ -n "$adjust" ]; then
    read -r ax ay aw ah <<<"$(e2e_geometry "$adjust")"
    e2e_input 1 xdotool mousemove $((ax + aw - 30)) $((ay + ah / 2)) click 1
fi
e2e_key Escape

# The context section, the last one, shows the context's title and note below the column;
# the note typed there is the context's own.
click_outside
e2e_open_inspector 200 107
e2e_input 1 xdotool mousemove $((px + 60)) $((py + ph - 22)) click 1
e2e_inspector_placed
e2e_screenshot context-details
e2e_input 1 xdotool mousemove $((px + 100)) $((py + ph - 22)) click 1
e2e_key End
e2e_type ", then review"
xdotool mousemove 700 700 click 1
e2e_wait_equal "the context's note is edited in the work-time's inspector" "drafts first, then review" 10 \
    e2e_sql "SELECT note FROM Addition WHERE pk = 9101"

# A Control-click on the Review row: its inspector, then its menu over it.
inspector_gone || click_outside
xdotool mousemove --window "$window" 200 107 keydown ctrl click 1 keyup ctrl
e2e_wait_for "a Control-click opens the inspector" 5 e2e_nonempty e2e_inspector_window
popover=$(e2e_inspector_window)
row_menu() {
    e2e_search --onlyvisible --classname vorlo | while read -r id; do
        [ "$id" = "$window" ] || [ "$id" = "$popover" ] || [ "$id" = "$welcome" ] && continue
        read -r x y w h <<<"$(e2e_geometry "$id")"
        [ "${w:-0}" -gt 60 ] && [ "${h:-0}" -gt 40 ] && echo "$id"
    done | tail -n1
}
e2e_wait_for "and the row's menu" 5 e2e_nonempty row_menu
e2e_screenshot control-click
e2e_check "the inspector stays under the menu" e2e_nonempty e2e_inspector_window
e2e_key Escape
e2e_end
