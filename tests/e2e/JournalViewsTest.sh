#!/bin/bash
# The journal's views in the real program: entering the journal or choosing another report
# shows the report's header (its total and date strip), a panel row follows its report, the
# selected row's menu button and the panel's "+" work, the report settings' From opens the
# shared date editor, and a range of several weeks highlights every week it covers.
# It runs in American English: it types dates month first and its checks mean weeks that start
# on Sunday.
. "$(dirname "$0")/lib.sh"
e2e_english
E2E_DESKTOP="compositor"
e2e_begin

# A first start makes the store; then 94 work-times of five minutes today, ten minutes apart
# from its start (early in the day most lie ahead), and one two weeks ago.
e2e_start
e2e_wait_equal "the store is made" 1 10 e2e_sql "SELECT COUNT(*) FROM Timeline WHERE defunct IS NOT 1"
e2e_quit
now=$(date +%s)
today=$(date -d "$(date +%Y-%m-%d) 00:00" +%s)
values=""
for i in $(seq 1 94); do
    values="$values($((90000 + i)), 'e2e-$i', 0, $((today + i * 600)), 300, 1, 'Work $i', 60, 0, 'EUR', 1, 0),"
done
sqlite3 "$E2E_STORE" "
    INSERT INTO TimeRecord (pk, buid, defunct, cStartDate, cDuration, cState, title, revenueBase, revenueFixed, currency, timeline, mainAdditionType)
    VALUES $values (90200, 'e2e-old', 0, $((now - 15 * 86400)), 7200, 1, 'Earlier', 60, 0, 'EUR', 1, 0);
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', 100000);"

e2e_start
window=$(e2e_wait_window '^Vorlo$' 10)
e2e_check "the main window shows" test -n "$window"
e2e_close_welcome
e2e_wait_launched
e2e_focus "$window"
read -r wx wy ww wh <<<"$(e2e_geometry "$window")"

# The header's date strip: 44 points per entry along the header's bottom, the selected entry
# (the current period) fourth from the left in pink.
strip_x=$((183 + 7))
strip_y=$((50 + 64 - 10))
# pixel <x> <y>: the colour at a point of the main window, which grows and shrinks with its rows.
pixel() {
    read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
    e2e_pixel $((wx + $1)) $((wy + $2))
}
header_shown() { [ "$(pixel $((strip_x + 3 * 44 + 3)) "$strip_y")" = "255,134,210" ]; }
# The three white dots of the menu button on the selected second row of the panel.
menu_button_shown() { [ "$(pixel 169 110)" = "255,255,255" ]; }
panel_row() { # the pixels of a panel row, as a checksum
    read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
    import -window root -crop "183x40+$wx+$((wy + 50 + $1 * 40))" -depth 8 rgb:- 2>/dev/null | md5sum
}

e2e_click "$window" 22 33 # tracking first
e2e_click "$window" 82 33 # the journal button
e2e_wait_equal "the journal opens on a first report" 1 10 e2e_sql "SELECT COUNT(*) FROM Report WHERE defunct IS NOT 1"
e2e_wait_for "its journal lists the day's 94 work-times" 10 grep -q "journal of report .* rows 94 " "$E2E_LOG"
e2e_settle
e2e_screenshot journal-entered
e2e_check "entering the journal shows its header" header_shown

# A monthly report from the "+" menu, scrolled to its end; choosing Today again shows its header.
e2e_click "$window" 118 33
e2e_key Down Down Down Return
e2e_wait_equal "the monthly report is added" 2 5 e2e_sql "SELECT COUNT(*) FROM Report WHERE defunct IS NOT 1"
e2e_settle
e2e_input 40 xdotool mousemove --window "$window" 400 500 click --repeat 40 --delay 20 5
e2e_settle
header_shown && e2e_check "scrolled down, the header is gone" false
e2e_screenshot month-scrolled
e2e_click "$window" 60 110 # the Today report, now second in the panel
e2e_settle
e2e_screenshot today-chosen
e2e_check "choosing another report shows its header" header_shown

# The selected row's menu button shows while the pointer rests on the row; it opens the row
# menu, whose "Show Info" opens the report's settings.
e2e_hover "$window" 100 110
e2e_wait_for "the selected row shows its menu button" 5 menu_button_shown
e2e_screenshot menu-button
e2e_click "$window" 169 110
menu=$(e2e_wait_popup "$window" 5)
e2e_check "the menu button opens the row menu" test -n "$menu"
e2e_screenshot row-menu
e2e_key Escape

# A panel row follows its report: a week picked on the strip redraws the Today row.
before=$(panel_row 1)
e2e_click "$window" $((strip_x + 2 * 44 + 22)) $((strip_y - 10)) # the day before
e2e_wait_for "the journal shows the day before" 5 grep -q "journal of report .* rows 0 " "$E2E_LOG"
e2e_settle
e2e_screenshot day-before
e2e_check "the panel row shows the report's new period and total" test "$(panel_row 1)" != "$before"

# The "+" at the panel's foot adds a fresh day report at the top.
read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
e2e_click "$window" 17 $((wh - 17))
e2e_wait_equal "the panel's + adds a report" 3 5 e2e_sql "SELECT COUNT(*) FROM Report WHERE defunct IS NOT 1"
e2e_equal "the new report is a day report at the top" "1|0" \
    "$(e2e_sql "SELECT dateMode, displayPosition FROM Report WHERE defunct IS NOT 1 ORDER BY pk DESC LIMIT 1")"
e2e_settle
e2e_screenshot created

# A weekly report's settings: From opens the shared date editor, where a start typed three
# weeks back makes the range four weeks long; the strip highlights all four.
e2e_click "$window" 118 33
e2e_key Down Down Return
e2e_wait_equal "the weekly report is added" 4 5 e2e_sql "SELECT COUNT(*) FROM Report WHERE defunct IS NOT 1"
e2e_settle
e2e_input 2 xdotool mousemove --window "$window" 100 70 click --repeat 2 --delay 80 1
settings=$(e2e_wait_popup "$window" 5)
e2e_check "a double click opens the report's settings" test -n "$settings"
read -r sid sx sy sw sh <<<"$settings"
e2e_screenshot settings
# From is the third row of the settings: title, period, From.
e2e_input 1 xdotool mousemove $((sx + sw / 2)) $((sy + 87)) click 1
editor=""
e2e_wait_for "From opens the date editor" 5 eval "e2e_search --onlyvisible --classname vorlo | grep -vx '$window' | grep -vx '$sid' | grep -q ."
e2e_screenshot from-editor
week=$(e2e_sql "SELECT pk FROM Report WHERE dateMode = 2 AND defunct IS NOT 1")
# Each part of the date moves on to the next once it is complete.
e2e_type "$(date -d '-21 days' +%m%d%Y)"
e2e_key Return
e2e_wait_for "the week report covers four weeks with the earlier work-time" 10 \
    grep -q "journal of report $week rows 95 " "$E2E_LOG"
e2e_key Escape
e2e_settle
e2e_screenshot four-weeks
for i in 3 4 5; do
    e2e_equal "the strip highlights the range's week $((i - 2))" "69,134,210" "$(pixel $((strip_x + i * 44 + 3)) "$strip_y")"
done
e2e_equal "and its current week" "255,134,210" "$(pixel $((strip_x + 6 * 44 + 3)) "$strip_y")"

e2e_quit
e2e_equal "the store passes its integrity check" ok "$(e2e_sql 'PRAGMA integrity_check')"
e2e_end
