#!/bin/bash
# Shared steps of the end-to-end tests: each test is a bash script that sources this file, calls
# e2e_begin, starts the built vorlo with e2e_start, drives it with xdotool, checks the store, the
# settings and screenshots, and ends with e2e_end. Everything runs in a scratch folder with a
# private HOME, XDG folders, session bus and X display, all removed when the script exits.
#
# Environment: VORLO_BINARY (the program under test), E2E_BUILD_TYPE (its CMake build type),
# E2E_OUTPUT_DIR (screenshots and logs are kept there; in a folder E2E_RUN of it when that names a
# run of the suite, so that runs at once or one after another keep their own), E2E_DESKTOP
# (space-separated: compositor tray notifications) to start those too.
set -u

# Under libfaketime (a run at a chosen instant: LD_PRELOAD, and FAKETIME as "@<epoch seconds>"
# with FAKETIME_FMT=%s or "@YYYY-MM-DD hh:mm:ss"), the script starts again on a clock that stands
# at the instant and runs on from there, one offset from the real clock shared by every process it
# starts. Left as a start-at time, each new process (date, sqlite3, vorlo) would start at the
# instant afresh, or where the caller's clock stands when FAKETIME_DONT_RESET is set.
if [[ "${LD_PRELOAD:-}" == *libfaketime* && "${FAKETIME:-}" == @* ]]; then
    e2e_instant=${FAKETIME#@}
    [ "${FAKETIME_FMT:-}" = "%s" ] || e2e_instant=$(env -u LD_PRELOAD date -d "$e2e_instant" +%s)
    e2e_offset=$((e2e_instant - $(env -u LD_PRELOAD date +%s)))
    [ "$e2e_offset" -ge 0 ] && e2e_offset="+$e2e_offset"
    # libfaketime shares a lock between a process and those it starts (named in FAKETIME_SHARED);
    # one killed while it holds the lock (vorlo at a timeout, a script vorlo stops) would stop all
    # the others at their next stat(). E2E_FAKETIME_LOCK gives each process a lock of its own.
    [[ -n "${E2E_FAKETIME_LOCK:-}" && "$LD_PRELOAD" != *"${E2E_FAKETIME_LOCK##*/}"* ]] &&
        LD_PRELOAD="$LD_PRELOAD:$E2E_FAKETIME_LOCK"
    FAKETIME="$e2e_offset" exec env -u FAKETIME_SHARED bash "$0" "$@"
fi
# With the one offset, what the script starts does not share the script's lock either.
unset FAKETIME_SHARED

e2e_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
e2e_support="$e2e_here/../support"
. "$e2e_support/faketime-leftovers.sh"
e2e_name=$(basename "$0" .sh)
e2e_out="${E2E_OUTPUT_DIR:-${TMPDIR:-/tmp}}/$e2e_name${E2E_RUN:+/$E2E_RUN}"
e2e_passed=0
e2e_failed=0
e2e_pids=""
e2e_vorlo_pid=""
e2e_start_mark="=== e2e: vorlo starts"

e2e_log() { echo "[$e2e_name] $*"; }

e2e_cleanup() {
    [ -n "$e2e_vorlo_pid" ] && kill -9 "$e2e_vorlo_pid" 2>/dev/null
    for pid in $e2e_pids; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    [ -n "${e2e_scratch:-}" ] && rm -rf "$e2e_scratch"
    remove_faketime_leftovers
}

# e2e_data_folder_on_tmpfs: puts the data folder ($XDG_DATA_HOME/Vorlo, made by a first launch)
# on an 8 MB tmpfs, so that a script can fill the disk under the program, and keeps what the folder
# held in "$e2e_scratch/copy" (not yet copied onto the tmpfs). Skips the test (exit 77) where no
# tmpfs can be mounted; e2e_data_folder_off_tmpfs, or the script's end, unmounts it.
e2e_data_folder_mounted=""
e2e_data_folder_off_tmpfs() {
    [ -n "$e2e_data_folder_mounted" ] && umount "$XDG_DATA_HOME/Vorlo" && e2e_data_folder_mounted=""
}
e2e_data_folder_on_tmpfs() {
    local app="$XDG_DATA_HOME/Vorlo"
    mkdir -p "$e2e_scratch/copy"
    cp -a "$app/." "$e2e_scratch/copy/"
    trap 'e2e_data_folder_off_tmpfs; e2e_cleanup' EXIT
    if ! mount -t tmpfs -o size=8m,mode=0700 tmpfs "$app" 2>/dev/null; then
        e2e_log "skipped: no tmpfs can be mounted here"
        exit 77
    fi
    e2e_data_folder_mounted=yes
}

# e2e_english: the program runs in American English whatever the run's locale, for a script whose
# checks read the program's English texts or numbers as English writes them. Called in the script's
# first lines, before e2e_begin.
e2e_english() {
    local variable
    for variable in $(env | sed -n 's/^\(LC_[A-Z_]*\)=.*/\1/p'); do unset "$variable"; done
    unset LANGUAGE
    export LANG=en_US.UTF-8
}

# e2e_begin: the private session. Skips the test (exit 77) when no Xvfb or bus can be had.
e2e_begin() {
    trap e2e_cleanup EXIT
    trap 'exit 130' INT TERM
    for tool in Xvfb dbus-daemon xdotool sqlite3; do
        command -v "$tool" >/dev/null 2>&1 || { e2e_log "skipped: $tool is missing"; exit 77; }
    done
    [ -x "${VORLO_BINARY:-}" ] || { e2e_log "VORLO_BINARY is not set to the built vorlo"; exit 1; }
    mkdir -p "$e2e_out"
    rm -f "$e2e_out"/*.png "$e2e_out"/*.log 2>/dev/null
    e2e_scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorlo-e2e.XXXXXX")
    mkdir -p "$e2e_scratch/home" "$e2e_scratch/config" "$e2e_scratch/data" "$e2e_scratch/cache" \
        "$e2e_scratch/runtime"
    chmod 0700 "$e2e_scratch/runtime"
    export HOME="$e2e_scratch/home"
    export XDG_CONFIG_HOME="$e2e_scratch/config"
    export XDG_DATA_HOME="$e2e_scratch/data"
    export XDG_CACHE_HOME="$e2e_scratch/cache"
    export XDG_RUNTIME_DIR="$e2e_scratch/runtime"
    export TZ="${TZ:-Europe/Berlin}"
    # The locale is the run's (LANG, LC_*): American English only where the run gives none. A
    # script whose checks read English texts pins that itself, with e2e_english.
    [ -n "${LANG:-}${LC_ALL:-}" ] || export LANG=en_US.UTF-8
    unset QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS WAYLAND_DISPLAY
    # Besides the program's own notices: the lines that tell when it has handled an input event
    # and when its views stand still, which the steps below wait for instead of a fixed time.
    export QT_LOGGING_RULES="vorlo.*.debug=false;vorlo.*.info=true;vorlo.input.debug=true;vorlo.widgets.animation.debug=true;vorlo.app.debug=true;vorlo.mainwindow.debug=true"
    E2E_STORE="$XDG_DATA_HOME/Vorlo/Vorlo.storedata"
    E2E_SETTINGS="$XDG_CONFIG_HOME/Vorlo/Vorlo.plist"
    E2E_LOG="$e2e_out/vorlo.log"

    local out
    out=$(dbus-daemon --config-file="$e2e_support/test-bus.conf" --fork --print-address=1 --print-pid=1) ||
        { e2e_log "skipped: no session bus"; exit 77; }
    export DBUS_SESSION_BUS_ADDRESS=$(echo "$out" | sed -n 1p)
    e2e_pids="$e2e_pids $(echo "$out" | sed -n 2p)"

    : >"$e2e_scratch/display"
    # -noreset: a server resets when its last client goes, and refuses connections meanwhile, so
    # a program started again at once (after a quit) could find no display.
    Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$e2e_scratch/display" 2>"$e2e_scratch/xvfb.log" &
    e2e_pids="$e2e_pids $!"
    local tries=0
    while [ ! -s "$e2e_scratch/display" ] && [ $tries -lt 100 ]; do sleep 0.1; tries=$((tries + 1)); done
    [ -s "$e2e_scratch/display" ] || { e2e_log "skipped: Xvfb did not start"; exit 77; }
    export DISPLAY=":$(head -n1 "$e2e_scratch/display")"

    for part in ${E2E_DESKTOP:-}; do
        case "$part" in
        compositor) command -v xcompmgr >/dev/null && { xcompmgr >/dev/null 2>&1 & e2e_pids="$e2e_pids $!"; } ;;
        tray)
            command -v trayer >/dev/null && {
                trayer --edge top --align right --widthtype pixel --width 200 --height 24 >/dev/null 2>&1 &
                e2e_pids="$e2e_pids $!"
            } ;;
        notifications) command -v dunst >/dev/null && { dunst >/dev/null 2>&1 & e2e_pids="$e2e_pids $!"; } ;;
        esac
    done
    # Each part is up once it holds what the program looks for: the compositing manager's and the
    # tray's selection of the screen, the notification server's name on the bus.
    for part in ${E2E_DESKTOP:-}; do
        case "$part" in
        compositor) command -v xcompmgr >/dev/null && e2e_wait_for "the compositor runs" 10 e2e_selection_owned _NET_WM_CM_S0 ;;
        tray) command -v trayer >/dev/null && e2e_wait_for "the tray runs" 10 e2e_selection_owned _NET_SYSTEM_TRAY_S0 ;;
        notifications) command -v dunst >/dev/null && e2e_wait_for "the notification server runs" 10 e2e_bus_name_owned org.freedesktop.Notifications ;;
        esac
    done
}

# e2e_selection_owned <selection>: whether a client of the display holds that selection.
e2e_selection_owned() {
    python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XInternAtom.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGetSelectionOwner.restype = ctypes.c_ulong
display = x.XOpenDisplay(None)
sys.exit(0 if display and x.XGetSelectionOwner(display, x.XInternAtom(display, sys.argv[1].encode(), 0)) else 1)
PY
}

# e2e_close_window <window id>: asks a window to close as a desktop's close button does, by the
# WM_DELETE_WINDOW message of its WM_PROTOCOLS (the program may then hide it, ask, or refuse).
# Destroying the window instead (xdotool windowclose) leaves the program a widget whose window is
# gone, one that a desktop never makes.
e2e_close_window() {
    python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XInternAtom.restype = ctypes.c_ulong
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

display = x.XOpenDisplay(None)
if not display:
    sys.exit(1)
window = int(sys.argv[1], 0)
event = Event()
event.xclient.type = 33  # ClientMessage
event.xclient.window = window
event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
event.xclient.data[1] = 0  # CurrentTime
sent = x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x.XFlush(display)
x.XCloseDisplay(display)
sys.exit(0 if sent else 1)
PY
}

# e2e_bus_name_owned <name>: whether a client of the session bus holds that name.
e2e_bus_name_owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

# e2e_start [arguments...]: starts vorlo; its output goes to $E2E_LOG (appended across starts).
e2e_start() {
    remove_faketime_leftovers
    echo "$e2e_start_mark" >>"$E2E_LOG"
    "$VORLO_BINARY" "$@" >>"$E2E_LOG" 2>&1 &
    e2e_vorlo_pid=$!
    e2e_wait_for "the store exists" 10 test -f "$E2E_STORE"
}

# e2e_wait_launched [seconds]: waits until vorlo has finished launching (after any alert at launch).
e2e_launched() { [ "$(e2e_since_start '^vorlo\.app: launched$')" -ge 1 ]; }
e2e_wait_launched() { e2e_wait_for "vorlo finishes launching" "${1:-30}" e2e_launched; }

# e2e_quit [signal]: asks vorlo to quit the way the desktop does (SIGTERM, or the signal given)
# and checks that it exits 0.
e2e_quit() {
    [ -n "$e2e_vorlo_pid" ] || return 0
    kill -"${1:-TERM}" "$e2e_vorlo_pid" 2>/dev/null
    local tries=0
    while kill -0 "$e2e_vorlo_pid" 2>/dev/null && [ $tries -lt 300 ]; do sleep 0.1; tries=$((tries + 1)); done
    if kill -0 "$e2e_vorlo_pid" 2>/dev/null; then
        e2e_check "vorlo quits within 30 s" false
        # Where each thread waits, for the log: what held the quit.
        if command -v gdb >/dev/null 2>&1; then
            timeout 60 gdb -p "$e2e_vorlo_pid" -batch -nx -ex "thread apply all bt 25" >> "$E2E_LOG" 2>&1
        fi
        kill -9 "$e2e_vorlo_pid"
    fi
    wait "$e2e_vorlo_pid"
    local status=$?
    e2e_vorlo_pid=""
    e2e_check "vorlo exits with status 0 (was $status)" test "$status" -eq 0
}

# e2e_wait_for <what> <seconds> command...: polls until the command succeeds; records a failure
# when it never does. Answers the command's last status.
e2e_wait_for() {
    local what="$1" seconds="$2"
    shift 2
    local tries=0 limit=$((seconds * 10))
    until "$@" >/dev/null 2>&1; do
        tries=$((tries + 1))
        if [ $tries -ge $limit ]; then
            e2e_check "$what (waited ${seconds} s)" false
            return 1
        fi
        sleep 0.1
    done
    return 0
}

# e2e_nonempty command..., e2e_empty command...: whether the command prints something, or
# nothing. For e2e_wait_for, which runs them anew at each poll: `test -n "$(command)"` would take
# the command's answer once, before the wait begins.
e2e_nonempty() { [ -n "$("$@" 2>/dev/null)" ]; }
e2e_empty() { [ -z "$("$@" 2>/dev/null)" ]; }

# e2e_wait_equal <what> <expected> <seconds> command...: polls until the command prints the
# expected text; records the last answer when it never does.
e2e_wait_equal() {
    local what="$1" expected="$2" seconds="$3"
    shift 3
    local tries=0 limit=$((seconds * 10)) actual
    while :; do
        actual=$("$@" 2>/dev/null)
        [ "$actual" = "$expected" ] && break
        tries=$((tries + 1))
        [ $tries -ge $limit ] && break
        sleep 0.1
    done
    e2e_equal "$what" "$expected" "$actual"
}

# e2e_log_mark: how many lines vorlo has printed so far, to wait for a later line.
e2e_log_mark() { wc -l <"$E2E_LOG" 2>/dev/null || echo 0; }

# e2e_wait_log <what> <seconds> <mark> <regex>: waits for a line of vorlo's output after the
# first <mark> lines (e2e_log_mark) that matches the extended regex. Lines of a category show
# when the test enables its debug output (e2e_debug_log).
e2e_wait_log() {
    local what="$1" seconds="$2" mark="$3" pattern="$4"
    e2e_wait_for "$what" "$seconds" bash -c 'tail -n "+$(($1 + 1))" "$2" | grep -qE -- "$3"' _ "$mark" "$E2E_LOG" \
        "$pattern" && e2e_check "$what" true
}

# e2e_debug_log <category...>: vorlo's debug lines of these categories (mainwindow, preferences)
# go to its output, for e2e_wait_log. Call before e2e_start.
e2e_debug_log() {
    local category
    for category in "$@"; do QT_LOGGING_RULES="$QT_LOGGING_RULES;vorlo.$category.debug=true"; done
    export QT_LOGGING_RULES
}

# e2e_check <what> command...: one checked expectation.
e2e_check() {
    local what="$1"
    shift
    if "$@" >/dev/null 2>&1; then
        e2e_passed=$((e2e_passed + 1))
        e2e_log "ok: $what"
    else
        e2e_failed=$((e2e_failed + 1))
        e2e_log "FAILED: $what"
    fi
}

# e2e_equal <what> <expected> <actual>
e2e_equal() {
    if [ "$2" = "$3" ]; then
        e2e_passed=$((e2e_passed + 1))
        e2e_log "ok: $1"
    else
        e2e_failed=$((e2e_failed + 1))
        e2e_log "FAILED: $1: expected '$2', got '$3'"
    fi
}

# e2e_write_settings <key> <true|false>...: a settings file made before the first start, as if
# the user had set those switches.
e2e_write_settings() {
    mkdir -p "$(dirname "$E2E_SETTINGS")"
    {
        echo '<?xml version="1.0" encoding="UTF-8"?>'
        echo '<plist version="1.0"><dict>'
        while [ $# -ge 2 ]; do
            echo "<key>$1</key><$2/>"
            shift 2
        done
        echo '</dict></plist>'
    } >"$E2E_SETTINGS"
}

# e2e_sql_write <statement>: changes the store while vorlo is not running (a prepared state).
e2e_sql_write() { sqlite3 -batch "$E2E_STORE" "$1"; }

# e2e_sql <statement>: one answer of the store, read while vorlo runs (the store is in WAL mode).
e2e_sql() { sqlite3 -batch -noheader "file:$E2E_STORE?mode=ro" "$1" 2>/dev/null; }

# e2e_setting <key>: a top-level value of the settings file as text ("" when absent).
e2e_setting() {
    [ -f "$E2E_SETTINGS" ] || return 0
    awk -v key="$1" '
        found && /<(string|integer|real)>/ { gsub(/.*<(string|integer|real)>|<\/(string|integer|real)>.*/, ""); print; exit }
        found && /<true\/>/ { print "true"; exit }
        found && /<false\/>/ { print "false"; exit }
        found { exit }
        $0 ~ "<key>" key "</key>" { found = 1 }
    ' "$E2E_SETTINGS"
}

# e2e_search <xdotool search options...>: the ids of the windows xdotool finds, one a line; fails
# when none matches. A window that goes away while xdotool walks the windows (a menu or alert that
# closes, a list's window torn down) stops it at an X error with no answer at all, as if nothing
# matched: the walk is then made again.
e2e_search() {
    local answer tries=0
    while answer=$(xdotool search "$@" 2>&1); [[ "$answer" == *"X Error"* ]]; do
        tries=$((tries + 1))
        [ $tries -lt 20 ] || return 1
    done
    grep -E '^[0-9]+$' <<<"$answer"
}

# e2e_window <title regex>: the id of the first visible window whose name matches.
e2e_window() { e2e_search --onlyvisible --name "$1" | head -n1; }

# e2e_wait_window <title regex> [seconds]: waits for a visible window and prints its id.
e2e_wait_window() {
    local seconds="${2:-10}" tries=0 id=""
    while [ -z "$id" ] && [ $tries -lt $((seconds * 10)) ]; do
        id=$(e2e_window "$1")
        [ -n "$id" ] || sleep 0.1
        tries=$((tries + 1))
    done
    [ -n "$id" ] && echo "$id"
}

# e2e_wait_gone <title regex> [seconds]: waits until no visible window's name matches.
e2e_wait_gone() {
    local seconds="${2:-10}" tries=0
    while [ -n "$(e2e_window "$1")" ]; do
        tries=$((tries + 1))
        [ $tries -ge $((seconds * 10)) ] && { e2e_check "the window '$1' goes (waited ${seconds} s)" false; return 1; }
        sleep 0.1
    done
    return 0
}

# e2e_close_welcome: closes the welcome window if it is shown, and waits until it is gone.
e2e_close_welcome() {
    local welcome
    welcome=$(e2e_wait_window 'Welcome' 5)
    [ -n "$welcome" ] || return 0
    e2e_close_window "$welcome"
    e2e_wait_gone 'Welcome' 10
}

# e2e_main_window [seconds]: waits for the main window (the program also maps a tiny window
# named "Vorlo" of its own) and prints its id.
# Starts a work-time as a user does: the search mode button, its title typed and Return; waits
# until it counts and the band has slid back from the search field.
e2e_start_from_search() {
    local window="$1" title="$2"
    e2e_click "$window" 52 33 # the search mode button; the search field slides in
    e2e_type "$title"
    e2e_key Return
    e2e_wait_equal "'$title' counts" 1 5 \
        e2e_sql "SELECT COUNT(*) FROM TimeRecord WHERE title = '$title' AND cState = 0"
    e2e_settle # the band slides back from the search field
}

e2e_main_window() {
    local seconds="${1:-10}" tries=0 id w
    while [ $tries -lt $((seconds * 10)) ]; do
        for id in $(e2e_search --onlyvisible --name '^Vorlo$'); do
            read -r _ _ w _ <<<"$(e2e_geometry "$id")"
            [ "${w:-0}" -gt 100 ] && { echo "$id"; return 0; }
        done
        sleep 0.1
        tries=$((tries + 1))
    done
    return 1
}

# e2e_geometry <window id>: "x y width height" of a window on the screen.
e2e_geometry() {
    xdotool getwindowgeometry --shell "$1" 2>/dev/null |
        awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print x, y, w, h}'
}

# e2e_told_place <what>: "x y width height" where vorlo last said it put a window of its own since
# its start (its line "<what> at x,y wxh"), or nothing.
e2e_told_place() {
    awk -v mark="$e2e_start_mark" -v pattern="^vorlo[.][a-z.]+: $1 at -?[0-9]+,-?[0-9]+ [0-9]+x[0-9]+$" '
        $0 == mark { place = ""; next }
        $0 ~ pattern { split($(NF - 1), at, ","); split($NF, size, "x"); place = at[1] " " at[2] " " size[1] " " size[2] }
        END { if (place != "") print place }' "$E2E_LOG" 2>/dev/null
}

# e2e_wait_placed <window id> <what> [seconds]: waits until the views stand still and the screen
# shows the window where vorlo last said it put it (e2e_told_place), and sets e2e_placed to its
# "x y width height" on the screen. A window that grows or moves after a click is read where it
# ends, however long a busy machine takes to get it there. (A variable, not printed: the check
# that records a failure must count in this shell.)
e2e_placed=""
e2e_wait_placed() {
    local id="$1" what="$2" seconds="${3:-10}" tries=0 told
    e2e_settle "$seconds"
    while :; do
        e2e_placed=$(e2e_geometry "$id")
        told=$(e2e_told_place "$what")
        [ -n "$told" ] && [ "$e2e_placed" = "$told" ] && return 0
        tries=$((tries + 1))
        if [ $tries -ge $((seconds * 20)) ]; then
            e2e_check "the $what shows where vorlo put it ($told), not at $e2e_placed (waited ${seconds} s)" false
            return 1
        fi
        sleep 0.05
    done
}

# e2e_inspector_window: the id of the shown inspector (a window of the program beside the list,
# neither the main window $window nor the welcome window $welcome), or nothing.
e2e_inspector_window() {
    e2e_search --onlyvisible --classname vorlo | while read -r id; do
        [ "$id" = "${window:-}" ] || [ "$id" = "${welcome:-}" ] && continue
        read -r x y w h <<<"$(e2e_geometry "$id")"
        [ "${w:-0}" -gt 200 ] && [ "$w" -lt 500 ] && [ "${h:-0}" -gt 100 ] && [ "$h" -lt 600 ] && echo "$id"
    done | tail -n1
}

# e2e_inspector_placed: sets px py pw ph to where the inspector $popover stands once the screen
# shows it where vorlo put it (it grows and moves as its sections open and close).
e2e_inspector_placed() {
    e2e_wait_placed "${popover:-0}" inspector
    read -r px py pw ph <<<"$e2e_placed"
}

# e2e_open_inspector <x> <y>: a double click on the main window's row there; sets popover to the
# inspector's id (empty when none showed within 5 s) and px py pw ph to where it stands.
e2e_open_inspector() {
    local tries=0
    e2e_input 2 xdotool mousemove --window "$window" "$1" "$2" click --repeat 2 --delay 80 1
    popover=""
    while [ -z "$popover" ] && [ $tries -lt 50 ]; do
        sleep 0.1
        popover=$(e2e_inspector_window)
        tries=$((tries + 1))
    done
    [ -n "$popover" ] && e2e_inspector_placed
}

# e2e_since_start <pattern>: how many lines of vorlo's output since its last start match.
e2e_since_start() {
    awk -v mark="$e2e_start_mark" -v pattern="$1" '
        $0 == mark { n = 0; next }
        $0 ~ pattern { n++ }
        END { print n + 0 }' "$E2E_LOG" 2>/dev/null
}

# e2e_inputs: how many button releases, keys and wheel turns vorlo has handled since its start.
e2e_inputs() { e2e_since_start '^vorlo\.input: handled (button|key|wheel)'; }

# e2e_wait_inputs <count>: waits until vorlo has handled that many input events since its start
# (input that goes to another program's window never arrives: that wait ends after 10 s).
e2e_wait_inputs() {
    local tries=0
    while [ "$(e2e_inputs)" -lt "$1" ] && [ $tries -lt 100 ]; do
        sleep 0.05
        tries=$((tries + 1))
    done
}

# e2e_settle [seconds]: waits until no view animation runs (the last word of the animator since
# the start is "still", or it never moved).
e2e_settle() {
    local seconds="${1:-10}" tries=0 last
    while [ $tries -lt $((seconds * 20)) ]; do
        last=$(awk -v mark="$e2e_start_mark" '
            $0 == mark { w = "" }
            /^vorlo\.widgets\.animation: (moving|still)$/ { w = $2 }
            END { print w }' "$E2E_LOG" 2>/dev/null)
        [ "$last" != "moving" ] && return 0
        sleep 0.05
        tries=$((tries + 1))
    done
    e2e_log "note: the views were still moving after ${seconds} s"
}

# e2e_list_rebuilt: whether the main list has shown its rows since the last key vorlo handled
# (typing in the search rebuilds the list after the key).
e2e_list_rebuilt() {
    awk -v mark="$e2e_start_mark" '
        $0 == mark { key = 0; list = 0 }
        /^vorlo\.input: handled key$/ { key = NR }
        /^vorlo\.mainwindow: list shows / { list = NR }
        END { exit !(list > key) }' "$E2E_LOG" 2>/dev/null
}

# e2e_wait_list [seconds]: waits until the main list has been rebuilt after the last key.
e2e_wait_list() { e2e_wait_for "the list is rebuilt after the typing" "${1:-10}" e2e_list_rebuilt && e2e_settle; }

# e2e_input <events> command...: runs an xdotool command that sends that many button releases,
# keys or wheel turns to vorlo, and waits until vorlo has handled them and its views stand still.
e2e_input() {
    local events="$1" before
    shift
    before=$(e2e_inputs)
    "$@"
    e2e_wait_inputs $((before + events))
    e2e_settle
}

# e2e_click <window id> <x> <y> [button]: a click at a point inside the window.
e2e_click() {
    e2e_input 1 xdotool mousemove --window "$1" "$2" "$3" click "${4:-1}"
}

# e2e_hover <window id> <x> <y>: rests the pointer on a point inside the window, arriving by a
# short move so that the program sees the pointer enter and move, and waits until the program
# has handled the motion and the list has placed (or hidden) its hover buttons after their delay.
e2e_hover() {
    local moved tries=0
    moved=$(e2e_since_start '^vorlo\.input: handled motion')
    xdotool mousemove --window "$1" $(($2 - 6)) "$3"
    xdotool mousemove --window "$1" "$2" "$3"
    while [ "$(e2e_since_start '^vorlo\.input: handled motion')" -le "$moved" ] && [ $tries -lt 200 ]; do
        sleep 0.05
        tries=$((tries + 1))
    done
    tries=0
    while [ "$(e2e_since_start '^vorlo\.mainwindow: hover buttons updated after the delay')" -lt \
        "$(e2e_since_start '^vorlo\.mainwindow: hover buttons update armed')" ] && [ $tries -lt 200 ]; do
        sleep 0.05
        tries=$((tries + 1))
    done
    e2e_settle
}

# e2e_popup <window id>: "id x y width height" of the newest other visible window of the
# program (the menu or list that just popped up beside that window).
e2e_popup() {
    local id
    id=$(e2e_search --onlyvisible --class vorlo | grep -vx "$1" | sort -n | tail -n1)
    [ -n "$id" ] && echo "$id $(e2e_geometry "$id")"
}

# e2e_wait_popup <window id> [seconds]: waits for e2e_popup to find a window and prints it.
e2e_wait_popup() {
    local seconds="${2:-10}" tries=0 popup=""
    while [ -z "$popup" ] && [ $tries -lt $((seconds * 10)) ]; do
        popup=$(e2e_popup "$1")
        [ -n "$popup" ] || sleep 0.1
        tries=$((tries + 1))
    done
    [ -n "$popup" ] && echo "$popup"
}

# e2e_open_preferences <main window id>: opens the preferences from the window's menu (its
# second item) and prints the preferences window's id once it shows.
e2e_open_preferences() {
    local wx wy ww wh
    read -r wx wy ww wh < <(e2e_geometry "$1")
    {
        e2e_click "$1" $((ww - 22)) 25
        e2e_wait_popup "$1" 5 >/dev/null
        e2e_input 1 xdotool mousemove $((wx + ww - 60)) $((wy + 93)) click 1
    } >&2
    e2e_wait_window 'General' 5
}

# e2e_keyboard_window: "<id> <widget class>" of the window that vorlo last said has its keyboard
# since its start, or nothing (none has it, or it has not said yet).
e2e_keyboard_window() {
    awk -v mark="$e2e_start_mark" '
        $0 == mark { on = "" }
        /^vorlo\.input: keyboard on window [0-9]+ / { on = $5 " " substr($6, 2, length($6) - 2) }
        /^vorlo\.input: keyboard on no window$/ { on = "" }
        END { if (on != "") print on }' "$E2E_LOG" 2>/dev/null
}

# e2e_has_keyboard <window id>: whether vorlo has said that this window has its keyboard, and has
# said nothing since (a key sent now reaches that window).
e2e_has_keyboard() { [ "$(e2e_keyboard_window | cut -d' ' -f1)" = "$1" ]; }

# e2e_focus <window id>: gives the window the keyboard focus (there is no window manager to ask)
# and waits until vorlo says the window has it, so that the keys sent next reach it; records a
# failure when it never does (an alert in front keeps the keyboard, or the window is not vorlo's).
# X's focus alone does not tell it: the program may not have taken the change in yet, and a window
# it shows meanwhile may take the focus again, which is then asked for anew.
e2e_give_keyboard() { e2e_has_keyboard "$1" || { xdotool windowfocus "$1" 2>/dev/null; false; }; }
e2e_focus() {
    xdotool windowfocus "$1" 2>/dev/null
    e2e_wait_for "the window $1 has the keyboard" 10 e2e_give_keyboard "$1"
}

# e2e_wait_alert [seconds]: waits until an alert of vorlo's (a message box) is shown and has the
# keyboard, as the program gives it to an alert it shows, and sets e2e_alert to its id; records a
# failure when none does. Another window of the program that took the keyboard beside the alert
# keeps the wait from ending. (A variable, not printed: the failure must count in this shell.)
e2e_alert=""
e2e_alert_has_keyboard() {
    local id class
    read -r id class <<<"$(e2e_keyboard_window)"
    [ "$class" = "QMessageBox" ] && e2e_search --onlyvisible --classname vorlo | grep -qx "$id"
}
e2e_wait_alert() {
    e2e_alert=""
    e2e_wait_for "an alert has the keyboard" "${1:-10}" e2e_alert_has_keyboard || return 1
    e2e_alert=$(e2e_keyboard_window | cut -d' ' -f1)
}

# e2e_answer_alert <keys...>: answers the alert that has vorlo's keyboard (e2e_wait_alert) by
# those keys and waits until it goes. The release of a key whose press closed the alert reaches
# no window of vorlo's, so nothing waits for the keys to be handled.
e2e_answer_alert() {
    e2e_wait_alert || return 1
    local alert="$e2e_alert"
    e2e_focus "$alert" || return 1
    xdotool key --delay 50 "$@"
    e2e_wait_for "the alert goes after $*" 10 \
        eval "! e2e_search --onlyvisible --classname vorlo | grep -qx $alert"
}

# e2e_tray_icon: the status item, the program's small window that the tray host holds.
e2e_tray_icon() {
    local id w
    for id in $(e2e_search --onlyvisible --class vorlo); do
        read -r _ _ w _ <<<"$(e2e_geometry "$id")"
        [ "${w:-0}" -gt 8 ] && [ "${w:-0}" -le 32 ] && { echo "$id"; return 0; }
    done
    return 1
}

# e2e_wait_tray_icon [seconds]: waits for the status item to sit in the tray and prints its id.
e2e_wait_tray_icon() {
    local seconds="${1:-10}" tries=0 id=""
    while [ -z "$id" ] && [ $tries -lt $((seconds * 10)) ]; do
        id=$(e2e_tray_icon)
        [ -n "$id" ] || sleep 0.1
        tries=$((tries + 1))
    done
    [ -n "$id" ] && echo "$id"
}

# e2e_type <text>, e2e_key <keys...>: keyboard input to the focused window.
e2e_type() { e2e_input "${#1}" xdotool type --delay 30 "$1"; }
e2e_key() { e2e_input $# xdotool key --delay 50 "$@"; }

# e2e_screenshot <name>: the whole screen as $E2E_OUTPUT_DIR/<test>/<name>.png.
e2e_screenshot() {
    if command -v import >/dev/null 2>&1; then
        import -window root "$e2e_out/$1.png" 2>/dev/null
    elif command -v xwd >/dev/null 2>&1 && command -v convert >/dev/null 2>&1; then
        xwd -root -silent | convert xwd:- "$e2e_out/$1.png" 2>/dev/null
    fi
}

# e2e_pixel <x> <y>: the screen colour at a point as "r,g,b".
e2e_pixel() {
    command -v import >/dev/null 2>&1 || return 1
    import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
        sed -n 2p | sed -E 's/^[^(]*\(([0-9]+),([0-9]+),([0-9]+).*/\1,\2,\3/'
}

# e2e_end: prints the closing line and exits non-zero when anything failed.
e2e_end() {
    e2e_quit
    echo "$e2e_name: $e2e_passed passed, $e2e_failed failed"
    if [ $e2e_failed -gt 0 ]; then
        echo "--- vorlo's output:"
        tail -n 60 "$E2E_LOG" 2>/dev/null
        exit 1
    fi
    exit 0
}
