#!/bin/bash
# The report settings popover in the real program: Return on a report row opens it beside the
# panel; choosing a grouping turns the journal's rows into group rows with their durations;
# clicking the selected period segment keeps the report on the current period.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor"
e2e_begin

e2e_start
e2e_wait_equal "the store is made" 1 10 e2e_sql "SELECT COUNT(*) FROM Timeline WHERE defunct IS NOT 1"
e2e_quit
# Three work-times this year in two months (one in dollars), one the year before.
year=$(date +%Y)
sqlite3 "$E2E_STORE" "
    INSERT INTO TimeRecord (pk, buid, defunct, cStartDate, cDuration, cState, title, revenueBase, revenueFixed, currency, timeline, mainAdditionType)
    VALUES (90001, 'e2e-1', 0, $(date -d "$year-01-10 09:00" +%s), 3600, 1, 'January', 60, 0, 'EUR', 1, 0),
           (90004, 'e2e-4', 0, $(date -d "$year-01-12 09:00" +%s), 1800, 1, 'January too', 60, 0, 'EUR', 1, 0),
           (90002, 'e2e-2', 0, $(date -d "$year-02-10 09:00" +%s), 7200, 1, 'February', 60, 0, 'USD', 1, 0),
           (90003, 'e2e-3', 0, $(date -d "$((year - 1))-06-10 09:00" +%s), 1800, 1, 'Last year', 60, 0, 'EUR', 1, 0);
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', 100000);"

e2e_start
window=$(e2e_wait_window '^Vorlo$' 10)
e2e_check "the main window shows" test -n "$window"
e2e_close_welcome
e2e_focus "$window"
e2e_click "$window" 82 33 # journal
e2e_click "$window" 118 33 # "+"
e2e_key Down Down Down Down Return # "Yearly Report"
e2e_wait_for "the yearly report shows its three work-times" 5 grep -q 'rows 3 work-times 3 total "3h 30m"' "$E2E_LOG"
year_report=$(e2e_sql "SELECT pk FROM Report WHERE dateMode = 4 AND defunct IS NOT 1")
read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
e2e_input 1 xdotool mousemove $((wx + 60)) $((wy + 50 + 20)) click 1
e2e_key Return
popover=$(e2e_wait_popup "$window")
e2e_check "Return on the report row opens its settings" test -n "$popover"
e2e_screenshot settings-popover
# "Group by" lies left of the panel; its list's fourth entry is "Months".
e2e_input 1 xdotool mousemove $((wx - 129)) $((wy + 185)) click 1
e2e_key Down Down Down Return
e2e_wait_for "grouped by month: one row per month" 5 grep -q "journal of report $year_report rows 2 work-times 3 total \"3h 30m\"" "$E2E_LOG"
e2e_settle
e2e_screenshot grouped-by-month
# The selected "Year" segment clicked: still this year, both stored dates on its start.
e2e_input 1 xdotool mousemove $((wx - 40)) $((wy + 100)) click 1
e2e_equal "the year segment is still the report's period" 4 "$(e2e_sql "SELECT dateMode FROM Report WHERE pk = $year_report")"
e2e_key Escape
e2e_wait_equal "the grouping is saved with the report" 3 5 e2e_sql "SELECT groupBy FROM Report WHERE pk = $year_report"
e2e_equal "the range stays the current year" "1|1" "$(e2e_sql "SELECT dateOffset <= 0 AND dateOffset > -366, dateFromStored = dateToStored FROM Report WHERE pk = $year_report")"
e2e_screenshot after-settings

e2e_quit
e2e_equal "the store passes its integrity check" ok "$(e2e_sql 'PRAGMA integrity_check')"
e2e_end
