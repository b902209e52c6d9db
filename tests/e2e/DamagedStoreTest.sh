#!/bin/bash
# A damaged store is presented at every launch, not only at the first after the damage; a quit
# asked for while that launch-time alert is open still ends the program promptly with status 0,
# and after the alert is answered the program runs on without records. The file is never written.
. "$(dirname "$0")/lib.sh"
e2e_begin
e2e_write_settings showWelcomeScreen false
e2e_start
e2e_main_window >/dev/null
e2e_wait_launched
e2e_quit

# One page of an index is overwritten; the file keeps its size and time, as a disk fault leaves it.
page=$(e2e_sql "SELECT rootpage FROM sqlite_master WHERE type = 'index' AND rootpage > 1 ORDER BY rootpage DESC LIMIT 1")
page_size=$(e2e_sql "PRAGMA page_size")
e2e_check "the store has an index page to damage" test -n "$page"
touch -r "$E2E_STORE" "$e2e_scratch/stamp"
head -c "$page_size" /dev/zero | tr '\0' 'Z' |
    dd of="$E2E_STORE" bs="$page_size" seek=$((page - 1)) conv=notrunc status=none
touch -r "$e2e_scratch/stamp" "$E2E_STORE"
damaged=$(sha256sum <"$E2E_STORE")

alerts() { grep -c "presenting error" "$E2E_LOG"; }
more_alerts_than() { [ "$(alerts)" -gt "$1" ]; }
# The alert: a window of the program's name, lower than the main window (260 high or more) and
# larger than the tiny one the program maps.
alert_window() {
    local id w h
    for id in $(e2e_search --onlyvisible --name '^Vorlo$'); do
        read -r _ _ w h <<<"$(e2e_geometry "$id")"
        [ "${w:-0}" -gt 100 ] && [ "${h:-0}" -gt 60 ] && [ "${h:-0}" -lt 250 ] && { echo "$id"; return 0; }
    done
    return 1
}
launch_with_alert() {
    local before
    before=$(alerts)
    e2e_start
    e2e_wait_for "launch $1 presents the damaged store" 15 more_alerts_than "$before"
    e2e_wait_for "launch $1 shows the alert" 10 alert_window
}
quit_promptly() {
    local started=$SECONDS
    e2e_quit "$1"
    e2e_check "SIG$1 ends vorlo within 5 s" test $((SECONDS - started)) -le 5
}

# The first launch opens the file and finds the damage on a worker (its alert comes from the main
# loop); the later ones check before they open (their alert holds up the launch).
launch_with_alert 1
e2e_screenshot damaged-store-alert
quit_promptly TERM
launch_with_alert 2
quit_promptly INT
launch_with_alert 3
quit_promptly HUP
e2e_equal "a quit during the alert is a valid termination" true "$(e2e_setting valideTermination)"

# Answered, the alert lets the program run on without records; it quits normally.
launch_with_alert 4
read -r _ _ w h <<<"$(e2e_geometry "$(alert_window)")"
e2e_click "$(alert_window)" $((w - 50)) $((h - 22))
e2e_wait_for "the alert is answered" 5 eval '! alert_window'
e2e_check "the main window opens" e2e_main_window 10
e2e_wait_launched
e2e_check "vorlo runs on without records" kill -0 "$e2e_vorlo_pid"
e2e_screenshot without-records
quit_promptly TERM

e2e_equal "the damaged file is left exactly as it was" "$damaged" "$(sha256sum <"$E2E_STORE")"
e2e_end
