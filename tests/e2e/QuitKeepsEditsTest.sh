#!/bin/bash
# A document window's edits at a quit signal, with the document on a full disk, in the real
# program: neither its file nor its folder takes them, so they go into the application folder,
# the file stays as it was, and the next launch tells the user where they are.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor"
e2e_begin
mounted=""
trap '[ -n "$mounted" ] && umount "$mounted" 2>/dev/null; e2e_cleanup' EXIT

docs="$e2e_scratch/stick"
mkdir -p "$docs"
mount -t tmpfs -o size=64k tmpfs "$docs" 2>/dev/null || { e2e_log "skipped: no tmpfs can be mounted here"; exit 77; }
mounted="$docs"
printf 'Date;Title\r2026-12-01;Review' >"$docs/hours.csv"
dd if=/dev/zero of="$docs/filler" bs=4k 2>/dev/null
sync

on_bus() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.vorlo.Vorlo 2>/dev/null | grep -q true
}
e2e_write_settings showWelcomeScreen false
e2e_start
e2e_main_window 10 >/dev/null
e2e_wait_launched
e2e_settle
e2e_wait_for "vorlo answers on the bus" 10 on_bus
dbus-send --session --dest=org.vorlo.Vorlo --type=method_call /org/vorlo/Vorlo org.vorlo.Vorlo.ShowOpenPanel
panel=$(e2e_wait_window '^Open$' 10)
e2e_check "the open panel shows" test -n "$panel"
e2e_type "$docs/hours.csv"
e2e_key Return
window=$(e2e_wait_window '^hours$' 10)
e2e_check "the file opens in a window" test -n "$window"
e2e_settle
e2e_click "$window" 300 200
e2e_key ctrl+End Return
e2e_type "2026-12-02;Kept"
e2e_wait_window '^hours\*$' 5 >/dev/null
e2e_check "the window shows the unsaved edit" test -n "$(e2e_window '^hours\*$')"
mark=$(e2e_log_mark)
e2e_quit
kept="$XDG_DATA_HOME/Vorlo/hours (edited).csv"
e2e_check "the edits went into the application folder" test -f "$kept"
e2e_equal "with the new line" "2026-12-02;Kept" "$(tr '\r' '\n' <"$kept" | tail -n1)"
e2e_equal "the file on the full disk is as it was" "2026-12-01;Review" "$(tr '\r' '\n' <"$docs/hours.csv" | tail -n1)"
e2e_check "no edits were lost" bash -c "! tail -n +$((mark + 1)) '$E2E_LOG' | grep -q 'edits lost at quit'"

mark=$(e2e_log_mark)
e2e_start
e2e_wait_launched
e2e_wait_log "the next launch tells where the edits went" 10 "$mark" "notifying error"
e2e_settle
e2e_screenshot told-at-launch
e2e_quit
mark=$(e2e_log_mark)
e2e_start
e2e_wait_launched
e2e_settle
e2e_check "and only once" bash -c "! tail -n +$((mark + 1)) '$E2E_LOG' | grep -q 'notifying error'"
e2e_quit
e2e_end
