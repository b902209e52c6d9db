#!/bin/bash
# A lock file that no running Vorlo holds never keeps the user out: one that a power loss left
# empty, one overwritten, a folder or a dangling link in its place, one that names another host or
# a process that has ended. A damaged one is set aside, and the start says so; a start while
# Vorlo runs is still refused, naming the process that runs.
. "$(dirname "$0")/lib.sh"
e2e_begin
e2e_write_settings showWelcomeScreen false
lock="$XDG_DATA_HOME/Vorlo/Vorlo.lock"

e2e_start
e2e_main_window >/dev/null
e2e_wait_launched
e2e_quit
e2e_check "a quit removes the lock file" test ! -e "$lock"

ended_pid() {
    sleep 0 &
    local pid=$!
    wait "$pid"
    echo "$pid"
}

# plant <case>: what is left where the lock file belongs.
plant() {
    rm -rf "$lock" "$lock".damaged-*
    case "$1" in
    empty) : >"$lock" ;;
    # Starts with a byte that no record starts with.
    overwritten) { printf '\x8f'; head -c 299 /dev/urandom; } >"$lock" ;;
    folder) mkdir "$lock" && : >"$lock/inside" ;;
    dangling) ln -s "$e2e_scratch/nowhere" "$lock" ;;
    other-host) printf '%s\nvorlo\nsomewhere-else.example\n' "$$" >"$lock" ;;
    ended) printf '%s\nvorlo\n%s\n' "$(ended_pid)" "$(hostname)" >"$lock" ;;
    esac
}

# starts <case> <damaged|stale>: vorlo starts over what was planted, and sets a damaged one aside.
starts() {
    plant "$1"
    e2e_start
    e2e_check "$1: the window opens" e2e_main_window 15
    e2e_wait_launched
    if [ "$2" = damaged ]; then
        e2e_check "$1: the start says the lock file was set aside" \
            test "$(e2e_since_start 'lock file .* was damaged .*; set aside as ')" -ge 1
        aside=$(ls -d "$lock".damaged-* 2>/dev/null | head -n1)
        e2e_check "$1: what was there is kept aside" test -n "$aside"
    else
        e2e_check "$1: nothing is set aside" test -z "$(ls -d "$lock".damaged-* 2>/dev/null)"
    fi
    e2e_check "$1: the new lock names this process" test "$(head -n1 "$lock" 2>/dev/null)" = "$e2e_vorlo_pid"
}

starts empty damaged
e2e_check "empty: the empty file is kept aside" test -f "$aside" -a ! -s "$aside"
e2e_quit
starts overwritten damaged
e2e_equal "overwritten: its bytes are kept aside" 300 "$(stat -c %s "$aside" 2>/dev/null)"
e2e_quit
starts folder damaged
e2e_check "folder: the folder is kept aside with what it holds" test -f "$aside/inside"
e2e_quit
starts dangling damaged
e2e_check "dangling: the link is kept aside" test -L "$aside"
e2e_check "dangling: nothing is made where it points" test ! -e "$e2e_scratch/nowhere"
e2e_quit
starts other-host stale
e2e_quit
starts ended stale

# While one runs, another start is refused and names it.
first=$e2e_vorlo_pid
"$VORLO_BINARY" >"$e2e_scratch/second.log" 2>&1 &
second=$!
e2e_wait_for "the second start ends" 15 eval "! kill -0 $second"
wait "$second"
e2e_equal "the second start ends with status 1" 1 "$?"
e2e_check "it names the running process" grep -q "already running on .* (process $first)" "$e2e_scratch/second.log"
e2e_check "the first runs on" kill -0 "$first"
e2e_end
