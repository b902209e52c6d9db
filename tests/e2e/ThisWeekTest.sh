#!/bin/bash
# "This week" is one week on screen: under the C locale (whose weeks start on Sunday, week 1
# holding 1 January) the journal header's "CW" label, the date strip and the range popover's
# calendar show the same week with the same number. Under German, a week-grouped report names
# its rows "Woche N des Jahres YYYY", with the week-based year.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor"
e2e_begin
export QT_LOGGING_RULES="$QT_LOGGING_RULES;vorlo.journal.debug=true"

# The week of today under the C locale's rules: its Sunday and its number.
read -r sunday week <<<"$(python3 -c '
import datetime as d
today = d.date.today()
start = today - d.timedelta(days=(today.weekday() + 1) % 7)
end = start + d.timedelta(days=6)
if end.year > start.year:
    number = 1
else:
    jan1 = d.date(start.year, 1, 1)
    first = jan1 - d.timedelta(days=(jan1.weekday() + 1) % 7)
    number = (start - first).days // 7 + 1
print(start.isoformat(), number)')"

export LANG=C.UTF-8 LC_ALL=C.UTF-8
# A first start makes the store and, once the journal opens, its first report.
e2e_start
window=$(e2e_main_window 10)
e2e_close_welcome
e2e_click "$window" 82 33 # the journal button
e2e_wait_equal "the journal makes its first report" 1 10 e2e_sql "SELECT COUNT(*) FROM Report WHERE defunct IS NOT 1"
e2e_quit
# The first report becomes a week report grouped by week, with one work-time today, from the
# day's first minute (two hours back may already lie in the week before).
start=$(date -d "$(date +%Y-%m-%d) 00:01" +%s)
sqlite3 "$E2E_STORE" "
    UPDATE Report SET dateMode = 2, dateOffset = 0, groupBy = 2, combineTimelines = 1, combineAdditions = 1;
    INSERT INTO TimeRecord (pk, buid, defunct, cStartDate, cDuration, cState, title, revenueBase, revenueFixed, currency, timeline, mainAdditionType)
    VALUES (90001, 'e2e-1', 0, $start, 3600, 1, 'Design', 60, 0, 'EUR', 1, 0);
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', 100000);"

e2e_start
window=$(e2e_main_window 10)
e2e_check "the main window shows" test -n "$window"
e2e_close_welcome
e2e_click "$window" 82 33 # the journal button
e2e_wait_for "the journal shows the week" 10 grep -q "journal of report .* work-times 1 " "$E2E_LOG"
# more_lines <pattern> <count>: whether vorlo has written more lines like that since its start.
more_lines() { [ "$(e2e_since_start "$1")" -gt "$2" ]; }
# strip_selection: the day and label of the date strip's entry the report selected last.
strip_selection() { grep -o 'date strip selects .*' "$E2E_LOG" | tail -n1 | sed 's/^date strip selects //'; }
e2e_wait_for "the date strip selects the report's week" 5 more_lines 'date strip selects' 0
e2e_equal "the date strip's entry is the week from Sunday, with its number" \
    "\"$sunday\" \"CW $(printf %02d "$week")\"" "$(strip_selection)"
e2e_settle
e2e_screenshot journal-c
read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
# The header's "Choose Period" button shows while the pointer rests on the header.
open_range_popover() {
    local x=$((ww - 4 - 109)) shown
    shown=$(e2e_since_start 'period button shows')
    xdotool mousemove --window "$window" $((x - 6)) 62 mousemove --window "$window" "$x" 62
    e2e_wait_for "the period button shows" 5 more_lines 'period button shows' "$shown"
    e2e_click "$window" "$x" 62
    e2e_wait_for "the range popover shows its calendar" 5 more_lines 'range calendar: week' 0
}
open_range_popover
e2e_settle
e2e_screenshot range-popover-c
e2e_equal "the calendar's row of this week is the report's week, with its number" \
    "week $week from \"$sunday\"" \
    "$(grep -o 'range calendar: week [0-9]* from "[0-9-]*"' "$E2E_LOG" | tail -n1 | sed 's/^range calendar: //')"
e2e_quit

# German: weeks from Monday by the ISO rule, and the week-grouped row in German words.
read -r monday iso_week iso_year <<<"$(python3 -c '
import datetime as d
today = d.date.today()
year, week, _ = today.isocalendar()
print((today - d.timedelta(days=today.weekday())).isoformat(), week, year)')"
export LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8
e2e_start
window=$(e2e_main_window 10)
e2e_check "the main window shows in German" test -n "$window"
e2e_close_welcome
e2e_click "$window" 82 33 # the journal button
e2e_wait_for "the journal shows the week in German" 10 more_lines 'journal of report .* work-times 1 ' 0
e2e_wait_for "the German date strip selects the report's week" 5 more_lines 'date strip selects' 0
e2e_equal "the German date strip's entry is the week from Monday, with the ISO number" \
    "\"$monday\" \"CW $(printf %02d "$iso_week")\"" "$(strip_selection)"
e2e_settle
e2e_screenshot journal-de
e2e_equal "the week-grouped row reads in German words, with the week-based year" \
    "\"Woche $iso_week des Jahres $iso_year\"" \
    "$(grep -o 'journal group "Woche [^"]*"' "$E2E_LOG" | tail -n1 | sed 's/^journal group //')"
read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
open_range_popover
e2e_settle
e2e_screenshot range-popover-de
e2e_equal "the German calendar's row of this week starts on Monday, with the ISO number" \
    "week $iso_week from \"$monday\"" \
    "$(grep -o 'range calendar: week [0-9]* from "[0-9-]*"' "$E2E_LOG" | tail -n1 | sed 's/^range calendar: //')"

e2e_end
