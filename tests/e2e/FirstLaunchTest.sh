#!/bin/bash
# A new user's first start: the store and settings are made, the welcome window and the main
# window open, and a quit records a valid termination and keeps the store whole. The welcome
# window, closed as a desktop closes it, opens again at the next start.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor tray"
e2e_begin

e2e_start
e2e_wait_equal "the store is saved with the default timeline" 1 10 \
    e2e_sql "SELECT COUNT(*) FROM Timeline WHERE defunct IS NOT 1"
window=$(e2e_main_window 10)
e2e_check "the main window opens by itself on a first start" test -n "$window"
welcome=$(e2e_wait_window 'Welcome' 5)
e2e_check "the welcome window opens" test -n "$welcome"
# Centred on the 1280 x 800 screen would cover the main window at its top-right corner: the
# welcome window stands beside it, vertically centred, and keeps the keyboard when the main
# window opens after it.
read -r wx wy _ _ <<<"$(e2e_geometry "$welcome")"
e2e_equal "the welcome window stands left of the main window" "219 140" "$wx $wy"
e2e_wait_equal "the welcome window keeps the keyboard" "$welcome" 10 xdotool getwindowfocus
e2e_screenshot first-launch
e2e_wait_equal "the running engine marks the termination as not yet valid" false 10 e2e_setting valideTermination

e2e_quit
e2e_equal "the quit records a valid termination" true "$(e2e_setting valideTermination)"
e2e_equal "the store passes its integrity check" ok "$(e2e_sql 'PRAGMA integrity_check')"
e2e_equal "the clean close remembers the store's size" "$(stat -c %s "$E2E_STORE")" "$(e2e_setting StoreSizeAtCleanClose)"

e2e_start
welcome=$(e2e_wait_window 'Welcome' 10)
e2e_check "the welcome window opens at the next start" test -n "$welcome"
e2e_close_window "$welcome"
e2e_wait_gone 'Welcome' 10 && e2e_check "the welcome window closes through the desktop's close request" true
e2e_quit
e2e_start
e2e_check "the welcome window opens again at the start after its close" test -n "$(e2e_wait_window 'Welcome' 10)"
e2e_end
