#!/bin/bash
# Ctrl+Z never reaches into the counting engine's work: a work-time is deleted, then "Call" is
# started, stopped and continued (which links a new context to both "Call" work-times), and
# Ctrl+Z twice takes back neither the link and kinds of the continue nor the deletion before
# the start, and leaves the continued work-time counting.
. "$(dirname "$0")/lib.sh"
e2e_begin
e2e_write_settings showWelcomeScreen false
e2e_start
window=$(e2e_main_window)
e2e_check "the main window opens" test -n "$window"

counting() { e2e_sql "SELECT COUNT(*) FROM TimeRecord WHERE cState = 0"; }
# on_first_row <key> <what> <expected> command...: selects the first row (38 points high below
# the 50-point band), presses the key and waits until the command prints the expected answer.
on_first_row() {
    local key="$1" what="$2" expected="$3"
    shift 3
    e2e_click "$window" 120 69
    e2e_key "$key"
    e2e_wait_equal "$what" "$expected" 10 "$@"
}

e2e_start_from_search "$window" "Earlier"
on_first_row Return "Return stops 'Earlier'" 0 counting
on_first_row Delete "Delete removes it" 1 e2e_sql "SELECT defunct FROM TimeRecord WHERE title = 'Earlier'"

e2e_start_from_search "$window" "Call"
on_first_row Return "Return stops 'Call'" 0 counting
calls() { e2e_sql "SELECT cState || '|' || mainAdditionType FROM TimeRecord WHERE title = 'Call' ORDER BY pk" | paste -sd,; }
on_first_row Return "Return on it continues it: a second 'Call' counts; both become context work-times" \
    "1|5,0|5" calls
links() {
    e2e_sql "SELECT COUNT(*) || ' ' || COUNT(DISTINCT l.Addition) FROM Addition_timeRecords l
             JOIN TimeRecord t ON t.pk = l.TimeRecord WHERE t.title = 'Call'"
}
e2e_wait_equal "both are linked to one new context" "2 1" 5 links
e2e_screenshot continued

e2e_key ctrl+z
e2e_key ctrl+z
e2e_screenshot undone
# Stopping saves whatever undo changed along with it.
on_first_row Return "the continued 'Call' counted on until it was stopped" 0 counting
e2e_equal "undo left both kinds as the continue set them" "1|5,1|5" "$(calls)"
e2e_equal "and the context linked to both" "2 1" "$(links)"
e2e_equal "and did not bring back what was deleted before the start" 1 \
    "$(e2e_sql "SELECT defunct FROM TimeRecord WHERE title = 'Earlier'")"
e2e_end
