#!/bin/bash
# The status item in a panel that hosts status-notifier items (a panel of our own plays it, see
# tests/support/StatusNotifierHostTool.cpp), with "Show the counter time in the status item" on:
# while a work-time counts its time is the text beside the image and in the tool tip; the item's
# menu is the tray menu, entry by entry, and its clicks work; a panel that restarts finds the item
# again, and while no panel runs the XEmbed tray shows the item.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="tray"
e2e_begin
command -v trayer >/dev/null || { e2e_log "skipped: no trayer"; exit 77; }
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
# wait_check <what> <seconds> command...: e2e_wait_for, counted as a passed check when it comes.
wait_check() { e2e_wait_for "$@" && e2e_check "$1" true; }

e2e_write_settings showWelcomeScreen false menuBarDisplayTime true
# A first start opens the main window for a new user whatever shows the item: the store is made
# beforehand, so that the start below is an ordinary one.
e2e_start
e2e_wait_launched
e2e_quit
: >"$host_log"
start_panel
e2e_start
e2e_wait_equal "the item registers with the panel" 1 20 registrations
e2e_wait_launched
e2e_check "the program shows its status in the panel" test "$(e2e_since_start 'status item: in a status-notifier panel')" -eq 1
e2e_equal "nothing counts: the image alone, no text beside it" "" "$("$host" label)"
e2e_equal "the tool tip names the program" "Vorlo	" "$("$host" tooltip)"
e2e_equal "the item carries its image in two sizes" "22x22 44x44" "$("$host" icon)"
e2e_check "no window of the XEmbed tray's kind" test -z "$(e2e_tray_icon)"
e2e_check "with a panel to show the item, the main window stays closed at launch" window_gone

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
# The counter's text: seconds in the first minute, then hours and minutes.
counter_text='^([0-9]+s|[0-9]+h [0-9]+m)$'
label_counts() { [[ $("$host" label) =~ $counter_text ]]; }
label_moved_from() { local now; now=$("$host" label); [ -n "$now" ] && [ "$now" != "$1" ]; }
tooltip_tells_label() { [ "$("$host" tooltip)" = "Vorlo	$("$host" label)" ]; }
wait_check "the text beside the image reads the counter" 10 label_counts
first=$("$host" label)
wait_check "the text moves on with the counter (from $first)" 10 label_moved_from "$first"
wait_check "the tool tip tells the same time" 10 tooltip_tells_label
# Each new text came with a guide as wide as it, every digit a zero.
guides_fit() {
    grep '^signal XAyatanaNewLabel ' "$host_log" | sed 's/^signal XAyatanaNewLabel //' |
        awk -F'\t' '{ zeroed = $1; gsub(/[0-9]/, "0", zeroed); if (zeroed != $2) bad++ } END { exit bad > 0 || NR < 2 }'
}
e2e_check "the panel was told of each new text with its guide" guides_fit
e2e_screenshot counting
e2e_check "the panel draws the image with the time beside it" "$host" render "$e2e_out/panel-counting.png"

# As the panel opens the menu again, the program updates it: the window shows, so it offers to hide.
e2e_wait_equal "the menu offers to hide the window" "Hide Vorlo" 5 menu_entry 1
e2e_check "the panel clicks Hide Vorlo" "$host" click "Hide Vorlo"
wait_check "the click closes the main window" 5 window_gone

# The panel goes: the XEmbed tray shows the item instead. The panel comes back: the item registers
# again, still reading the counter, and leaves the XEmbed tray.
mark=$(e2e_log_mark)
kill "$host_pid"
wait "$host_pid" 2>/dev/null
e2e_wait_log "the program sees the panel go" 10 "$mark" 'status item: in the system tray'
e2e_check "the XEmbed tray embeds the item" e2e_nonempty e2e_wait_tray_icon
start_panel
e2e_wait_equal "the item registers with the panel that came back" 2 20 registrations
tray_icon_gone() { ! e2e_tray_icon >/dev/null; }
wait_check "the item leaves the XEmbed tray" 10 tray_icon_gone
e2e_equal "the panel shows one item of the program" 1 "$("$host" items | wc -l)"
wait_check "its text still reads the counter" 5 label_counts
e2e_end
