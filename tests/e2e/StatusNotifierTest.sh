#!/bin/bash
# The status item in a panel that hosts status-notifier items (a panel of our own plays it, see
# tests/support/StatusNotifierHostTool.cpp), with "Show the counter time in the status item" on:
# while a work-time counts its time is the text beside the image and in the tool tip; the item's
# menu is the tray menu, entry by entry, and its clicks work; a panel that restarts finds the item
# again, and while no panel runs the program has no tray.
. "$(dirname "$0")/lib.sh"
e2e_begin
host="${E2E_SNI_HOST:-}"
[ -x "$host" ] || { e2e_log "skipped: E2E_SNI_HOST is not the built panel"; exit 77; }
host_log="$e2e_out/panel.log"
host_pid=""
start_panel() {
    "$host" watch >>"$host_log" 2>&1 &
    host_pid=$!
    e2e_pids="$e2e_pids $host_pid"
    e2e_wait_for "the panel plays the watcher" 10 grep -q '^watching' "$host_log"
}
registrations() { grep -c '^registered ' "$host_log"; }
menu_entry() { "$host" menu | sed -n "${1}p" | cut -f2; }
window_gone() { ! e2e_main_window 1 >/dev/null; }

e2e_write_settings showWelcomeScreen false menuBarDisplayTime true
: >"$host_log"
start_panel
e2e_start
e2e_wait_equal "the item registers with the panel" 1 20 registrations
e2e_wait_launched
e2e_equal "nothing counts: the image alone, no text beside it" "" "$("$host" label)"
e2e_equal "the tool tip names the program" "Vorlo	" "$("$host" tooltip)"
e2e_equal "the item carries its image in two sizes" "22x22 44x44" "$("$host" icon)"
e2e_check "no window of the XEmbed tray's kind" test -z "$(e2e_tray_icon)"

expected_menu="standard	Show Vorlo	true	true
separator		true	true
standard	Preferences...	true	true
standard	Edit Extensions...	true	true
separator		true	true
standard	Quit Vorlo	true	true"
e2e_equal "the panel shows the tray's menu" "$expected_menu" "$("$host" menu)"
e2e_check "the panel clicks Show Vorlo" "$host" click "Show Vorlo"
window=$(e2e_main_window)
e2e_check "the click opens the main window" test -n "$window"

e2e_start_from_search "$window" "Panel time"
e2e_wait_equal "the text beside the image reads the counter" "0h 0m" 10 "$host" label
e2e_equal "the guide keeps room for the widest time" "0h 0m" "$("$host" guide)"
e2e_equal "the tool tip tells the time too" "Vorlo	0h 0m" "$("$host" tooltip)"
e2e_check "the panel was told of the new text" grep -q '^signal XAyatanaNewLabel 0h 0m' "$host_log"
e2e_screenshot counting

# As the panel opens the menu again, the program updates it: the window shows, so it offers to hide.
e2e_wait_equal "the menu offers to hide the window" "Hide Vorlo" 5 menu_entry 1
e2e_check "the panel clicks Hide Vorlo" "$host" click "Hide Vorlo"
e2e_wait_for "the click closes the main window" 5 window_gone

# The panel goes: without it and without an XEmbed tray there is no tray. It comes back: the item
# registers again and still reads the counter.
mark=$(e2e_log_mark)
kill "$host_pid"
wait "$host_pid" 2>/dev/null
e2e_wait_log "the program sees the panel go" 10 "$mark" 'status item: no tray'
start_panel
e2e_wait_equal "the item registers with the panel that came back" 2 20 registrations
e2e_wait_equal "its text still reads the counter" "0h 0m" 5 "$host" label
e2e_end
