#!/bin/bash
# Pairs added in the exchange-rate sheet are kept: the Defaults pane opens the sheet, its currency
# menu adds Swiss francs and pounds to the default currency, both still without a rate, and the
# settings hold them next to the rate that was there as soon as the sheet closes, without a
# quit: after a kill and a new start they are still there.
# It runs in American English: it picks currencies by their place in a list ordered by their
# English names.
. "$(dirname "$0")/lib.sh"
e2e_english
e2e_begin
e2e_write_settings showWelcomeScreen false
e2e_start
window=$(e2e_main_window)
e2e_check "the main window opens" test -n "$window"

rates() {
    python3 - "$E2E_SETTINGS" <<'PY'
import plistlib, sys
for item in plistlib.load(open(sys.argv[1], "rb")).get("Currencies", []):
    print("%s>%s:%g" % (item.get("CurrencyCode1"), item.get("CurrencyCode2"), item.get("Rate", 0)))
PY
}

# The gear's menu opens the preferences; the fourth pane is Defaults.
read -r wx wy ww _ < <(e2e_geometry "$window")
e2e_click "$window" $((ww - 22)) 25
e2e_input 1 xdotool mousemove $((wx + ww - 60)) $((wy + 93)) click 1
prefs=$(e2e_wait_window 'General' 5)
e2e_check "the preferences open" test -n "$prefs"
e2e_click "$prefs" 245 30
e2e_settle
# The button's caption is drawn in the text colour of an enabled button, not greyed out.
darkest() {
    read -r px py _ _ <<<"$(e2e_geometry "$prefs")"
    import -window root -crop "100x12+$((px + 125))+$((py + 200))" -depth 8 txt:- 2>/dev/null |
        awk -F'[(),: ]+' 'NR > 1 { v = ($3 + $4 + $5) / 3; if (min == "" || v < min) min = v } END { printf "%d\n", min }'
}
shade=$(darkest)
e2e_check "\"Exchange Rates…\" looks enabled (darkest ink $shade)" test "${shade:-255}" -le 60
e2e_click "$prefs" 177 206 # "Exchange Rates…" below the working week
sheet=$(e2e_wait_window '^Exchange Rates$' 5)
e2e_check "the exchange-rate sheet opens" test -n "$sheet"

# The segment with the arrow opens the currency menu: the default currency (US dollars here) is
# disabled, so Down seven times is CHF and nine times GBP.
add_from_menu() {
    e2e_click "$sheet" 76 297
    e2e_check "the currency menu opens" test -n "$(e2e_wait_popup "$sheet" 5)"
    local downs=()
    for ((i = 0; i < $1; i++)); do downs+=(Down); done
    e2e_key "${downs[@]}" Return
}
add_from_menu 7
add_from_menu 9
e2e_screenshot added
e2e_click "$sheet" 368 297 # Done
e2e_wait_gone '^Exchange Rates$' 5

pairs() { rates 2>/dev/null | paste -sd,; }
e2e_wait_equal "the pairs added in the sheet are on disk without a quit, still without a rate" \
    "USD>EUR:0.72,CHF>USD:0,GBP>USD:0" 5 pairs
kill -9 "$e2e_vorlo_pid"
wait "$e2e_vorlo_pid" 2>/dev/null
e2e_vorlo_pid=""
e2e_start
e2e_wait_launched
e2e_quit
e2e_equal "after a kill and a new start the pairs are still there" "USD>EUR:0.72,CHF>USD:0,GBP>USD:0" "$(pairs)"
e2e_end
