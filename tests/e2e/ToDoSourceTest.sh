#!/bin/bash
# The to-do source with a real Taskwarrior in the private HOME: switched on and narrowed to one
# of two projects in the Additions pane (every row in reach at the window's own size), the
# project's pending tasks appear in search mode, "Complete in
# Things" from a row of a narrowed search marks the task done and the program goes on, and
# counting on the other row links the work-time to its task.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor tray"
command -v task >/dev/null 2>&1 || { echo "skipped: task is missing"; exit 77; }
e2e_begin
e2e_write_settings showWelcomeScreen false
e2e_debug_log mainwindow preferences

tw() { task rc.confirmation=off rc.verbose=nothing rc.json.array=on "$@" </dev/null 2>/dev/null; }
tw add project:Website "Write the landing page" >/dev/null
tw add project:Website "Fix the landing footer" >/dev/null
tw add project:Home "Water the plants" >/dev/null
tw add "Call the bank" >/dev/null
uuid_of() { tw "description:$1" export | python3 -c 'import json,sys; print(json.load(sys.stdin)[0]["uuid"])'; }
landing=$(uuid_of "Write the landing page")
things_setting() {
    python3 -c 'import plistlib,sys; d=plistlib.load(open(sys.argv[1],"rb"))["AdditionTypeThingsSettings"]
print(eval(sys.argv[2]))' "$E2E_SETTINGS" "$1"
}

e2e_start
window=$(e2e_main_window)
e2e_check "the main window opens" test -n "$window"
read -r wx wy ww wh < <(e2e_geometry "$window")

# Preferences from the window's menu, then the Additions page and its last source, the to-dos.
prefs=$(e2e_open_preferences "$window")
e2e_check "the preferences open" test -n "$prefs"
mark=$(e2e_log_mark)
e2e_click "$prefs" 174 30
e2e_wait_log "the Additions page opens on the first source" 5 "$mark" "additions pane shows \"AdditionReminderViewController\""
mark=$(e2e_log_mark)
e2e_click "$prefs" 130 224
e2e_key Down
e2e_wait_log "the to-do source's pane shows" 5 "$mark" "additions pane shows \"AdditionThingsViewController\""
e2e_screenshot pane-off
e2e_check "the bridge is installed into the scripts folder" test -x "$XDG_DATA_HOME/Vorlo/Scripts/AdditionScriptThings.scpt"

# Switched on, the pane lists the projects: all lists, the built-in lists, the projects' group.
mark=$(e2e_log_mark)
e2e_click "$prefs" 32 265
e2e_wait_equal "switching the source on stores it" True 5 things_setting 'd["Activated"]'
e2e_wait_log "the pane lists the projects" 10 "$mark" "settings pane \"AdditionThingsViewController\" shows 12 rows"
# The window takes the rows' height: the last project's row, 342..366 below the window's top,
# lies within it.
holds_last_row() { local h; read -r _ _ _ h < <(e2e_geometry "$prefs"); [ "${h:-0}" -ge 366 ]; }
e2e_wait_for "the window at its own size holds the last project's row" 5 holds_last_row
# The rows stay where they are whether or not the refresh this starts rebuilds them.
e2e_click "$prefs" 233 92
e2e_wait_equal "clearing all lists stores it" False 5 things_setting 'd["ListAllToDo"]'
e2e_click "$prefs" 253 356
e2e_wait_equal "the project is stored as the only choice" "['project:Website']" 5 \
    things_setting 'd.get("ActiveThingsLists")'
e2e_screenshot pane
e2e_close_window "$prefs"

# Search mode narrowed to "landing" lists the project's two tasks and the proposal to count on
# the text itself.
e2e_click "$window" 52 33
e2e_type "landing"
e2e_wait_log "search lists the project's two tasks and the proposal" 10 0 "list shows 3 rows in search mode"
e2e_screenshot search

# "Complete in Things" from the first row's menu: the task is done and its row leaves the list.
mark=$(e2e_log_mark)
e2e_click "$window" 200 85 3
e2e_wait_for "the row's menu opens" 5 e2e_popup "$window"
e2e_screenshot row-menu
xdotool key Down Down Down Return
e2e_wait_equal "the first row's task is done in Taskwarrior" "Fix the landing footer" 10 \
    bash -c "task rc.verbose=nothing rc.json.array=on status:completed export </dev/null 2>/dev/null |
        python3 -c 'import json,sys; print(\" \".join(t[\"description\"] for t in json.load(sys.stdin)))'"
e2e_wait_log "the completed task leaves the list" 10 "$mark" "list shows 2 rows in search mode"
e2e_check "vorlo still runs after the list rebuilt" kill -0 "$e2e_vorlo_pid"
e2e_screenshot after-complete

# Counting on the remaining row links the work-time to its to-do.
e2e_click "$window" 200 69 3
e2e_wait_for "the row's menu opens" 5 e2e_popup "$window"
xdotool key Down Return
e2e_wait_equal "the work-time is linked to the to-do" 1 10 \
    e2e_sql "SELECT COUNT(*) FROM Addition a JOIN Addition_timeRecords j ON j.Addition = a.pk
             JOIN TimeRecord t ON t.pk = j.TimeRecord WHERE a.identGlobal = '$landing' AND t.mainAdditionType = 6"
e2e_screenshot counting
e2e_end
