#!/bin/bash
# The contexts pane in the Additions preferences: a context is added, retitled, given a note,
# unmarked as a favourite and archived, each change saved to the store at once; text typed into
# a field survives a change notice from the calendars until it is committed; a favourite context
# is offered in search mode.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor tray"
e2e_begin
e2e_write_settings showWelcomeScreen false
e2e_debug_log mainwindow preferences

e2e_start
window=$(e2e_main_window)
e2e_check "the main window opens" test -n "$window"
read -r wx wy ww wh < <(e2e_geometry "$window")
e2e_equal "the contexts source stores itself switched on" True \
    "$(python3 -c 'import plistlib,sys; print(plistlib.load(open(sys.argv[1],"rb"))["AdditionTypeContextSettings"]["Activated"])' "$E2E_SETTINGS" 2>&1)"

prefs=$(e2e_open_preferences "$window")
e2e_check "the preferences open" test -n "$prefs"
mark=$(e2e_log_mark)
e2e_click "$prefs" 174 30
e2e_wait_log "the Additions page opens" 5 "$mark" "additions pane shows"
# The events source switched on, so that calendar changes are followed; then the Contexts row
# of the sources list shows the contexts pane.
e2e_click "$prefs" 32 143
e2e_wait_equal "the events source is switched on" True 5 \
    python3 -c 'import plistlib,sys; print(plistlib.load(open(sys.argv[1],"rb"))["AdditionTypeEventSettings"]["Activated"])' "$E2E_SETTINGS"
mark=$(e2e_log_mark)
e2e_click "$prefs" 130 224
e2e_wait_log "the contexts pane shows, empty" 5 "$mark" "contexts pane shows 0 rows"
e2e_screenshot pane-empty
context_sql() { e2e_sql "SELECT title || '|' || IFNULL(note, '') || '|' || favorite || '|' || IFNULL(defunct, 0) FROM Addition WHERE entity = 'AdditionContext'"; }
# "Add Context" sits under the empty contexts list.
e2e_click "$prefs" 266 272
e2e_wait_equal "a new favourite context is saved" "New Context||1|0" 5 context_sql
e2e_screenshot pane-added

# Title and note are saved when their field is left; the title field, as wide as the window
# makes it, shows a title of three words whole (screenshot "titled").
e2e_click "$prefs" 300 96
xdotool key ctrl+a
e2e_type "Client meeting prep"
e2e_key Tab
e2e_wait_equal "the new title is saved" "Client meeting prep||1|0" 5 context_sql
e2e_screenshot titled

# Text typed into the note stays while another program changes a calendar, and is what Tab saves.
e2e_click "$prefs" 454 96
e2e_type "Drafts and"
mark=$(e2e_log_mark)
calendar=$(ls -d "$XDG_DATA_HOME"/Vorlo/Calendars/*/ | head -n1)
printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VEVENT\r\nUID:outside-1\r\nSUMMARY:Outside\r\nDTSTART:20260105T090000Z\r\nDTEND:20260105T100000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' \
    >"$calendar/outside.ics"
e2e_wait_log "the calendar change reaches the pane" 10 "$mark" "contexts pane shows 1 rows"
e2e_screenshot typed-after-notice
e2e_type " letters"
e2e_key Tab
e2e_wait_equal "the note typed across the notice is saved whole" "Client meeting prep|Drafts and letters|1|0" 5 context_sql

# The favourite is offered in search mode.
mark=$(e2e_log_mark)
e2e_click "$window" 52 33
e2e_wait_log "search mode lists the context" 5 "$mark" "list shows [0-9]+ rows in search mode"
e2e_screenshot search
e2e_click "$window" 52 33

e2e_click "$prefs" 233 96
e2e_wait_equal "unmarking the favourite is saved" "Client meeting prep|Drafts and letters|0|0" 5 context_sql
e2e_click "$prefs" 556 96
e2e_wait_equal "archiving is saved" "Client meeting prep|Drafts and letters|0|1" 5 context_sql
e2e_screenshot pane-archived
e2e_end
