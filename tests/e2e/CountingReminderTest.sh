#!/bin/bash
# The reminder to count in the real program, with a notification server whose notifications
# expire after 10 s by default: set to come after a minute without counting, it comes, and it
# stays past the server's own time, as the idle notice does, until it is answered.
. "$(dirname "$0")/lib.sh"
command -v dunstctl >/dev/null 2>&1 || { echo "skipped: dunstctl is missing"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "skipped: python3 is missing"; exit 77; }
E2E_DESKTOP="notifications"
e2e_begin
e2e_write_settings showWelcomeScreen false
e2e_start
e2e_wait_launched
e2e_quit
python3 - "$E2E_SETTINGS" <<'PY'
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    s = plistlib.load(f)
s["counterNotification"] = True
s["counterNotificationDelay"] = 1
with open(sys.argv[1], "wb") as f:
    plistlib.dump(s, f)
PY
e2e_sql_write "UPDATE Timeline SET counterNotifications = 1"

shown() { dunstctl count displayed; }
e2e_start
e2e_wait_launched
e2e_wait_equal "a minute without counting brings the reminder" 1 90 shown
e2e_screenshot reminder
# The server's own time for a notification is 10 s: the reminder is still shown well after it.
for _ in $(seq 1 30); do
    [ "$(shown)" = 1 ] || break
    sleep 0.5
done
e2e_equal "the reminder stays past the server's 10 s" 1 "$(shown)"
e2e_quit
e2e_end
