#!/bin/bash
# The record sync is present and switched off: every start, stop and change of a record is
# handed to it, and it only saves them. A user's work-time is saved, and no sync package, no
# record file and no sync bookkeeping is written anywhere; no import pass is remembered.
. "$(dirname "$0")/lib.sh"
e2e_begin
e2e_write_settings showWelcomeScreen false
e2e_start
window=$(e2e_main_window)
e2e_check "the main window opens" test -n "$window"

e2e_click "$window" 52 33 # the search mode button
e2e_type "Sync check"
e2e_key Return
e2e_wait_equal "a started work-time is saved" "Sync check|0" 5 e2e_sql "SELECT title, cState FROM TimeRecord"
e2e_hover "$window" 205 69
e2e_click "$window" 313 69 # the row's stop button
e2e_wait_equal "a stopped work-time is saved" "Sync check|1" 5 e2e_sql "SELECT title, cState FROM TimeRecord"
e2e_quit

e2e_equal "no sync package is made" "" "$(find "$e2e_scratch" -name Data -type d)"
e2e_equal "no record file is written" "" \
    "$(find "$e2e_scratch" \( -name '*.timeline' -o -name '*.timerecord' -o -name '*.additioncontext' -o -name '*.report' \) -print)"
e2e_check "no sync bookkeeping is kept" test ! -e "$XDG_DATA_HOME/Vorlo/SyncPackageLedger"
e2e_check "the settings are saved" test -f "$E2E_SETTINGS"
e2e_equal "no import pass is remembered" 0 "$(grep -c '<key>LastValidation</key>' "$E2E_SETTINGS")"
e2e_end
