#!/bin/bash
# The disk that holds the data folder fills while the program runs: stopping, starting and undoing
# go on without a crash, each failed save is told in an alert with its cause, the store keeps what
# was saved before, and once there is room again the next save writes every change once; the
# program quits normally. A start on the full disk, which leaves the run without a store, takes the
# same steps without a crash and leaves the store as it was.
. "$(dirname "$0")/lib.sh"
e2e_begin
e2e_write_settings showWelcomeScreen false
app="$XDG_DATA_HOME/Vorlo"

e2e_start
e2e_main_window >/dev/null
e2e_wait_launched
e2e_quit

e2e_data_folder_on_tmpfs
cp -a "$e2e_scratch/copy/." "$app/"
rm -f "$app"/Vorlo.storedata-wal "$app"/Vorlo.storedata-shm

# An alert: a window of the program's name at the middle of the screen, larger than the tiny one
# the program maps (the main window stands at the screen's top right).
is_alert() {
    local x w h
    read -r x _ w h <<<"$(e2e_geometry "$1")"
    [ "${w:-0}" -gt 100 ] && [ "${h:-0}" -gt 60 ] && [ $((x + w / 2 - 640)) -lt 20 ] && [ $((x + w / 2 - 640)) -gt -20 ]
}
alert_window() {
    local id
    for id in $(e2e_search --onlyvisible --name '^Vorlo$'); do
        is_alert "$id" && { echo "$id"; return 0; }
    done
    return 1
}
# answer_alerts <step> [<mark> <pattern>...]: answers every alert: the notice of a failed save,
# and the modal alert of one a user's action asked for, which takes the clicks while it is there
# (each is raised before it is clicked). An alert the step brings may come a moment after it:
# first waits until vorlo has printed a line of each pattern since the mark (e2e_log_mark).
answer_alerts() {
    local step="$1" mark="${2:-}" pattern id w h tries=0
    shift $(($# < 2 ? $# : 2))
    for pattern in "$@"; do
        e2e_wait_for "$step: '$pattern' is told" 15 \
            bash -c 'tail -n "+$(($1 + 1))" "$2" | grep -qE -- "$3"' _ "$mark" "$E2E_LOG" "$pattern"
    done
    while id=$(alert_window) && [ $tries -lt 10 ]; do
        tries=$((tries + 1))
        for id in $(e2e_search --onlyvisible --name '^Vorlo$'); do
            is_alert "$id" || continue
            read -r _ _ w h <<<"$(e2e_geometry "$id")"
            xdotool windowraise "$id" 2>/dev/null
            e2e_click "$id" $((w - 50)) $((h - 22))
        done
        e2e_settle
    done
    e2e_check "$step: the alerts are answered" eval '! alert_window'
}
alive() { kill -0 "$e2e_vorlo_pid" 2>/dev/null; }
told() { e2e_since_start 'notifying error|presenting error'; }
rows() { e2e_sql "SELECT title || '|' || cState FROM TimeRecord WHERE defunct = 0 ORDER BY pk" | paste -sd,; }

e2e_start
window=$(e2e_main_window)
e2e_check "the main window opens" test -n "$window"
e2e_wait_launched
e2e_start_from_search "$window" "Before"

dd if=/dev/zero of="$app/filler" bs=4k 2>/dev/null
sync

# The first row's stop button: the row is 38 points high below the 50-point band.
e2e_hover "$window" 205 69
e2e_click "$window" 313 69
e2e_wait_for "the failed save of the stop is told" 15 eval 'test "$(told)" -ge 1'
e2e_wait_for "an alert shows" 10 alert_window
e2e_check "the cause told is the full disk" test "$(e2e_since_start 'store error VorloStore 5 13$')" -ge 1
e2e_screenshot stop-on-full-disk
e2e_check "alive after the stop" alive
answer_alerts stop
# The alerts gone, no window has the keyboard until one is given it. The start's save is told in
# a modal alert as the list sums the work-times, and again by the autosave a moment later.
e2e_focus "$window"
mark=$(e2e_log_mark)
e2e_click "$window" 52 33
e2e_type "During"
e2e_key Return
e2e_settle
answer_alerts start "$mark" 'presenting error' 'notifying error'
e2e_check "alive after a start on the full disk" alive
# Undo does not take back a start, so it has no save to tell.
e2e_focus "$window"
e2e_key ctrl+z
answer_alerts undo
e2e_check "alive after undo" alive
e2e_screenshot full-disk
e2e_equal "the store holds what was saved before the disk filled" "Before|0" "$(rows)"

rm -f "$app/filler"
e2e_wait_equal "once there is room, the next save writes every change once" "Before|1,During|0" 40 rows
answer_alerts room
e2e_hover "$window" 205 69
e2e_click "$window" 313 69
e2e_wait_equal "stopping saves" "Before|1,During|1" 10 rows
e2e_quit
e2e_equal "nothing lost or doubled at quit" "Before|1,During|1" "$(rows)"

# A start on the full disk leaves the program without a store for the run: starting, stopping and
# undoing do nothing and crash nothing.
rm -f "$app"/Vorlo.storedata-wal "$app"/Vorlo.storedata-shm
store=$(sha256sum <"$app/Vorlo.storedata")
dd if=/dev/zero of="$app/filler" bs=4k 2>/dev/null
sync
echo "$e2e_start_mark" >>"$E2E_LOG"
"$VORLO_BINARY" >>"$E2E_LOG" 2>&1 &
e2e_vorlo_pid=$!
e2e_wait_for "without a store: an alert shows" 15 alert_window
answer_alerts "without a store"
window=$(e2e_main_window)
e2e_check "without a store: the main window opens" test -n "$window"
e2e_wait_launched
e2e_focus "$window"
e2e_click "$window" 52 33
e2e_type "Nowhere"
e2e_key Return
e2e_settle
answer_alerts "without a store, start"
e2e_click "$window" 120 69
e2e_key Return
e2e_key ctrl+z
e2e_settle
answer_alerts "without a store, stop and undo"
e2e_screenshot without-a-store
e2e_check "without a store: alive" alive
e2e_quit
e2e_equal "without a store: the store is left as it was" "$store" "$(sha256sum <"$app/Vorlo.storedata")"
e2e_data_folder_off_tmpfs
e2e_end
