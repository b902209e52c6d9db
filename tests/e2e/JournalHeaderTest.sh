#!/bin/bash
# The journal's header in the real program: a short grouped journal (the billed work-times of
# the month before and this one by weeks, eight or nine group rows) opens at its header whenever
# the journal is entered, and
# in a long month report scrolled down, a month picked on the strip after going to tracking and
# back shows the new journal from its header too.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor"
e2e_begin

e2e_start
e2e_wait_equal "the store is made" 1 10 e2e_sql "SELECT COUNT(*) FROM Timeline WHERE defunct IS NOT 1"
e2e_quit
# One billed work-time on each Tuesday of the month before and this one, for a report of those
# two months' billed work-times; for a month report of what is not yet billed, 69 work-times of
# this month, ten minutes apart from its start (early in a month some lie ahead), and 40 of the
# month before.
month_day=$(date +%Y-%m-01)
before_day=$(date -d "$(date +%Y-%m-15) -1 month" +%Y-%m-01)
end_day=$(date -d "$(date +%Y-%m-15) +1 month" +%Y-%m-01)
values=""
weeks=0
day=$(date -d "$before_day +$(((9 - $(date -d "$before_day" +%u)) % 7)) days" +%Y-%m-%d)
while [ "$(date -d "$day" +%s)" -lt "$(date -d "$end_day" +%s)" ]; do
    start=$(date -d "$day 09:00" +%s)
    values="$values($((90001 + weeks)), 'e2e-$weeks', 0, $start, 3600, 1, 'Week $weeks', 60, 0, 'EUR', $((start + 7200)), 1, 0),"
    weeks=$((weeks + 1))
    day=$(date -d "$day +7 days" +%Y-%m-%d)
done
month=$(date -d "$month_day 00:00" +%s)
before=$(date -d "$(date -d "$before_day" +%Y-%m-10) 09:00" +%s)
for i in $(seq 1 69); do
    values="$values($((90100 + i)), 'e2e-m-$i', 0, $((month + i * 600)), 600, 1, 'Month $i', 60, 0, 'EUR', NULL, 1, 0),"
done
for i in $(seq 1 40); do
    values="$values($((90200 + i)), 'e2e-b-$i', 0, $((before + i * 3600)), 600, 1, 'Before $i', 60, 0, 'EUR', NULL, 1, 0),"
done
sqlite3 "$E2E_STORE" "
    INSERT INTO TimeRecord (pk, buid, defunct, cStartDate, cDuration, cState, title, revenueBase, revenueFixed, currency, billed, timeline, mainAdditionType)
    VALUES ${values%,};
    INSERT INTO Report (pk, buid, defunct, title, dateMode, dateOffset, dateFromStored, dateToStored, absoluteDate, groupBy, displayPosition, billingMode)
    VALUES (90500, 'e2e-report', 0, 'Billed weeks', 3, 0, $(date -d "$before_day 00:00" +%s), $(($(date -d "$end_day 00:00" +%s) - 1)), 1, 2, 0, 1),
           (90501, 'e2e-month', 0, 'Month', 3, 0, NULL, NULL, 0, 0, 1, 2);
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', 100000);
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('Report', 100000);"

e2e_start
window=$(e2e_wait_window '^Vorlo$' 10)
e2e_check "the main window shows" test -n "$window"
e2e_close_welcome
e2e_wait_launched
e2e_focus "$window"

# The header's date strip: 44 points per entry along the header's bottom, the current month
# (pink) fifth from the left in the two months' report, fourth in the month report.
strip_x=$((183 + 7))
strip_y=$((50 + 64 - 10))
pixel() {
    read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
    e2e_pixel $((wx + $1)) $((wy + $2))
}
shows_current() { [ "$(pixel $((strip_x + $1 * 44 + 3)) "$strip_y")" = "255,134,210" ]; }

e2e_click "$window" 82 33 # the journal button
e2e_wait_for "the journal lists the $weeks weeks" 10 grep -q "journal of report 90500 rows $weeks " "$E2E_LOG"
e2e_settle
e2e_screenshot journal-entered
e2e_check "the grouped journal opens at its header" shows_current 4
for round in 1 2; do
    e2e_click "$window" 22 33 # tracking
    e2e_click "$window" 82 33 # the journal again
    e2e_wait_for "the journal is shown again ($round)" 10 \
        eval '[ "$(grep -c "journal of report 90500 rows $weeks " "$E2E_LOG")" -gt "$round" ]'
    e2e_settle
    e2e_screenshot journal-again-$round
    e2e_check "entered again, it shows its header ($round)" shows_current 4
done

# The month report, scrolled down; tracking and back shows its header; so does a month picked
# on the strip then.
e2e_click "$window" 60 110 # the month report, second in the panel
e2e_wait_for "the month report lists its 69 work-times" 10 grep -q "journal of report 90501 rows 69 " "$E2E_LOG"
e2e_settle
e2e_input 40 xdotool mousemove --window "$window" 400 300 click --repeat 40 --delay 20 5
e2e_settle
shows_current 3 && e2e_check "scrolled down, the header is gone" false
e2e_click "$window" 22 33
e2e_click "$window" 82 33
e2e_settle
e2e_check "back in the journal, the month report shows its header" shows_current 3
e2e_click "$window" $((strip_x + 2 * 44 + 22)) $((strip_y - 10)) # the month before
e2e_wait_for "the journal shows the month before" 10 grep -q "journal of report 90501 rows 40 " "$E2E_LOG"
e2e_settle
e2e_screenshot month-before
e2e_equal "the month picked shows with the header" "69,134,210" "$(pixel $((strip_x + 3 * 44 + 3)) "$strip_y")"
e2e_quit

# Started as a user starts it, without logging rules of its own, a release build prints only
# warnings and errors while it opens its window and the journal.
if [ "${E2E_BUILD_TYPE:-}" != "Debug" ]; then
    quiet_log="$e2e_out/quiet-run.log"
    env -u QT_LOGGING_RULES QT_MESSAGE_PATTERN="%{type} %{category}: %{message}" "$VORLO_BINARY" >"$quiet_log" 2>&1 &
    e2e_vorlo_pid=$!
    window=$(e2e_main_window 30)
    e2e_check "the main window opens" test -n "$window"
    read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
    xdotool mousemove --window "$window" 22 33 click 1 mousemove --window "$window" 82 33 click 1
    e2e_wait_for "the journal opens" 10 sh -c "[ \"\$(xdotool getwindowgeometry --shell '$window' | sed -n 's/^WIDTH=//p')\" -gt '$ww' ]"
    e2e_quit
    e2e_equal "a release build prints no debug or info messages" "" \
        "$(grep -E '^(debug|info) ' "$quiet_log" | head -n 3)"
fi
e2e_end
