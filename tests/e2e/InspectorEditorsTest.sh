#!/bin/bash
# The inspector's floating editors in the real program: Return and Escape close the editor
# alone and leave the inspector open; a click in the inspector past an open editor closes the
# editor and acts on what was clicked; the link section keeps a link.
# It runs in American English: it clicks into and types dates as that writes them.
. "$(dirname "$0")/lib.sh"
e2e_english
E2E_DESKTOP="compositor"
e2e_begin

# A first start makes the store; three finished work-times follow, the middle one billed, and
# one of a Monday in January (whose dates read the same on every day the script runs).
e2e_start
e2e_quit
now=$(date +%s)
# Review starts at half past an hour of the local clock, ten minutes after Planning ends; the
# offset is kept, so that an hour the clock repeats names the one meant.
review=$(date -d "$(date -d "@$((now - 9000))" '+%F %H:30 %z')" +%s)
sqlite3 "$E2E_STORE" "
    INSERT INTO TimeRecord (pk, buid, cStartDate, cDuration, cState, title, revenueBase, currency, timeline, billed)
    VALUES (9001, 'E2E00000-0000-4000-8000-000000000001', $review - 4200, 3600, 1, 'Planning', 150, 'EUR', 1, NULL),
           (9002, 'E2E00000-0000-4000-8000-000000000002', $review, 1800, 1, 'Review', 250, 'EUR', 1, $now - 600),
           (9003, 'E2E00000-0000-4000-8000-000000000003', $now - 5400, 1800, 1, 'Calls', 80, 'EUR', 1, NULL),
           (9004, 'E2E00000-0000-4000-8000-000000000004', $(date -d '2026-01-05 09:30' +%s), 1800, 1, 'Letters', 80, 'EUR', 1, NULL);
    INSERT INTO Timeline (pk, buid, title, currency, displayPosition)
    VALUES (9101, 'E2E-LONG-TIMELINE', 'Acme Corporation Website Relaunch', 'EUR', 1);
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', 10000), ('Timeline', 10000);"

e2e_start
window=$(e2e_wait_window '^Vorlo$' 10)
e2e_check "the main window shows" test -n "$window"
welcome=""
e2e_close_welcome
e2e_wait_launched

# editor_window: the id of the shown floating editor (a window of the program over the inspector).
editor_window() {
    e2e_search --onlyvisible --classname vorlo | while read -r id; do
        [ "$id" = "$window" ] || [ "$id" = "$popover" ] || [ "$id" = "$welcome" ] && continue
        read -r x y w h <<<"$(e2e_geometry "$id")"
        [ "${w:-0}" -gt 60 ] && [ "${h:-0}" -gt 15 ] && echo "$id"
    done | tail -n1
}
wait_editor() { e2e_wait_for "$1" 5 e2e_nonempty editor_window; }
inspector_shown() { [ -n "$popover" ] && e2e_search --onlyvisible --classname vorlo | grep -qx "$popover"; }
# expand <y>: a click on a section at that height of the inspector, then its size settles.
expand() {
    e2e_input 1 xdotool mousemove $((px + 40)) $((py + $1)) click 1
    e2e_inspector_placed
}

# Return and Escape in each editor close that editor and leave the inspector open.
e2e_open_inspector 200 107
e2e_check "a double click opens the inspector" test -n "$popover"
for key in Return Escape; do
    collapsed=$ph
    expand 66 # the time section
    e2e_check "a click on the time section expands it ($key)" test "$ph" -gt "$collapsed"
    e2e_input 1 xdotool mousemove $((px + 120)) $((py + 66)) click 1
    wait_editor "the start opens the date editor ($key)"
    e2e_key "$key"
    e2e_wait_for "$key closes the date editor" 5 e2e_empty editor_window
    e2e_check "$key in the date editor leaves the inspector open" inspector_shown
    inspector_shown || open_inspector

    e2e_input 1 xdotool mousemove $((px + pw - 50)) $((py + 80)) click 1
    wait_editor "the duration opens the duration editor ($key)"
    e2e_key "$key"
    e2e_wait_for "$key closes the duration editor" 5 e2e_empty editor_window
    e2e_check "$key in the duration editor leaves the inspector open" inspector_shown
    inspector_shown || open_inspector

    expand 30 # the title: the time section collapses
    expand 96 # the revenue section
    e2e_input 1 xdotool mousemove $((px + 60)) $((py + 104)) click 1
    wait_editor "the amount opens the rate editor ($key)"
    e2e_screenshot "rate-editor-$key"
    e2e_key "$key"
    e2e_wait_for "$key closes the rate editor" 5 e2e_empty editor_window
    e2e_check "$key in the rate editor leaves the inspector open" inspector_shown
    inspector_shown || open_inspector
    expand 30 # the title collapses the others
done
e2e_screenshot after-editors

# A click in the inspector while an editor is open closes the editor and acts on what was
# clicked: here it expands the revenue section below.
expand 66 # the time section
e2e_input 1 xdotool mousemove $((px + 120)) $((py + 66)) click 1
wait_editor "the start opens the date editor"
e2e_input 1 xdotool mousemove $((px + 40)) $((py + 146)) click 1 # the revenue section, below the time section's 72
e2e_wait_for "the click closes the date editor" 5 e2e_empty editor_window
e2e_inspector_placed
e2e_screenshot click-past-the-editor
e2e_check "the click leaves the inspector open" inspector_shown
# The revenue section has taken the click: its amount now opens the rate editor.
e2e_input 1 xdotool mousemove $((px + 60)) $((py + 104)) click 1
e2e_check "the clicked section is the current one" wait_editor "the amount opens the rate editor after the click"
e2e_key Escape
expand 30

# Typing in the date editor is stored when committed; a start typed before Planning's end is
# kept at that end, and a note beside the start says so.
expand 66
e2e_input 1 xdotool mousemove $((px + 120)) $((py + 66)) click 1
wait_editor "the start opens the date editor for typing"
e2e_key Tab Tab Tab Tab Tab # from the weekday to the minutes
e2e_type "15"
e2e_screenshot typed-start
e2e_equal "typing alone stores nothing" "$review.0" "$(e2e_sql "SELECT cStartDate FROM TimeRecord WHERE pk = 9002")"
e2e_key Return
e2e_wait_equal "Return stores the start, kept at Planning's end" "$((review - 600)).0" 5 \
    e2e_sql "SELECT cStartDate FROM TimeRecord WHERE pk = 9002"
# The note is a window of its own, named by its text.
e2e_check "a note beside the start says why" e2e_wait_window "^starts after .*Planning.* ends at " 5
e2e_screenshot clamped-start
e2e_check "the inspector stays open" inspector_shown

# The link section, the last of this work-time's column, keeps the link typed into it.
expand 30
e2e_input 1 xdotool mousemove $((px + 80)) $((py + ph - 22)) click 1
e2e_type "https://example.com/ticket/7"
e2e_key Return
e2e_wait_equal "the link is kept with the work-time" "https://example.com/ticket/7" 5 \
    e2e_sql "SELECT url FROM TimeRecord WHERE pk = 9002"
e2e_screenshot link

# The billing section, expanded, shows its whole text beside its button.
e2e_inspector_placed
expand 131
e2e_screenshot billing-expanded
e2e_check "the billing section expands" test "$ph" -gt 254
# The timeline pop-up's list shows a long timeline title whole, wider than the button.
e2e_input 1 xdotool mousemove $((px + pw - 70)) $((py + ph - 58)) click 1
list=$(e2e_wait_popup "$popover" 5)
read -r _ _ _ list_width _ <<<"$list"
e2e_screenshot timeline-list
e2e_check "the timeline list is wide enough for 'Acme Corporation Website Relaunch' ($list_width)" \
    test "${list_width:-0}" -ge 220
e2e_key Escape
e2e_check "Escape closes the list alone" inspector_shown
e2e_input 1 xdotool mousemove 700 700 click 1
e2e_wait_for "an outside click closes the inspector" 5 eval "! e2e_search --onlyvisible --classname vorlo | grep -qx $popover"

# Sideways wheel steps over a row's duration while its adjust popover is open stay with the
# field: the duration keeps, and the list's sideways gesture (which starts counting) never comes.
adjust_popover() {
    e2e_search --onlyvisible --classname vorlo | while read -r id; do
        [ "$id" = "$window" ] && continue
        read -r x y w h <<<"$(e2e_geometry "$id")"
        [ "$h" -lt 60 ] && [ "$w" -lt 300 ] && echo "$id"
    done | tail -n1
}
duration_before=$(e2e_sql "SELECT cDuration FROM TimeRecord WHERE pk = 9002")
e2e_click "$window" 395 108
e2e_wait_for "a click on the duration opens the adjust popover" 5 e2e_nonempty adjust_popover
e2e_input 5 xdotool mousemove --window "$window" 395 108 click --repeat 5 --delay 40 7
e2e_screenshot sideways-wheel
e2e_check "the adjust popover stays open" e2e_nonempty adjust_popover
e2e_equal "the steps leave the duration" "$duration_before" "$(e2e_sql "SELECT cDuration FROM TimeRecord WHERE pk = 9002")"
e2e_key Escape
e2e_wait_for "Escape closes the adjust popover" 5 e2e_empty adjust_popover
e2e_open_inspector 200 107
e2e_check "the inspector opens again" test -n "$popover"
e2e_key Escape

# One click into the minutes of the date editor's field chooses them: digits typed next
# replace them. The Letters row is the fourth; its start reads "Mon, Jan 5, 2026 9:30:00 AM".
e2e_input 1 xdotool mousemove 700 700 click 1
e2e_wait_for "the inspector closes" 5 e2e_empty e2e_inspector_window
e2e_input 2 xdotool mousemove --window "$window" 200 183 click --repeat 2 --delay 80 1
e2e_wait_for "the Letters inspector opens" 5 e2e_nonempty e2e_inspector_window
popover=$(e2e_inspector_window)
e2e_inspector_placed
expand 66
e2e_input 1 xdotool mousemove $((px + 120)) $((py + 66)) click 1
wait_editor "the start opens the date editor for a click"
editor=$(editor_window)
read -r ex ey ew eh <<<"$(e2e_geometry "$editor")"
e2e_input 1 xdotool mousemove $((ex + 136)) $((ey + 12)) click 1 # between the minutes' digits
e2e_type "45"
e2e_screenshot minutes-typed-after-a-click
e2e_key Return
e2e_wait_equal "the minutes typed after one click are stored" "$(date -d '2026-01-05 09:45' +%s).0" 5 \
    e2e_sql "SELECT cStartDate FROM TimeRecord WHERE pk = 9004"

# The anchors beside the start and the end: the chosen one's field keeps the other end, the
# other one's moves the whole work-time, and each shows which it is.
anchor() { import -window root -crop "22x18+$((px + 58))+$((py + $1))" -depth 8 rgb:- 2>/dev/null | md5sum; }
e2e_inspector_placed
e2e_screenshot anchors-start
start_anchor=$(anchor 57)
end_anchor=$(anchor 84)
e2e_input 1 xdotool mousemove $((px + 69)) $((py + 93)) click 1 # the end's anchor
e2e_screenshot anchors-end
e2e_check "the start's anchor shows that the start now moves the whole work-time" test "$(anchor 57)" != "$start_anchor"
e2e_check "the end's anchor shows that the end now keeps the start" test "$(anchor 84)" != "$end_anchor"
e2e_quit
# Had the steps reached the list, its sideways gesture would have started counting by now.
e2e_equal "no work-time was started by the steps" "4|0" \
    "$(e2e_sql "SELECT COUNT(*), SUM(cState = 0) FROM TimeRecord WHERE defunct IS NOT 1")"
e2e_end
