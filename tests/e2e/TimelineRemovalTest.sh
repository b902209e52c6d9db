#!/bin/bash
# Removing a timeline that has work-times, in the real program: the question says that the
# timeline leaves the list of timelines while its work-times stay among the recent ones and in
# the reports; confirmed, the timeline is soft-deleted and its work-time is still listed.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor"
e2e_begin

# A first start makes the store with its timeline; a second timeline and a work-time follow.
e2e_start
e2e_wait_equal "the default timeline is saved" 1 10 e2e_sql "SELECT COUNT(*) FROM Timeline WHERE defunct IS NOT 1"
e2e_quit
now=$(date +%s)
sqlite3 "$E2E_STORE" "
    INSERT INTO Timeline (pk, buid, defunct, archived, title, displayPosition, counterNotifications)
    VALUES (5001, 'E2E00000-0000-4000-8000-0000000000A1', 0, 0, 'Home', 0, 1);
    INSERT INTO TimeRecord (pk, buid, cStartDate, cDuration, cState, title, revenueBase, currency, timeline)
    VALUES (9001, 'E2E00000-0000-4000-8000-000000000001', $now - 5400, 1800, 1, 'Review', 80, 'EUR', 1);
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', 10000), ('Timeline', 10000);"

e2e_start
window=$(e2e_main_window 10)
e2e_check "the main window shows" test -n "$window"
e2e_close_welcome
read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
e2e_click "$window" $((ww - 320 + 174)) 25 # the counter band's timeline button
popover=$(e2e_wait_window '^Timelines$' 5)
e2e_check "the timeline popover opens" test -n "$popover"
e2e_settle
e2e_screenshot popover
e2e_key Delete # removes the selected, current timeline
question=$(e2e_wait_popup "$popover" 5)
e2e_check "Delete asks first, as the timeline has a work-time" test -n "$question"
read -r question qx qy qw qh <<<"$question"
e2e_settle
e2e_screenshot question
e2e_click "$question" 155 118 # "Remove"
e2e_wait_equal "the timeline is soft-deleted" 1 10 e2e_sql "SELECT defunct FROM Timeline WHERE pk = 1"
e2e_equal "its work-time stays, on it" "0|1" "$(e2e_sql "SELECT defunct, timeline FROM TimeRecord WHERE pk = 9001")"
e2e_key Escape
e2e_wait_gone '^Timelines$' 5
e2e_settle
e2e_screenshot after-removal # the work-time still in the list
e2e_end
