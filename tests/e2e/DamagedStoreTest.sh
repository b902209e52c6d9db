#!/bin/bash
# A damaged store is presented at every launch, not only at the first after the damage, and a quit
# asked for (SIGTERM) while that launch-time alert is open still ends the program with status 0.
. "$(dirname "$0")/lib.sh"
e2e_begin
e2e_write_settings showWelcomeScreen false
e2e_start
e2e_main_window >/dev/null
sleep 2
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
for launch in 1 2 3; do
    before=$(alerts)
    e2e_start
    e2e_wait_for "launch $launch presents the damaged store" 15 more_alerts_than "$before"
    e2e_wait_window '^Vorlo$' 5 >/dev/null
    sleep 0.5
    [ "$launch" = 1 ] && e2e_screenshot damaged-store-alert
    # Quit while the alert is open.
    e2e_quit
done
e2e_equal "the damaged file is left exactly as it was" "$damaged" "$(sha256sum <"$E2E_STORE")"
e2e_end
