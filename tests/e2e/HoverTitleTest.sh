#!/bin/bash
# A long title under the hover buttons in the real program: while the pointer rests on its row,
# the title ends before the row's buttons; once the pointer has left, it runs to its usual end
# again. The checks read pixels, not texts.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor"
e2e_begin
e2e_write_settings showWelcomeScreen false
e2e_start
e2e_wait_launched
e2e_quit
now=$(date +%s)
sqlite3 "$E2E_STORE" "
    INSERT INTO TimeRecord (pk, buid, cStartDate, cDuration, cState, title, timeline)
    VALUES (9001, 'E2E00000-0000-4000-8000-000000000001', $now - 5400, 1800, 1,
            'Renovation of the old harbour warehouse, the roof and the cellars', 1);
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', 10000);"

e2e_start
window=$(e2e_wait_window '^Vorlo$' 10)
e2e_check "the main window opens" test -n "$window"
e2e_wait_launched
e2e_settle

# title_end: the last column of the first row's title line, from 150 up to the buttons' place
# (about 280), where a pixel stands out from the row's colour in its line (read at 370, between
# the buttons and the row's duration); -1 for none.
title_end() {
    read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
    import -window root -crop "221x20+$((wx + 150))+$((wy + 59))" -depth 8 txt:- 2>/dev/null |
        sed -n 's/^\([0-9]*\),\([0-9]*\): *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
        awk 'BEGIN { last = -1 }
            { v[$1, $2] = $3 }
            END {
                for (x = 0; x <= 126; ++x)
                    for (y = 0; y < 20; ++y) {
                        d = v[x, y] - v[220, y]; if (d < 0) d = -d
                        if (d > 60 && x > last) last = x
                    }
                print last < 0 ? -1 : last + 150
            }'
}
e2e_screenshot unhovered
unhovered=$(title_end)
e2e_log "without the buttons the title reaches $unhovered"
e2e_hover "$window" 120 69
e2e_screenshot hovered
hovered=$(title_end)
e2e_log "beside the buttons the title ends at $hovered"
e2e_check "the title runs up to the buttons' place without them" test "$unhovered" -ge 270
e2e_check "the title ends before the buttons" test "$hovered" -lt $((unhovered - 4))
xdotool mousemove 20 700
e2e_wait_for "the title runs on once the buttons have gone" 5 eval '[ "$(title_end)" -ge 270 ]'
e2e_end
