#!/bin/bash
# The contexts pane in the Additions preferences: a context is added, retitled, given a note,
# unmarked as a favourite and archived, each change saved to the store at once; a favourite
# context is offered in search mode.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor tray"
e2e_begin

e2e_start
window=$(e2e_wait_window '^Vorlo$' 10)
welcome=$(e2e_wait_window 'Welcome' 5)
[ -n "$welcome" ] && xdotool windowclose "$welcome"
sleep 0.5
read -r wx wy ww wh < <(e2e_geometry "$window")
e2e_equal "the contexts source stores itself switched on" True \
    "$(python3 -c 'import plistlib,sys; print(plistlib.load(open(sys.argv[1],"rb"))["AdditionTypeContextSettings"]["Activated"])' "$E2E_SETTINGS" 2>&1)"

e2e_click "$window" $((ww - 22)) 25
xdotool mousemove $((wx + ww - 60)) $((wy + 93)) click 1
prefs=$(e2e_wait_window 'General' 5)
e2e_click "$prefs" 174 30
sleep 1.5
# The Contexts row of the sources list shows the contexts pane.
e2e_click "$prefs" 130 224
sleep 1.5
e2e_screenshot pane-empty
context_sql() { e2e_sql "SELECT title || '|' || IFNULL(note, '') || '|' || favorite || '|' || IFNULL(defunct, 0) FROM Addition WHERE entity = 'AdditionContext'"; }
# "Add Context" sits under the empty contexts list.
e2e_click "$prefs" 266 257
e2e_wait_equal "a new favourite context is saved" "New Context||1|0" 5 context_sql
e2e_screenshot pane-added

# Title and note are saved when their field is left.
e2e_click "$prefs" 272 96
xdotool key ctrl+a
e2e_type "Writing"
e2e_key Tab
e2e_wait_equal "the new title is saved" "Writing||1|0" 5 context_sql
e2e_click "$prefs" 347 96
e2e_type "Drafts and letters"
e2e_key Tab
e2e_wait_equal "the note is saved" "Writing|Drafts and letters|1|0" 5 context_sql

# The favourite is offered in search mode.
e2e_click "$window" 52 33
sleep 1.5
e2e_screenshot search
e2e_click "$window" 52 33
sleep 1

e2e_click "$prefs" 233 96
e2e_wait_equal "unmarking the favourite is saved" "Writing|Drafts and letters|0|0" 5 context_sql
e2e_click "$prefs" 435 96
e2e_wait_equal "archiving is saved" "Writing|Drafts and letters|0|1" 5 context_sql
sleep 0.5
e2e_screenshot pane-archived
e2e_end
