#!/bin/bash
# A main window that another window covers fully for 30 s closes by itself, and the tray then
# offers "Show Vorlo", which opens it again. The covering window is an xlogo placed over it.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor tray"
e2e_begin
command -v xlogo >/dev/null 2>&1 || { e2e_log "skipped: xlogo is missing"; exit 77; }
export QT_LOGGING_RULES="$QT_LOGGING_RULES;vorlo.mainwindow.debug=true;vorlo.app.debug=true;vorlo.desktop.debug=true"
e2e_write_settings showWelcomeScreen false
e2e_start
window=$(e2e_main_window)
e2e_check "the main window opens" test -n "$window"
read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
window_gone() { ! e2e_main_window 1 >/dev/null; }

# A partly covered window is not covered.
xlogo -geometry "100x100+$((wx - 50))+$((wy + 20))" &
partial=$!
e2e_pids="$e2e_pids $partial"
e2e_wait_for "the window is told it is partly covered" 10 grep -q 'window visibility: .*PartiallyObscured' "$E2E_LOG"
e2e_equal "a partly covered window counts as visible" 0 "$(grep -c 'the window is covered' "$E2E_LOG")"
kill "$partial"

xlogo -geometry "$((ww + 40))x$((wh + 40))+$((wx - 20))+$((wy - 20))" &
cover=$!
e2e_pids="$e2e_pids $cover"
e2e_wait_for "the window is told it is covered" 10 grep -q 'the window is covered' "$E2E_LOG"
covered_at=$(date +%s)
e2e_screenshot covered
# The close is timed by the program itself: it comes 30 s after the cover, not before 25 s.
e2e_wait_for "covered for 30 s it closes" 60 window_gone
closed_after=$(($(date +%s) - covered_at))
e2e_check "covered for 25 s it was still open (closed after $closed_after s)" test "$closed_after" -ge 25
kill "$cover"
e2e_wait_for "the cover goes" 10 eval '! e2e_search --onlyvisible --name xlogo'
e2e_check "it stays closed once uncovered" window_gone

# The tray icon's menu: its first item opens the window again.
icon=$(e2e_wait_tray_icon)
e2e_check "the status item sits in the tray" test -n "$icon"
read -r tx ty tw th <<<"$(e2e_geometry "$icon")"
xdotool mousemove "$((tx + tw / 2))" "$((ty + th / 2))" click 3
e2e_wait_for "the tray menu opens" 10 grep -q 'status menu show/hide item' "$E2E_LOG"
menu=$(e2e_wait_popup 0)
e2e_screenshot tray-menu
e2e_equal "the tray offers Show Vorlo" "Show Vorlo" \
    "$(grep 'status menu show/hide item' "$E2E_LOG" | tail -n1 | sed 's/.*item: //; s/"//g')"
read -r _ mx my _ _ <<<"$menu"
e2e_input 1 xdotool mousemove "$((mx + 30))" "$((my + 12))" click 1
window=$(e2e_main_window 5)
e2e_check "Show Vorlo opens the window again" test -n "$window"
e2e_screenshot shown-again
e2e_end
