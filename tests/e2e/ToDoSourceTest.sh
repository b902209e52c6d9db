#!/bin/bash
# The to-do source with a real Taskwarrior in the private HOME: switched on and narrowed to one
# project in the Additions pane, the project's pending tasks appear in search mode, and
# "Complete in Things" from a row marks the task done in Taskwarrior.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor tray"
command -v task >/dev/null 2>&1 || { echo "skipped: task is missing"; exit 77; }
e2e_begin

tw() { task rc.confirmation=off rc.verbose=nothing rc.json.array=on "$@" </dev/null 2>/dev/null; }
tw add project:Website "Write the landing page" >/dev/null
tw add project:Website "Fix the footer links" >/dev/null
tw add "Call the bank" >/dev/null
status_of() { tw "$1" export | python3 -c 'import json,sys; print(json.load(sys.stdin)[0]["status"])'; }
uuid_of() { tw "description:$1" export | python3 -c 'import json,sys; print(json.load(sys.stdin)[0]["uuid"])'; }
landing=$(uuid_of "Write the landing page")

e2e_start
window=$(e2e_wait_window '^Vorlo$' 10)
welcome=$(e2e_wait_window 'Welcome' 5)
[ -n "$welcome" ] && xdotool windowclose "$welcome"
sleep 0.5
read -r wx wy ww wh < <(e2e_geometry "$window")

# Preferences from the window's menu, then the Additions page.
e2e_click "$window" $((ww - 22)) 25
xdotool mousemove $((wx + ww - 60)) $((wy + 93)) click 1
prefs=$(e2e_wait_window 'General' 5)
e2e_check "the preferences open" test -n "$prefs"
e2e_click "$prefs" 174 30
sleep 1.5
# The last row of the sources list, "Things", shows the to-do pane.
e2e_click "$prefs" 130 224
e2e_key Down
sleep 1.5
# Room for every row of the pane.
xdotool windowsize "$prefs" 560 700
sleep 1
e2e_screenshot pane-off
e2e_check "the bridge is installed into the scripts folder" test -x "$XDG_DATA_HOME/Vorlo/Scripts/AdditionScriptThings.scpt"
e2e_click "$prefs" 32 265
e2e_wait_equal "switching the source on stores it" true 5 \
    python3 -c 'import plistlib,sys; d=plistlib.load(open(sys.argv[1],"rb")); print(str(d["AdditionTypeThingsSettings"]["Activated"]).lower())' "$E2E_SETTINGS"
sleep 1.5
e2e_click "$prefs" 233 96
sleep 1.5
e2e_click "$prefs" 233 336
sleep 1
e2e_screenshot pane
e2e_equal "the project is stored as the only choice" "False ['project:Website']" \
    "$(python3 -c 'import plistlib,sys; d=plistlib.load(open(sys.argv[1],"rb"))["AdditionTypeThingsSettings"]; print(d["ListAllToDo"], d.get("ActiveThingsLists"))' "$E2E_SETTINGS")"
xdotool windowclose "$prefs"
sleep 0.5

# Search mode lists the two pending tasks of the project, and not the one outside it.
e2e_click "$window" 52 33
sleep 3
e2e_screenshot search

# "Complete in Things" from the first row's menu.
e2e_click "$window" 200 85 3
sleep 0.5
e2e_screenshot row-menu
xdotool key Down Down Down Return
e2e_wait_equal "the first row's task is done in Taskwarrior" "Fix the footer links" 10 \
    bash -c "task rc.verbose=nothing rc.json.array=on status:completed export </dev/null 2>/dev/null |
        python3 -c 'import json,sys; print(\" \".join(t[\"description\"] for t in json.load(sys.stdin)))'"
sleep 2.5
e2e_screenshot after-complete

# Counting on the remaining row links the work-time to its to-do.
e2e_click "$window" 200 69 3
xdotool key Down Return
e2e_wait_equal "the work-time is linked to the to-do" 1 10 \
    e2e_sql "SELECT COUNT(*) FROM Addition a JOIN Addition_timeRecords j ON j.Addition = a.pk
             JOIN TimeRecord t ON t.pk = j.TimeRecord WHERE a.identGlobal = '$landing' AND t.mainAdditionType = 6"
e2e_screenshot counting
e2e_end
