#!/bin/sh
# Pictures of the main window in each mode on a private X server with a compositor (for the
# translucent corners) and a tray: tests/mainwindow/screenshot.sh <folder> [build folder]
# Needs xvfb, xcompmgr, trayer and imagemagick.
set -eu
out=$(mkdir -p "${1:?usage: screenshot.sh <folder> [build folder]}" && cd "$1" && pwd)
build=${2:-$(dirname "$0")/../../build}
driver="$build/tests/mainwindow/MainWindowScreenshotDriver"
[ -x "$driver" ] || { echo "build first: $driver is missing" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorlo-shots.XXXXXX")
pids=""
cleanup() { for pid in $pids; do kill "$pid" 2>/dev/null || true; done; rm -rf "$scratch"; }
trap cleanup EXIT INT TERM
mkdir -p "$scratch/config" "$scratch/data" "$scratch/runtime"
chmod 0700 "$scratch/runtime"
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime"
export QT_QPA_PLATFORM=xcb LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

exec 3>"$scratch/display"
Xvfb -displayfd 3 -noreset -screen 0 1024x640x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
pids="$!"
for _ in $(seq 50); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$scratch/display")"

# A grey desktop so the window's translucent corners show.
xsetroot -solid '#6f8fa8' 2>/dev/null || true
xcompmgr -n >"$scratch/xcompmgr.log" 2>&1 &
pids="$pids $!"
trayer --edge top --align right --widthtype request --height 24 --tint 0x202020 --transparent true \
    --alpha 0 >"$scratch/trayer.log" 2>&1 &
pids="$pids $!"
sleep 1

"$driver" "$out"
