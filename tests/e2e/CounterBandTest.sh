#!/bin/bash
# The counter band in the real program: counting a timeline of a long title for the week, the
# label is shortened before the timeline button rather than drawn under it; the timeline pop-up
# follows a rename of the current timeline in the timeline popover.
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
</dict></plist>
PLIST

e2e_start
e2e_wait_equal "the default timeline is saved" 1 10 e2e_sql "SELECT COUNT(*) FROM Timeline WHERE defunct IS NOT 1"
e2e_quit
now=$(date +%s)
sqlite3 "$E2E_STORE" "
    UPDATE Timeline SET title = 'Second line';
    INSERT INTO TimeRecord (pk, buid, cStartDate, cDuration, cState, title, revenueBase, currency, timeline)
    VALUES (9001, 'E2E00000-0000-4000-8000-000000000001', $now - 1200, 357, 1, 'Calls', 80, 'USD', 1);
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', 10000);"

e2e_start
window=$(e2e_wait_window '^Vorlo$' 10)
e2e_check "the main window opens" test -n "$window"
e2e_wait_launched
e2e_settle
read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
band_x=$((ww - 320))
# timeline_button: the pixels of the band's round timeline button, as a checksum.
timeline_button() {
    read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
    import -window root -crop "28x24+$((wx + band_x + 160))+$((wy + 13))" -depth 8 rgb:- 2>/dev/null | md5sum
}
# counter_text: the pixels of the band's text, as a checksum.
counter_text() {
    read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
    import -window root -crop "150x30+$((wx + band_x + 5))+$((wy + 10))" -depth 8 rgb:- 2>/dev/null | md5sum
}
alone=$(timeline_button)
unselected=$(counter_text)
e2e_click "$window" 200 69 # the stopped work-time: the band counts its timeline's week
e2e_wait_for "the band counts the timeline's week" 5 eval '[ "$(counter_text)" != "$unselected" ]'
e2e_settle
e2e_screenshot label-shortened
e2e_equal "nothing of the label is drawn under the timeline button" "$alone" "$(timeline_button)"
# band_popup: the pixels of the band's timeline pop-up, as a checksum.
band_popup() {
    read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
    import -window root -crop "98x22+$((wx + band_x + 186))+$((wy + 14))" -depth 8 rgb:- 2>/dev/null | md5sum
}
before=$(band_popup)
e2e_input 1 xdotool mousemove --window "$window" $((band_x + 174)) 25 click 1
popover=$(e2e_wait_window '^Timelines$' 5)
e2e_check "the timeline popover opens" test -n "$popover"
e2e_settle
e2e_click "$popover" 64 44 3
e2e_wait_for "the tile's menu opens" 5 e2e_popup "$popover"
e2e_key Down Return # "Edit Timeline": its Defaults pane, the title first
e2e_settle
e2e_screenshot edit-timeline
read -r px py pw ph <<<"$(e2e_geometry "$popover")"
e2e_input 1 xdotool mousemove $((px + pw - 110)) $((py + 60)) click 1
e2e_key ctrl+a
e2e_type "Client work"
e2e_key Tab
e2e_wait_equal "the new title is stored" "Client work" 10 e2e_sql "SELECT title FROM Timeline WHERE defunct IS NOT 1"
e2e_input 1 xdotool mousemove $((px + pw - 50)) $((py + 22)) click 1 # Done
e2e_key Escape
e2e_wait_gone '^Timelines$' 5
e2e_screenshot renamed
e2e_wait_for "the band's pop-up shows the new title" 5 eval '[ "$(band_popup)" != "$before" ]' &&
    e2e_check "the band's pop-up shows the new title" true
e2e_end
