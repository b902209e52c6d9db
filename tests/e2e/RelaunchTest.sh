#!/bin/bash
# A quit and a new start keep every record: the work-times stay as they were saved, the one that
# was counting waits on idle after the quit and counts on at the new start (it was idle for less
# than the idle limit), and the list shows them again.
. "$(dirname "$0")/lib.sh"
e2e_begin
e2e_write_settings showWelcomeScreen false
e2e_start
window=$(e2e_main_window)

start_from_search() { e2e_start_from_search "$window" "$1"; }
start_from_search "Alpha task"
start_from_search "Beta task"
before=$(e2e_sql "SELECT pk, title, cStartDate FROM TimeRecord ORDER BY pk")

e2e_quit
e2e_equal "the quit keeps the records" "$before" "$(e2e_sql 'SELECT pk, title, cStartDate FROM TimeRecord ORDER BY pk')"
e2e_equal "the counting work-time waits on idle after the quit" "Alpha task|1 Beta task|2" \
    "$(e2e_sql "SELECT title || '|' || cState FROM TimeRecord ORDER BY pk" | tr '\n' ' ' | sed 's/ $//')"
e2e_equal "the store passes its integrity check" ok "$(e2e_sql 'PRAGMA integrity_check')"

e2e_start
window=$(e2e_main_window)
e2e_check "the main window opens again" test -n "$window"
e2e_wait_equal "the work-time idle for less than the idle limit counts on" "Beta task|0" 10 \
    e2e_sql "SELECT title || '|' || cState FROM TimeRecord WHERE title = 'Beta task'"
e2e_equal "the new start keeps the records" "$before" "$(e2e_sql 'SELECT pk, title, cStartDate FROM TimeRecord ORDER BY pk')"
height() { read -r _ _ _ h <<<"$(e2e_geometry "$window")"; echo "$h"; }
# Band 50, two rows of 40, 10 of margin.
e2e_wait_equal "the list shows both work-times" 140 10 height
e2e_screenshot relaunched
e2e_end
