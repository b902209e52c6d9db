#!/bin/bash
# The preferences' help button and Control pane in the real program: help opens the shipped help
# book at its page on the preferences through the desktop's opener; the pane's third segment adds
# a shortcut from its menu; a recorded global key toggles the window until its shortcut is
# switched off; the shortcuts, with their on switches, are in the settings after the quit and
# stay as they were at the next launch.
. "$(dirname "$0")/lib.sh"
# No tray host: the main window opens at every launch.
E2E_DESKTOP="compositor"
e2e_begin
e2e_debug_log shortcuts

# The desktop's opener: records what it is asked to open instead of starting a browser.
mkdir -p "$e2e_scratch/bin"
cat >"$e2e_scratch/bin/xdg-open" <<OPENER
#!/bin/sh
printf '%s\n' "\$*" >>"$e2e_scratch/opened"
OPENER
chmod +x "$e2e_scratch/bin/xdg-open"
export PATH="$e2e_scratch/bin:$PATH"

shortcuts() {
    python3 - "$E2E_SETTINGS" <<'PY'
import plistlib, sys
for s in plistlib.load(open(sys.argv[1], "rb")).get("Shortcuts", []):
    print("%s|%s|%s|%s" % (s.get("FunctionName", ""), s.get("Active"), s.get("Global"),
                           s.get("ShortcutData", b"").decode()))
PY
}
# The main window is mapped (the program also maps a tiny window of the same name).
main_window_shown() {
    local id w
    for id in $(e2e_search --onlyvisible --name '^Vorlo$'); do
        read -r _ _ w _ <<<"$(e2e_geometry "$id")"
        [ "${w:-0}" -gt 100 ] && return 0
    done
    return 1
}
main_window_hidden() { ! main_window_shown; }
# global_key <what the window does: closed|shown> <check>: presses the recorded global key and
# waits until the program has run the shortcut and the window is as the check says.
global_key() {
    local mark
    mark=$(e2e_log_mark)
    xdotool key ctrl+alt+t
    e2e_wait_log "the global key runs its shortcut" 10 "$mark" '^vorlo\.shortcuts: global shortcut "toggleWindow"'
    e2e_wait_log "the global key: window $1" 10 "$mark" "^vorlo\.mainwindow: window $1"
    e2e_wait_for "the window is $1 on the screen" 10 "$2" && e2e_check "the global key: the window is $1 on the screen" true
}

e2e_start
e2e_close_welcome
prefs=$(e2e_open_preferences "$(e2e_main_window 10)")
e2e_check "the preferences open on the General pane" test -n "$prefs"
read -r _ _ pw ph < <(e2e_geometry "$prefs")

# The help button sits at the General pane's bottom right.
e2e_click "$prefs" $((pw - 35)) $((ph - 31))
e2e_wait_for "the help is handed to the desktop's opener" 5 test -s "$e2e_scratch/opened"
opened=$(head -n1 "$e2e_scratch/opened" 2>/dev/null)
e2e_equal "the help book opens at its page on the preferences" \
    "file://$XDG_CACHE_HOME/Vorlo/Help/VorloHelp/idx_settings.html" "$opened"
e2e_check "the opened page is the help on the preferences" \
    grep -q '<h1>Preferences</h1>' "$XDG_CACHE_HOME/Vorlo/Help/VorloHelp/idx_settings.html"
e2e_screenshot general-pane

# The Control pane: one default row, "Toggle Window", on and global, without a key.
e2e_click "$prefs" 110 30
e2e_screenshot control-pane
# The third segment opens the shortcut menu below the segmented control; its second item adds a
# "Next Timeline" shortcut, on and local.
e2e_click "$prefs" 100 308
menu=$(e2e_wait_popup "$prefs")
e2e_check "the third segment opens the shortcut menu" test -n "$menu"
e2e_screenshot shortcut-menu
read -r _ mx my _ _ <<<"$menu"
e2e_input 1 xdotool mousemove $((mx + 60)) $((my + 32)) click 1

# Keys for both rows: click the recorder, press the keys.
e2e_click "$prefs" 351 138
e2e_key ctrl+alt+t
e2e_click "$prefs" 351 168
e2e_key ctrl+alt+n
e2e_screenshot control-pane-keys

# The global key toggles the window from anywhere while its shortcut is on.
e2e_check "the main window shows" main_window_shown
global_key closed main_window_hidden
global_key shown main_window_shown

# Switched off, the key does nothing: it reaches the focused window as any key does.
e2e_click "$prefs" 42 138
e2e_screenshot control-pane-off
e2e_input 1 xdotool key ctrl+alt+t
e2e_check "a shortcut that is off leaves the window alone" main_window_shown

e2e_quit
e2e_equal "the shortcuts and their on switches are in the settings after the quit" \
    "toggleWindow|False|True|Ctrl+Alt+T
nextTimeline|True|False|Ctrl+Alt+N" "$(shortcuts)"

# At the next launch the shortcut is still off: its key is not held.
e2e_start
e2e_close_welcome
e2e_wait_for "the main window shows after the relaunch" 10 main_window_shown
e2e_input 1 xdotool key ctrl+alt+t
e2e_check "the switched-off shortcut stays off after the relaunch" main_window_shown
e2e_end
