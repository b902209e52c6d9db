#!/bin/bash
# A row's adjust popover in the real program stays with its row: a click on a work-time's
# duration opens it above that field, and when the window moves the popover moves with it.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor"
e2e_begin

# A first start makes the store; two finished work-times follow.
e2e_start
e2e_quit
now=$(date +%s)
sqlite3 "$E2E_STORE" "
    INSERT INTO TimeRecord (pk, buid, cStartDate, cDuration, cState, title, revenueBase, currency, timeline)
    VALUES (9001, 'E2E00000-0000-4000-8000-000000000001', $now - 9000, 1800, 1, 'Planning', 80, 'EUR', 1),
           (9002, 'E2E00000-0000-4000-8000-000000000002', $now - 5400, 1800, 1, 'Review', 80, 'EUR', 1);
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', 10000);"

e2e_start
window=$(e2e_main_window 10)
e2e_check "the main window shows" test -n "$window"
e2e_close_welcome
e2e_settle
read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
e2e_click "$window" $((ww - 60)) 107 # the duration of the second row
popup=$(e2e_wait_popup "$window" 5)
e2e_check "a click on the duration opens the adjust popover" test -n "$popup"
read -r popover px py pw ph <<<"$popup"
e2e_screenshot popover-open

# The window moves 40 points left and 30 down: the popover moves with its row.
popover_at() { [ "$(e2e_geometry "$popover" | cut -d' ' -f1,2)" = "$1" ]; }
xdotool windowmove "$window" $((wx - 40)) $((wy + 30))
e2e_wait_for "the popover follows the window" 5 popover_at "$((px - 40)) $((py + 30))"
e2e_screenshot popover-moved
e2e_equal "it still adjusts the same work-time's row" "$((px - 40)) $((py + 30))" \
    "$(e2e_geometry "$popover" | cut -d' ' -f1,2)"
e2e_end
