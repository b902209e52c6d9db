#!/bin/bash
# The counter band's figures in the real program: with the revenue shown, an hour of a week at
# $80/h fits before the timeline button without its seconds, the amount whole; in search mode the
# time ends within the narrow band. No glyph is cut at either end. The checks read pixels, not
# texts: they hold in any locale. Where the locale writes the amount wider than the room beside
# the time (Egyptian Arabic: "٨٢٫٧٣ US$", 75 points), the amount gives way whole and the band
# shows the time alone.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor"
e2e_begin
# Counting the timeline ("counterDisplayMode" 3) for the week ("counterDisplayTimeRange" 2).
mkdir -p "$XDG_CONFIG_HOME/Vorlo"
cat >"$E2E_SETTINGS" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>showWelcomeScreen</key><false/>
<key>counterDisplayMode</key><integer>3</integer>
<key>counterDisplayTimeRange</key><integer>2</integer>
<key>counterShowRevenue</key><true/>
<key>DefaultCurrency</key><string>USD</string>
</dict></plist>
PLIST

e2e_start
e2e_wait_equal "the default timeline is saved" 1 10 e2e_sql "SELECT COUNT(*) FROM Timeline WHERE defunct IS NOT 1"
e2e_quit
# 1h 2m 3s at $80/h: $82.73, from the start of today (so within this week at any hour).
today=$(date -d 'today 00:00' +%s)
sqlite3 "$E2E_STORE" "
    UPDATE Timeline SET title = 'Timeline';
    INSERT INTO TimeRecord (pk, buid, cStartDate, cDuration, cState, title, revenueBase, currency, timeline)
    VALUES (9001, 'E2E00000-0000-4000-8000-000000000002', $today, 3723, 1, 'Calls', 80, 'USD', 1);
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', 10000);"

e2e_start
window=$(e2e_wait_window '^Vorlo$' 10)
e2e_check "the main window opens" test -n "$window"
e2e_wait_launched
e2e_settle

# ink_right <x> <width>: over that many columns of the window from x, in the rows of the band's
# text, the last column (counted from x) where a pixel stands out from the band's colour in its
# row (read at x, left of the text); -1 for none.
ink_right() {
    read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
    import -window root -crop "${2}x28+$((wx + $1))+$((wy + 12))" -depth 8 txt:- 2>/dev/null |
        sed -n 's/^\([0-9]*\),\([0-9]*\): *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4 \5/p' |
        awk '{
            if ($1 == 0) { r[$2] = $3; g[$2] = $4; b[$2] = $5; next }
            d = $3 - r[$2]; if (d < 0) d = -d; m = d
            d = $4 - g[$2]; if (d < 0) d = -d; if (d > m) m = d
            d = $5 - b[$2]; if (d < 0) d = -d; if (d > m) m = d
            if (m > 40 && $1 > last) last = $1
        } BEGIN { last = -1 } END { print last }'
}

# band_text <x> <width>: the pixels of the band's text rows over that many columns, as a checksum.
band_text() {
    read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
    import -window root -crop "${2}x28+$((wx + $1))+$((wy + 12))" -depth 8 rgb:- 2>/dev/null | md5sum
}

read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
band_x=$((ww - 320))
# The text starts 10 points into the band and ends 2 points before the timeline button at 160.
unselected=$(band_text $((band_x + 3)) 155)
e2e_click "$window" 200 69 # the work-time: the band counts its timeline's week
e2e_wait_for "the band counts the timeline's week" 5 eval '[ "$(band_text $((band_x + 3)) 155)" != "$unselected" ]'
e2e_settle
e2e_screenshot band-revenue
right=$(ink_right $((band_x + 3)) 155)
e2e_log "the band's text ends at $((right + 3)) of the band"
amount_room=1
case "${LC_ALL:-${LC_MONETARY:-${LANG:-}}}" in ar_*) amount_room=0 ;; esac
if [ "$amount_room" = 1 ]; then
    e2e_check "the band shows the time and the amount" test "$right" -ge 100
else
    e2e_check "the band shows the time, the amount given way" test "$right" -ge 40 -a "$right" -lt 100
fi
e2e_check "no figure is cut at the timeline button" test "$right" -le 152

e2e_click "$window" 52 33 # the search mode button: the band slides left and narrows to 105 points
search_x=$((ww - 427))
# The search leaves nothing selected: the band counts the work-time again once it is chosen there.
unselected=$(band_text $((search_x + 3)) 102)
e2e_click "$window" 200 69
e2e_wait_for "the narrow band counts the timeline's week" 5 \
    eval '[ "$(band_text $((search_x + 3)) 102)" != "$unselected" ]'
e2e_settle
e2e_screenshot band-search
right=$(ink_right $((search_x + 3)) 102)
e2e_log "the narrow band's text ends at $((right + 3)) of the band"
e2e_check "the narrow band shows the time" test "$right" -ge 40
e2e_check "no figure is cut at the narrow band's end" test "$right" -le 95
e2e_end
