#!/bin/bash
# A start with the data folder on a full disk tells the user in an alert, with a store present as
# at a first launch; answered, the program runs on without records and quits normally, and the
# store is left as it was. A disk that has no room even for the lock file's name is told in an
# alert too, and the start ends there. A first launch under a file-size limit of the session names
# the limit instead.
. "$(dirname "$0")/lib.sh"
e2e_begin
e2e_write_settings showWelcomeScreen false
app="$XDG_DATA_HOME/Vorlo"

e2e_start
e2e_main_window >/dev/null
e2e_wait_launched
e2e_quit

e2e_data_folder_on_tmpfs
fill() {
    dd if=/dev/zero of="$app/filler" bs=4k 2>/dev/null
    sync
}

# The alert: a window of the program's name, lower than the main window and larger than the tiny
# one the program maps.
alert_window() {
    local id w h
    for id in $(e2e_search --onlyvisible --name '^Vorlo$'); do
        read -r _ _ w h <<<"$(e2e_geometry "$id")"
        [ "${w:-0}" -gt 100 ] && [ "${h:-0}" -gt 60 ] && [ "${h:-0}" -lt 250 ] && { echo "$id"; return 0; }
    done
    return 1
}
answer_alert() {
    local id w h
    id=$(alert_window) || return 1
    read -r _ _ w h <<<"$(e2e_geometry "$id")"
    e2e_click "$id" $((w - 50)) $((h - 22))
    e2e_wait_for "$1: the alert is answered" 5 eval '! alert_window'
}
alerts() { e2e_since_start 'presenting error'; }
# As e2e_start, without waiting for a store that a full disk keeps from being made.
start() {
    echo "$e2e_start_mark" >>"$E2E_LOG"
    "$VORLO_BINARY" >>"$E2E_LOG" 2>&1 &
    e2e_vorlo_pid=$!
}

# starts_on_a_full_disk <what>: the alert shows and stays; answered, the program runs on.
starts_on_a_full_disk() {
    start
    e2e_wait_for "$1: an alert shows" 15 alert_window
    e2e_screenshot "$1"
    e2e_equal "$1: one alert" 1 "$(alerts)"
    e2e_check "$1: it tells the disk is full" \
        test "$(e2e_since_start 'the disk that holds the store is full')" -eq 1
    e2e_check "$1: the program waits for the answer" kill -0 "$e2e_vorlo_pid"
    e2e_check "$1: no lock error" test "$(e2e_since_start 'cannot lock')" -eq 0
    answer_alert "$1"
    e2e_check "$1: the main window opens" e2e_main_window 10
    e2e_wait_launched
    e2e_quit
}

# With the store there.
cp -a "$e2e_scratch/copy/." "$app/"
rm -f "$app"/Vorlo.storedata-wal "$app"/Vorlo.storedata-shm
fill
store=$(sha256sum <"$app/Vorlo.storedata")
starts_on_a_full_disk store-present
e2e_equal "store-present: the store is left as it was" "$store" "$(sha256sum <"$app/Vorlo.storedata")"
e2e_check "store-present: the lock is gone" test ! -e "$app/Vorlo.lock"

# A first launch.
rm -rf "${app:?}"/*
fill
starts_on_a_full_disk first-launch
e2e_check "first-launch: no store is left behind" test ! -e "$app/Vorlo.storedata"

# No room for one more name in the folder: told, and the start ends.
rm -rf "${app:?}"/*
cp -a "$e2e_scratch/copy/." "$app/"
if mount -o remount,nr_inodes="$(find "$app" | wc -l)" "$app" 2>/dev/null; then
    start
    e2e_wait_for "no room for a name: an alert shows" 15 alert_window
    e2e_screenshot no-room-for-a-name
    # The reason as the C library words it in the run's locale (in English where that locale is
    # not generated, as the program's C library does too).
    full=$(python3 -c 'import errno, locale, os
try:
    locale.setlocale(locale.LC_ALL, "")
except locale.Error:
    pass
print(os.strerror(errno.ENOSPC))')
    e2e_check "no room for a name: stderr says why ($full)" \
        test "$(e2e_since_start "cannot lock the application folder .* \\($full\\)")" -eq 1
    answer_alert "no room for a name"
    e2e_wait_for "no room for a name: the start ends" 10 eval "! kill -0 $e2e_vorlo_pid"
    wait "$e2e_vorlo_pid"
    e2e_equal "no room for a name: with status 1" 1 "$?"
    e2e_vorlo_pid=""
else
    e2e_log "note: this tmpfs cannot bound its names; that case is not tried"
fi
e2e_data_folder_off_tmpfs

# A first launch on a disk with room, under a file-size limit of the session (ulimit -f) too small
# for the store: the alert names the limit rather than a full disk. The program's output goes to
# the log through a pipe, which the limit does not bound.
rm -rf "${app:?}"/*
echo "$e2e_start_mark" >>"$E2E_LOG"
(
    ulimit -f 16
    exec "$VORLO_BINARY"
) > >(cat >>"$E2E_LOG") 2>&1 &
e2e_vorlo_pid=$!
e2e_wait_for "size limit: an alert shows" 15 alert_window
e2e_screenshot size-limit
e2e_equal "size limit: one alert" 1 "$(alerts)"
e2e_check "size limit: it tells the file-size limit stopped it" \
    test "$(e2e_since_start 'the file-size limit of this session keeps the store from being written')" -eq 1
e2e_check "size limit: it does not tell the disk is full" \
    test "$(e2e_since_start 'the disk that holds the store is full')" -eq 0
answer_alert "size limit"
e2e_check "size limit: the main window opens" e2e_main_window 10
e2e_wait_launched
e2e_quit
e2e_check "size limit: no store is left behind" test ! -e "$app/Vorlo.storedata"
e2e_end
