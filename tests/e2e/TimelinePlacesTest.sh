#!/bin/bash
# A timeline tied to the place where the user is, in the real program: positions come from an
# NMEA file named by the settings (the machine has no receiver). The tile's place button makes
# the timeline place (entered) and links it; the timeline's places pane shows it as a place row
# whose image follows the row's selection; a second click unlinks it and keeps the place.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor"
e2e_begin
e2e_debug_log timelines

nmea="$e2e_scratch/position.nmea"
printf '%s\r\n' '$GPRMC,090000.00,A,4812.0000,N,01622.2000,E,0.0,0.0,050126,,,A*5D' \
    '$GPGGA,090000.00,4812.0000,N,01622.2000,E,1,08,0.9,170.0,M,0.0,M,,*58' >"$nmea"
mkdir -p "$XDG_CONFIG_HOME/Vorlo"
cat >"$E2E_SETTINGS" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>showWelcomeScreen</key>
	<false/>
	<key>PositionNMEAFile</key>
	<string>$nmea</string>
</dict>
</plist>
PLIST

e2e_start
window=$(e2e_wait_window '^Vorlo$' 10)
e2e_check "the main window opens" test -n "$window"
e2e_wait_equal "the default timeline is saved" 1 10 e2e_sql "SELECT COUNT(*) FROM Timeline WHERE defunct IS NOT 1"
e2e_wait_launched
# Qt's positioning library comes with the program's position module, at the first look-up.
positioning_loaded() { grep -q 'libQt6Positioning' "/proc/$e2e_vorlo_pid/maps"; }
e2e_check "the positioning library is not loaded at the start" eval '! positioning_loaded'
read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
xdotool mousemove --window "$window" $((ww - 320 + 174)) 25 click 1
popover=$(e2e_wait_window '^Timelines$' 5)
e2e_check "the popover opens" test -n "$popover"
e2e_settle
# The first tile's place button ("Add to current location").
xdotool mousemove --window "$popover" $((4 + 118)) $((4 + 83)) click 1
e2e_wait_equal "a timeline place is made at the position" 1 15 \
    e2e_sql "SELECT COUNT(*) FROM TimelineLocation WHERE insideLocation = 1 AND round(latitude, 2) = 48.2"
e2e_check "the positioning library is loaded for the look-up" positioning_loaded
links=$(e2e_sql "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE '%ocation%\_%' ESCAPE '\\'" | head -n1)
e2e_check "the places of timelines have a link table ($links)" test -n "$links"
e2e_wait_equal "the timeline is tied to the place" 1 10 e2e_sql "SELECT COUNT(*) FROM \"$links\""
e2e_settle
e2e_screenshot tied-to-place

# "Edit Timeline" from the tile's menu, then the places pane: one row, the place with its image.
e2e_click "$popover" 64 44 3
e2e_wait_for "the tile's menu opens" 5 e2e_popup "$popover"
mark=$(e2e_log_mark)
e2e_key Down Return
e2e_click "$popover" 89 20
e2e_wait_log "the places pane lists the place" 5 "$mark" "places pane shows 1 rows"
read -r px py pw ph <<<"$(e2e_geometry "$popover")"
# A point of the image's square beside its pin: filled blue, and white lines on the selection's
# blue once the row is selected.
e2e_equal "the place row shows the place image" "63,143,210" "$(e2e_pixel $((px + 29)) $((py + 74)))"
e2e_screenshot places-pane
e2e_click "$popover" 200 70
# close <r,g,b> <r,g,b>: whether two colours differ by at most 12 in each channel.
close() {
    local IFS=, a b i
    read -r -a a <<<"$1"
    read -r -a b <<<"$2"
    for i in 0 1 2; do [ $((a[i] - b[i])) -le 12 ] && [ $((b[i] - a[i])) -le 12 ] || return 1; done
}
e2e_check "the selected row shows the light image, open to the selection's blue" \
    close "$(e2e_pixel $((px + 250)) $((py + 74)))" "$(e2e_pixel $((px + 29)) $((py + 74)))"
e2e_screenshot places-pane-selected
# "Done" goes back to the tiles.
e2e_click "$popover" 286 22

xdotool mousemove --window "$popover" $((4 + 118)) $((4 + 83)) click 1
e2e_wait_equal "a second click unties the timeline" 0 10 e2e_sql "SELECT COUNT(*) FROM \"$links\""
e2e_equal "the place itself stays" 1 "$(e2e_sql 'SELECT COUNT(*) FROM TimelineLocation')"
e2e_end
