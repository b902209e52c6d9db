#!/bin/bash
# The idle sheet in the real program: Return on a work-time left idle opens the sheet on the
# main window, its buttons carry their text alone, and "Stop counting at last idle" ends the
# work-time where it went idle.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor"
e2e_begin
e2e_write_settings showWelcomeScreen false

e2e_start
e2e_wait_equal "the store is made" 1 10 e2e_sql "SELECT COUNT(*) FROM Timeline WHERE defunct IS NOT 1"
e2e_quit
# A work-time that went idle four hours ago, after an hour.
now=$(date +%s)
sqlite3 "$E2E_STORE" "
    INSERT INTO TimeRecord (pk, buid, cStartDate, cDuration, cState, title, revenueBase, currency, timeline)
    VALUES (9001, 'E2E00000-0000-4000-8000-000000000001', $now - 14400, 3600, 2, 'Planning', 150, 'EUR', 1);
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', 10000);"

e2e_start
window=$(e2e_wait_window '^Vorlo$' 10)
e2e_check "the main window opens" test -n "$window"
e2e_wait_launched
e2e_settle
e2e_click "$window" 200 69
e2e_key Return
sheet=$(e2e_wait_window '^Work-times on Idle$' 5)
e2e_check "Return on the idle work-time opens the idle sheet" test -n "$sheet"
e2e_settle
e2e_screenshot idle-sheet
read -r sx sy sw sh <<<"$(e2e_geometry "$sheet")"
# reddish <x> <y> <width> <height>: how many points of that part of the screen are clearly red.
reddish() {
    import -window root -crop "$3x$4+$1+$2" -depth 8 txt:- 2>/dev/null |
        sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
        awk '$1 > 150 && $1 > $2 + 60 && $1 > $3 + 60 { n++ } END { print n + 0 }'
}
e2e_equal "the buttons carry no pictures (no red cancel sign)" 0 "$(reddish "$sx" $((sy + sh - 40)) "$sw" 40)"

# The third choice, then Resolve (the default button).
e2e_input 1 xdotool mousemove $((sx + 20)) $((sy + 122)) click 1
e2e_key Return
e2e_wait_equal "the work-time ends where it went idle" "1|3600.0" 5 \
    e2e_sql "SELECT cState, cDuration FROM TimeRecord WHERE pk = 9001"
e2e_wait_gone '^Work-times on Idle$' 5
e2e_end
