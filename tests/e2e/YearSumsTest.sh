#!/bin/bash
# A store from before the sums by month gets them at its next start without the window waiting:
# the journal's year report reads the work-times at once, and a worker sums the months a little
# later; from then on every write, this program's or another's, keeps the sums equal to the
# work-times, and the year report reads the same from the sums as from the work-times. In
# Kathmandu, whose months begin at :15 past a UTC hour.
export TZ=Asia/Kathmandu
. "$(dirname "$0")/lib.sh"
e2e_begin
e2e_debug_log objectstore

sums_of_rows() { e2e_sql "SELECT count(*), total(cDuration) FROM TimeRecord"; }
kept_sums() { e2e_sql "SELECT ifnull(sum(n), 0), total(total) FROM vorlo_monthsums_sums"; }
summary_state() { e2e_sql "SELECT state FROM vorlo_monthsums_state"; }
# journal_total: the work-times and total of the journal's last computation of the report.
journal_total() { grep -o 'journal of report .*' "$E2E_LOG" | tail -n1 | sed -E 's/^journal of report [0-9]+ rows [0-9]+ //'; }
open_journal() {
    local window mark
    window=$(e2e_main_window 10)
    e2e_close_welcome
    mark=$(e2e_log_mark)
    e2e_click "$window" 82 33 # the journal button
    e2e_wait_log "the journal computes the year by month" 10 "$mark" 'journal of report .* work-times 3[0-9][0-9] '
}

# A first start makes the store and, once the journal opens, its first report.
e2e_start
window=$(e2e_main_window 10)
e2e_close_welcome
e2e_click "$window" 82 33
e2e_wait_equal "the journal makes its first report" 1 10 e2e_sql "SELECT COUNT(*) FROM Report WHERE defunct IS NOT 1"
e2e_quit

# As an older program left it: no sums, and a year of work-times, one a day at 10:00, and one in
# the last minute before each month and one in its first minute.
year=$(date +%Y)
first=$(date -d "$year-01-01 10:00" +%s)
objects=$(e2e_sql "SELECT type || ' ' || name FROM sqlite_master WHERE name LIKE 'vorlo_monthsums%' AND type IN ('table', 'trigger')")
drops=""
while read -r type name; do [ -n "$name" ] && drops="$drops DROP $type IF EXISTS $name;"; done <<<"$objects"
edges=""
for month in 02 03 04 05 06 07 08 09 10 11 12; do
    edge=$(date -d "$year-$month-01 00:00" +%s)
    edges="$edges (${month}0, $((edge - 30)), 300), (${month}1, $((edge + 30)), 420),"
done
sqlite3 "$E2E_STORE" "$drops
    WITH RECURSIVE day(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM day WHERE n < 359),
        edge(i, start, seconds) AS (VALUES ${edges%,})
    INSERT INTO TimeRecord (pk, buid, defunct, cStartDate, cDuration, cState, title, revenueBase, revenueFixed, currency, timeline, mainAdditionType)
    SELECT 90000 + n, 'e2e-' || n, 0, $first + n * 86400, 1800 + n, 1, 'Work', 60, 0, 'EUR', 1, 0 FROM day
    UNION ALL SELECT 95000 + i, 'e2e-edge-' || i, 0, start, seconds, 1, 'Edge', 60, 0, 'EUR', 1, 0 FROM edge;
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', 100000);
    UPDATE Report SET dateMode = 4, dateOffset = 0, absoluteDate = 0, groupBy = 3, combineTimelines = 1, combineAdditions = 1;"
e2e_equal "the store has no sums by month" "" "$(summary_state)"

# The start makes the sums' tables; the journal reads the work-times meanwhile.
mark=$(e2e_log_mark)
e2e_start
open_journal
e2e_wait_log "the year is read from the work-times while the sums are made" 5 "$mark" 'periods read from the rows'
from_rows=$(journal_total)
e2e_wait_equal "a worker sums the months after the start" 1 60 summary_state
e2e_equal "the kept sums add up to the work-times" "$(sums_of_rows)" "$(kept_sums)"
# Another program's writes while this one runs: the sums follow them in the same transaction.
sqlite3 "$E2E_STORE" "UPDATE TimeRecord SET cDuration = cDuration + 60 WHERE pk = 90010;
    UPDATE TimeRecord SET cStartDate = cStartDate - 86400 * 40 WHERE pk = 90100;
    DELETE FROM TimeRecord WHERE pk = 90200;"
e2e_equal "the kept sums follow another program's writes" "$(sums_of_rows)" "$(kept_sums)"
e2e_quit

# The journal now reads the year from the sums, and finds what the work-times give.
mark=$(e2e_log_mark)
e2e_start
open_journal
e2e_wait_log "the year is read from the kept sums" 5 "$mark" 'periods read from the kept sums'
from_sums=$(journal_total)
e2e_screenshot journal-year
e2e_quit
sqlite3 "$E2E_STORE" "UPDATE vorlo_monthsums_state SET state = 0"
mark=$(e2e_log_mark)
e2e_start
open_journal
e2e_wait_log "without valid sums the year is read from the work-times" 5 "$mark" 'periods read from the rows'
e2e_equal "the year from the kept sums is the year from the work-times" "$(journal_total)" "$from_sums"
e2e_check "the first read saw the work-times before the other program's writes" test -n "$from_rows"
e2e_wait_equal "the sums are made again" 1 60 summary_state
e2e_equal "the sums made again add up to the work-times" "$(sums_of_rows)" "$(kept_sums)"
e2e_quit

# After a clean end the start takes the sums as the triggers kept them and reads none of the
# work-times to check them: a sum changed behind the triggers' back stays as it is. After a kill,
# the start compares them with the work-times and makes them again.
sqlite3 "$E2E_STORE" "UPDATE vorlo_monthsums_sums SET n = n + 1 WHERE rowid = (SELECT min(rowid) FROM vorlo_monthsums_sums)"
tampered=$(kept_sums)
mark=$(e2e_log_mark)
e2e_start
e2e_wait_launched
e2e_wait_log "a start after a clean end keeps the sums without reading the work-times" 60 "$mark" \
    'sum summary "vorlo_monthsums" kept as the triggers left it'
e2e_check "no comparison with the work-times after a clean end" \
    bash -c "! tail -n +$((mark + 1)) '$E2E_LOG' | grep -q 'compared with its rows'"
e2e_equal "the kept sums are as they were left" "$tampered" "$(kept_sums)"
kill -9 "$e2e_vorlo_pid"
wait "$e2e_vorlo_pid" 2>/dev/null
e2e_vorlo_pid=""
mark=$(e2e_log_mark)
e2e_start
e2e_wait_log "a start after a kill compares the sums with the work-times" 60 "$mark" 'differs from its rows'
e2e_wait_equal "the sums are made again after the kill" "$(sums_of_rows)" 60 kept_sums
e2e_quit
e2e_end
