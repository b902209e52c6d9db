#!/bin/bash
# The journal as a user meets it: a weekly report added from the "+" menu becomes current and
# is saved at once, its header totals the week's work-times and its date strip shows the current
# week selected fourth from the left; picking the previous week moves the report there; the
# export menu opens; Delete removes a report but never the last one.
# It runs in American English: its checks mean weeks from Sunday to Saturday.
. "$(dirname "$0")/lib.sh"
e2e_english
E2E_DESKTOP="compositor"
e2e_begin

# A first start makes the store; then work-times of this week (43,500 s) and of the week before.
e2e_start
e2e_wait_equal "the store is made" 1 10 e2e_sql "SELECT COUNT(*) FROM Timeline WHERE defunct IS NOT 1"
e2e_quit
# The week report covers the week that holds the present, Sunday to Saturday in the script's
# locale (en_US): its Thursday and Friday, which lie ahead early in the week, and the Thursday
# of the week before. Wall-clock times, so that a daylight-saving change in either week moves
# nothing out of its day.
sunday=$(date -d "$(date +%Y-%m-%d) -$(date +%w) days" +%Y-%m-%d)
thursday=$(date -d "$sunday +4 days 09:00" +%s)
friday=$(date -d "$sunday +5 days 09:00" +%s)
before=$(date -d "$sunday -3 days 09:00" +%s)
sqlite3 "$E2E_STORE" "
    INSERT INTO TimeRecord (pk, buid, defunct, cStartDate, cDuration, cState, title, revenueBase, revenueFixed, currency, timeline, mainAdditionType)
    VALUES (90001, 'e2e-1', 0, $thursday, 14400, 1, 'Design', 60, 0, 'EUR', 1, 0),
           (90002, 'e2e-2', 0, $((thursday + 18000)), 14400, 1, 'Review', 60, 0, 'EUR', 1, 0),
           (90003, 'e2e-3', 0, $friday, 14700, 1, 'Build', 60, 0, 'EUR', 1, 0),
           (90004, 'e2e-4', 0, $before, 7200, 1, 'Earlier', 60, 0, 'EUR', 1, 0);
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', 100000);"

e2e_start
window=$(e2e_wait_window '^Vorlo$' 10)
[ -z "$window" ] && {
    xdotool search --name '^Vorlo$' windowmap 2>/dev/null
    window=$(e2e_wait_window '^Vorlo$' 5)
}
e2e_check "the main window shows" test -n "$window"
e2e_close_welcome
e2e_focus "$window"
e2e_click "$window" 82 33 # the journal button
e2e_wait_equal "the journal opens on a first report" 1 10 e2e_sql "SELECT COUNT(*) FROM Report WHERE defunct IS NOT 1"
e2e_settle
e2e_screenshot journal-first
read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
e2e_check "the report panel widens the window" test "$ww" -ge 600

# "+" opens the add-report menu; its second item is "Weekly Report".
e2e_click "$window" 118 33
e2e_check "the add-report menu opens" test -n "$(e2e_wait_popup "$window")"
e2e_screenshot add-menu
e2e_key Down Down Return
e2e_wait_equal "the weekly report is saved at once" 2 5 e2e_sql "SELECT COUNT(*) FROM Report WHERE defunct IS NOT 1"
e2e_equal "the new report sits at the top" "2|0" "$(e2e_sql "SELECT dateMode, displayPosition FROM Report WHERE defunct IS NOT 1 ORDER BY pk DESC LIMIT 1")"
e2e_equal "the positions are renumbered" "0 1" "$(e2e_sql "SELECT displayPosition FROM Report WHERE defunct IS NOT 1 ORDER BY displayPosition" | xargs)"
week=$(e2e_sql "SELECT pk FROM Report WHERE dateMode = 2 AND defunct IS NOT 1")
e2e_wait_equal "the weekly report is the current one" "p$week" 5 sh -c "grep -A1 '<key>DefaultReport</key>' '$E2E_SETTINGS' | sed -n 's|.*/Report/\(p[0-9]*\)<.*|\1|p'"
e2e_wait_for "its journal totals the week in automatic units" 5 grep -q "journal of report $week rows 3 work-times 3 total \"12h 5m\"" "$E2E_LOG"
e2e_settle
e2e_screenshot journal-week
read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
# The strip: 44 points per entry along the header's bottom; the current week is the fourth.
strip_x=$((wx + 183 + 7))
strip_y=$((wy + 50 + 64 - 10))
e2e_equal "the current week is selected fourth from the left, in pink" "255,134,210" "$(e2e_pixel $((strip_x + 3 * 44 + 3)) $strip_y)"
e2e_equal "the entry before it is not selected" "245,245,245" "$(e2e_pixel $((strip_x + 2 * 44 + 3)) $strip_y)"

# The previous week: the report moves there, the journal follows.
e2e_input 1 xdotool mousemove $((strip_x + 2 * 44 + 22)) $((strip_y - 10)) click 1
e2e_wait_for "the journal shows the week before" 5 grep -q "journal of report $week rows 1 work-times 1 total \"2h 0m\"" "$E2E_LOG"
# Seven to thirteen days back, by the locale's first day of the week.
e2e_wait_equal "the report keeps the week before" 1 10 e2e_sql "SELECT dateOffset BETWEEN -13.5 AND -6.5 FROM Report WHERE pk = $week"
e2e_settle
e2e_screenshot journal-previous-week
e2e_equal "the picked week glides to the fourth place" "69,134,210" "$(e2e_pixel $((strip_x + 3 * 44 + 3)) $strip_y)"
# The selected entry again changes nothing.
lines=$(grep -c "journal of report" "$E2E_LOG")
e2e_input 1 xdotool mousemove $((strip_x + 3 * 44 + 22)) $((strip_y - 10)) click 1
e2e_equal "picking the selected week again rebuilds nothing" "$lines" "$(grep -c "journal of report" "$E2E_LOG")"

# The export menu opens with the extensions and "Edit Extensions...".
e2e_click "$window" 148 33
e2e_check "the export menu opens" test -n "$(e2e_wait_popup "$window")"
e2e_screenshot export-menu
e2e_key Escape

# Delete in the report panel removes the selected report, never the last one.
e2e_input 1 xdotool mousemove $((wx + 60)) $((wy + 50 + 20)) click 1
e2e_key Delete
e2e_wait_equal "Delete removes the selected report" 1 5 e2e_sql "SELECT COUNT(*) FROM Report WHERE defunct IS NOT 1"
e2e_input 1 xdotool mousemove $((wx + 60)) $((wy + 50 + 20)) click 1
e2e_key Delete
e2e_equal "the last report stays" 1 "$(e2e_sql "SELECT COUNT(*) FROM Report WHERE defunct IS NOT 1")"
e2e_screenshot journal-after-delete

e2e_quit
e2e_equal "the store passes its integrity check" ok "$(e2e_sql 'PRAGMA integrity_check')"
e2e_end
