#!/bin/bash
# A lock file that no running Vorlo holds never keeps the user out: one that a power loss left
# empty, one overwritten, a folder or a dangling link in its place, one that names another host or
# a process that has ended, one of another user that this user cannot open. A damaged one is set
# aside, and the start says so; a start while Vorlo runs is still refused, naming the process that
# runs, also when both start at the same moment.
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
e2e_quit

# Two starts at the same moment: one runs, the other names it or says that a start is under way,
# never a process 0.
for round in 1 2 3; do
    "$VORLO_BINARY" >"$e2e_scratch/one.log" 2>&1 &
    one=$!
    "$VORLO_BINARY" >"$e2e_scratch/two.log" 2>&1 &
    two=$!
    e2e_wait_for "round $round: one of the two starts ends" 30 eval "! kill -0 $one 2>/dev/null || ! kill -0 $two 2>/dev/null"
    if kill -0 "$one" 2>/dev/null; then e2e_vorlo_pid=$one loser=$two log=two; else e2e_vorlo_pid=$two loser=$one log=one; fi
    wait "$loser"
    e2e_equal "round $round: the second start ends with status 1" 1 "$?"
    e2e_check "round $round: it names the running start" \
        grep -Eq "already running on .* \((process [1-9][0-9]*|another start is under way)\)" "$e2e_scratch/$log.log"
    e2e_quit
done

# A lock file this user may not open, as a start through sudo with the user's HOME leaves it
# (root's, mode 600): it is set aside and the start runs. The scripts run as root, so the start runs
# as nobody, in a folder of its own, on the offscreen platform.
# The fake clock's shared memory is root's: the user's start keeps a clock of its own. Run in a
# subshell (or in the background), which it replaces.
user_start() {
    exec env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u FAKETIME_SHARED HOME="$own/home" XDG_DATA_HOME="$own/data" \
        XDG_CONFIG_HOME="$own/config" XDG_CACHE_HOME="$own/cache" XDG_RUNTIME_DIR="$own/runtime" \
        QT_QPA_PLATFORM=offscreen setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
}
own="$e2e_scratch/nobody"
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null && chmod 0711 "$e2e_scratch" &&
    mkdir -p "$own/home" "$own/data/Vorlo" "$own/config" "$own/cache" "$own/runtime" &&
    chown -R 65534:65534 "$own" && chmod 0700 "$own/runtime" && (user_start test -x "$VORLO_BINARY"); then
    printf '%s\nvorlo\n%s\n' "$(ended_pid)" "$(hostname)" >"$own/data/Vorlo/Vorlo.lock"
    chmod 0600 "$own/data/Vorlo/Vorlo.lock"
    user_start "$VORLO_BINARY" >"$e2e_scratch/user.log" 2>&1 &
    user=$!
    e2e_wait_for "the start as the user launches" 30 grep -q '^vorlo\.app: launched$' "$e2e_scratch/user.log"
    e2e_check "the start says the lock file was set aside" \
        grep -q "lock file .* was damaged (It cannot be opened: .*); set aside as " "$e2e_scratch/user.log"
    e2e_check "root's file is kept aside" test -n "$(ls "$own/data/Vorlo"/Vorlo.lock.damaged-* 2>/dev/null)"
    e2e_equal "the new lock names the user's start" "$user" "$(head -n1 "$own/data/Vorlo/Vorlo.lock" 2>/dev/null)"
    kill -TERM "$user"
    wait "$user"
    e2e_equal "the user's start quits with status 0" 0 "$?"
else
    e2e_log "no start as another user here: the start over another user's lock file is left out"
fi
e2e_end
