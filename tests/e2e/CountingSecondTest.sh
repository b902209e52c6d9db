#!/bin/bash
# A counting second in the real program: the band's figures move every second and the work-time's
# row shows its minute turn, while the band above and below the figures stays as it was drawn.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor"
e2e_begin
e2e_write_settings showWelcomeScreen false
e2e_start
e2e_wait_equal "the default timeline is saved" 1 10 e2e_sql "SELECT COUNT(*) FROM Timeline WHERE defunct IS NOT 1"
e2e_quit
# Counting for 2 min 45 s: its row shows "2m" and turns to "3m" while the test looks (a start
# slow enough to miss that turn waits for the next).
now=$(date +%s)
sqlite3 "$E2E_STORE" "
    INSERT INTO TimeRecord (pk, buid, cStartDate, cDuration, cState, title, revenueBase, currency, timeline)
    VALUES (9001, 'E2E00000-0000-4000-8000-000000000002', $now - 165, 0, 0, 'Calls', 80, 'USD', 1);
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', 10000);"

e2e_start
window=$(e2e_wait_window '^Vorlo$' 10)
e2e_check "the main window opens" test -n "$window"
e2e_wait_launched
e2e_settle
read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
band_x=$((ww - 320))
# crop <width> <height> <x> <y>: a checksum of the window's pixels there.
crop() {
    read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
    import -window root -crop "$1x$2+$((wx + $3))+$((wy + $4))" -depth 8 rgb:- 2>/dev/null | md5sum
}
figures() { crop 100 22 $((band_x + 8)) 14; }
above() { crop 150 8 $((band_x + 8)) 6; }
below() { crop 150 5 $((band_x + 8)) 38; }
row_duration() { crop 44 14 $((ww - 50)) 64; }
e2e_screenshot counting
first_above=$(above)
first_below=$(below)
first_row=$(row_duration)
seen=$(figures)
moves=0
for _ in 1 2 3; do
    e2e_wait_for "the band's figures move" 3 eval '[ "$(figures)" != "$seen" ]' && moves=$((moves + 1))
    seen=$(figures)
done
e2e_equal "the band's figures move every second" 3 "$moves"
e2e_wait_for "the row shows the minute turn" 75 eval '[ "$(row_duration)" != "$first_row" ]' &&
    e2e_check "the row shows the minute turn" true
e2e_screenshot minute-turned
e2e_equal "the band above the figures stays as drawn" "$first_above" "$(above)"
e2e_equal "the band below the figures stays as drawn" "$first_below" "$(below)"
e2e_end
