#!/bin/bash
# Location monitoring in the real program: positions come from an NMEA file played at the pace
# of its time stamps. With "showLocationTimelines" on, entering a place of the timeline "Office"
# marks the place entered and makes "Office" current (the band's pop-up shows it); leaving the
# place marks it left and brings back the timeline chosen before.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor"
e2e_begin
e2e_debug_log location

# nmea <hhmmss> <latitude ddmm.mmmm> <longitude dddmm.mmmm>: one fix, with its checksums.
nmea_fix() {
    python3 - "$@" <<'PY'
import functools, sys
time, lat, lon = sys.argv[1:]
def line(body):
    return "$%s*%02X\r\n" % (body, functools.reduce(lambda a, c: a ^ ord(c), body, 0))
sys.stdout.write(line("GPRMC,%s.00,A,%s,N,%s,E,0.0,0.0,050126,,,A" % (time, lat, lon)))
sys.stdout.write(line("GPGGA,%s.00,%s,N,%s,E,1,08,0.9,170.0,M,0.0,M,," % (time, lat, lon)))
PY
}
# Away, then at the place (48.2 N, 16.37 E) for twelve seconds, then away again.
nmea="$e2e_scratch/position.nmea"
{
    nmea_fix 090000 4800.0000 01600.0000
    nmea_fix 090006 4812.0000 01622.2000
    nmea_fix 090018 4800.0000 01600.0000
} >"$nmea"
mkdir -p "$XDG_CONFIG_HOME/Vorlo"
cat >"$E2E_SETTINGS" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>showWelcomeScreen</key><false/>
	<key>showLocationTimelines</key><true/>
	<key>PositionNMEAFile</key><string>/nonexistent</string>
</dict>
</plist>
PLIST

# A first start (without positions) makes the store; then the timeline "Office" and its place.
e2e_start
e2e_wait_equal "the store is made" 1 10 e2e_sql "SELECT COUNT(*) FROM Timeline WHERE defunct IS NOT 1"
e2e_quit
sqlite3 "$E2E_STORE" "
    INSERT INTO Timeline (pk, buid, title, currency, displayPosition) VALUES (9101, 'E2E-OFFICE', 'Office', 'EUR', 1);
    INSERT INTO TimelineLocation (pk, buid, latitude, longitude, radius, title, insideLocation, currentTimeline)
    VALUES (9201, 'E2E-PLACE', 48.2, 16.37, 100, 'The office', 0, 'E2E-OFFICE');
    INSERT INTO TimelineLocation_timelines (TimelineLocation, Timeline) VALUES (9201, 9101);
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('Timeline', 10000), ('TimelineLocation', 10000);"
first=$(e2e_sql "SELECT buid FROM Timeline WHERE pk <> 9101")
sed -i "s|<string>/nonexistent</string>|<string>$nmea</string>|" "$E2E_SETTINGS"

e2e_start
window=$(e2e_wait_window '^Vorlo$' 10)
e2e_check "the main window opens" test -n "$window"
e2e_wait_launched
read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
# band_popup: the pixels of the band's timeline pop-up, as a checksum.
band_popup() {
    read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
    import -window root -crop "98x22+$((wx + ww - 320 + 186))+$((wy + 14))" -depth 8 rgb:- 2>/dev/null | md5sum
}
away=$(band_popup)
e2e_screenshot away

e2e_wait_equal "entering the place marks it entered" 1 20 e2e_sql "SELECT insideLocation FROM TimelineLocation WHERE pk = 9201"
e2e_wait_for "the band shows the place's timeline" 10 eval '[ "$(band_popup)" != "$away" ]' &&
    e2e_check "the band shows the place's timeline" true
e2e_screenshot at-the-place
e2e_equal "the stored default stays" "$first" "$(e2e_setting DefaultTimeline)"

e2e_wait_equal "leaving the place marks it left" 0 30 e2e_sql "SELECT insideLocation FROM TimelineLocation WHERE pk = 9201"
e2e_wait_equal "the band shows the timeline chosen before again" "$away" 10 band_popup
e2e_screenshot left-the-place
e2e_end
