#!/bin/bash
# Number fields say what they did, in the real program: in a timeline's Defaults pane "30" in
# Goal per day and "1e9" in the hourly rate are refused with the range shown below the field,
# and the timeline keeps its values; a value in range is taken whole. In a work-time's rate
# editor "1e39", which once was stored as an infinite rate, is refused with a note. In the
# preferences a working day of "30" hours is refused too, and a working week in range taken.
# It runs in American English: its checks read the notes' numbers and amounts as that writes them.
. "$(dirname "$0")/lib.sh"
e2e_english
E2E_DESKTOP="compositor"
e2e_begin

e2e_start
window=$(e2e_main_window 10)
e2e_check "the main window opens" test -n "$window"
e2e_close_welcome
e2e_wait_equal "the default timeline is saved" 1 10 e2e_sql "SELECT COUNT(*) FROM Timeline WHERE defunct IS NOT 1"
read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
e2e_click "$window" $((ww - 320 + 174)) 25 # the counter band's timeline button
popover=$(e2e_wait_window '^Timelines$' 5)
e2e_check "the timeline popover opens" test -n "$popover"
e2e_settle
e2e_screenshot popover
read -r px py pw ph <<<"$(e2e_geometry "$popover")"
e2e_click "$popover" 312 21 # the action menu
e2e_key Up Return             # its last item, "Edit Timeline": the Defaults pane
e2e_settle
e2e_screenshot defaults
timeline=$(e2e_sql "SELECT pk FROM Timeline WHERE defunct IS NOT 1")

# Goal per day: "30" is more than a day holds.
e2e_click "$popover" 164 170
e2e_key ctrl+a
e2e_type "30"
e2e_key Return
notice=$(e2e_wait_window 'is out of range' 5)
e2e_check "a note below the field says 30 is out of range" test -n "$notice"
e2e_equal "the note names the range" "30 is out of range: enter 0.0 h to 24.0 h." "$(xdotool getwindowname "$notice" 2>/dev/null)"
e2e_screenshot goal-refused

# The hourly rate: "1e9" is beyond any rate, where it used to become 19.00.
e2e_click "$popover" 154 142
e2e_key ctrl+a
e2e_type "1e9"
e2e_key Return
e2e_check "the note says 1e9 is out of range" test -n "$(e2e_wait_window '^1e9 is out of range' 5)"
e2e_screenshot rate-refused

# A value in range is taken whole and saved; the refused ones never were.
# The note lies over Goal per day; a click there still reaches the field.
e2e_click "$popover" 164 170
e2e_key ctrl+a
e2e_type "7.5"
e2e_key Return
e2e_wait_equal "7.5 hours a day are saved" "7.5|80.0" 10 \
    e2e_sql "SELECT goalPerDay, revenuePerHour FROM Timeline WHERE pk = $timeline"
e2e_quit

# The rate editor of a work-time.
now=$(date +%s)
sqlite3 "$E2E_STORE" "
    INSERT INTO TimeRecord (pk, buid, cStartDate, cDuration, cState, title, revenueBase, currency, timeline)
    VALUES (9001, 'E2E00000-0000-4000-8000-000000000001', $now - 5400, 1800, 1, 'Review', 250, 'EUR', $timeline);
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', 10000);"
e2e_start
window=$(e2e_main_window 10)
e2e_close_welcome
xdotool mousemove --window "$window" 200 69 click --repeat 2 --delay 80 1 # the work-time's row
inspector_shown() { [ -n "$(e2e_inspector_window)" ]; }
e2e_wait_for "a double click opens the inspector" 5 inspector_shown
inspector=$(e2e_inspector_window)
e2e_settle
e2e_click "$inspector" 40 96 # the revenue section opens
e2e_settle
e2e_click "$inspector" 60 95 # its amount opens the rate editor
e2e_key ctrl+a
e2e_type "1e39"
e2e_key Return
notice=$(e2e_wait_window '^1e39 is no amount' 5)
e2e_check "a note says 1e39 is no amount" test -n "$notice"
e2e_equal "the note names the range" "1e39 is no amount from €0.00 to €100,000,000.00." \
    "$(xdotool getwindowname "$notice" 2>/dev/null)"
e2e_screenshot amount-refused
e2e_key Escape
e2e_quit
e2e_equal "the work-time keeps its rate" "250.0" "$(e2e_sql "SELECT revenueBase FROM TimeRecord WHERE pk = 9001")"

# The preferences' Defaults pane: a working day of "30" hours is refused, where it used to
# become 3; a working week of 4 days is taken.
e2e_write_settings showWelcomeScreen false
e2e_start
window=$(e2e_main_window 10)
read -r wx wy ww _ < <(e2e_geometry "$window")
e2e_click "$window" $((ww - 22)) 25 # the gear's menu opens the preferences
e2e_input 1 xdotool mousemove $((wx + ww - 60)) $((wy + 93)) click 1
prefs=$(e2e_wait_window 'General' 5)
e2e_check "the preferences open" test -n "$prefs"
e2e_click "$prefs" 245 30 # the Defaults pane
e2e_settle
e2e_screenshot preferences-defaults
e2e_click "$prefs" 177 146 # Working day
e2e_key ctrl+a
e2e_type "30"
e2e_key Return
notice=$(e2e_wait_window 'is out of range' 5)
e2e_equal "a note below the working day names its range" "30 is out of range: enter 1 hours to 24 hours." \
    "$(xdotool getwindowname "$notice" 2>/dev/null)"
e2e_screenshot working-day-refused
# On the working week's text, left of its arrows: a press on the up arrow that a busy machine
# holds a moment (its release comes late) steps the value up again and again.
e2e_click "$prefs" 140 176 # Working week
e2e_key ctrl+a
e2e_type "4"
e2e_key Return
e2e_quit
working_time() {
    python3 - "$E2E_SETTINGS" <<'PY'
import plistlib, sys
settings = plistlib.load(open(sys.argv[1], "rb"))
print(settings.get("WorkingHoursPerDay", 8), settings.get("WorkingDaysPerWeek"))  # 8: the default
PY
}
e2e_equal "the working day keeps its hours and the week takes its days" "8 4" "$(working_time)"
e2e_end
