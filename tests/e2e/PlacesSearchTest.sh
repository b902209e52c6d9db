#!/bin/bash
# Nearby places in search mode, in the real program: positions come from an NMEA file and names
# from a local reverse-geocoding service named by the settings. The place row shows its name,
# its town and its whole "Current Location" header, and counting on it links the work-time to
# the place; the work-time's inspector shows the place in its last section, which never
# expands, and the place's row opens the place's own inspector.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor"
e2e_begin
e2e_debug_log mainwindow

nmea="$e2e_scratch/position.nmea"
printf '%s\r\n' '$GPRMC,090000.00,A,4812.0000,N,01622.2000,E,0.0,0.0,050126,,,A*5D' \
    '$GPGGA,090000.00,4812.0000,N,01622.2000,E,1,08,0.9,170.0,M,0.0,M,,*58' >"$nmea"

# The geocoding service: one place for every position asked about; the port it got is written
# to a file once it listens.
port_file="$e2e_scratch/geocoder.port"
python3 - "$port_file" <<'PY' &
import http.server, json, sys
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = json.dumps([{"name": "Stephansplatz 1", "radius": 40,
                            "address": {"Name": "Stephansplatz 1", "Locality": "Wien", "Country": "Austria"}}]).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
server.serve_forever()
PY
e2e_pids="$e2e_pids $!"
e2e_wait_for "the geocoding service listens" 10 test -s "$port_file"
mkdir -p "$XDG_CONFIG_HOME/Vorlo"
cat >"$E2E_SETTINGS" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>showWelcomeScreen</key><false/>
	<key>PositionNMEAFile</key><string>$nmea</string>
	<key>ReverseGeocodingURL</key><string>http://127.0.0.1:$(cat "$port_file")/reverse</string>
	<key>AdditionTypeLocationSettings</key>
	<dict>
		<key>Activated</key><true/>
		<key>TrackOnStart</key><true/>
		<key>TrackJourneys</key><true/>
		<key>ShowInSearch</key><true/>
	</dict>
</dict>
</plist>
PLIST

e2e_start
window=$(e2e_main_window)
e2e_check "the main window opens" test -n "$window"
e2e_click "$window" 52 33
mark=$(e2e_log_mark)
e2e_type "Stephan"
e2e_wait_log "search lists the nearby place and the proposal" 15 "$mark" "list shows 2 rows in search mode"
e2e_screenshot search-place

# inspector: the id of the shown inspector (a window of the program beside the list).
inspector() {
    e2e_search --onlyvisible --classname vorlo | while read -r id; do
        read -r x y w h <<<"$(e2e_geometry "$id")"
        [ "$w" -gt 200 ] && [ "$w" -lt 500 ] && [ "$h" -gt 30 ] && [ "$h" -lt 600 ] && [ "$id" != "$window" ] && echo "$id"
    done | tail -n1
}
# The place's own inspector, from its row.
e2e_settle
e2e_input 2 xdotool mousemove --window "$window" 200 69 click --repeat 2 --delay 80 1
e2e_wait_for "a double click on the place's row opens the place's inspector" 5 e2e_nonempty inspector
e2e_screenshot place-inspector
e2e_input 1 xdotool mousemove 700 700 click 1
e2e_wait_for "an outside click closes the place's inspector" 5 e2e_empty inspector
e2e_click "$window" 250 35 # back into the search field

# Return starts counting on the first row, the place.
e2e_key Return
e2e_wait_equal "the work-time counts on the place" "Stephansplatz 1, Wien, Austria|3" 10 \
    e2e_sql "SELECT t.title || '|' || t.mainAdditionType FROM TimeRecord t WHERE t.cState = 0"
e2e_wait_equal "it is linked to the place's record" 1 10 \
    e2e_sql "SELECT COUNT(*) FROM Addition a JOIN Addition_timeRecords j ON j.Addition = a.pk
             WHERE a.entity = 'AdditionLocation'"
e2e_screenshot counting
e2e_settle

# The work-time's inspector ends with its place section, whose details show the place.
e2e_input 2 xdotool mousemove --window "$window" 200 69 click --repeat 2 --delay 80 1
e2e_wait_for "a double click opens the work-time's inspector" 5 e2e_nonempty inspector
popover=$(inspector)
e2e_wait_placed "$popover" inspector
read -r px py pw ph <<<"$e2e_placed"
e2e_screenshot worktime-inspector
# section: the pixels of the place section, the inspector's last row, as a checksum.
section() { import -window root -crop "$((pw - 40))x24+$((px + 20))+$((py + ph - 41))" -depth 8 rgb:- 2>/dev/null | md5sum; }
before=$(section)
e2e_input 1 xdotool mousemove $((px + 60)) $((py + ph - 29)) click 1 # the place section
e2e_screenshot place-section
e2e_equal "the place section never expands: a click on it changes nothing seen" "$before" "$(section)"
e2e_check "the inspector stays open" test "$(inspector)" = "$popover"
e2e_input 1 xdotool mousemove 700 700 click 1
e2e_wait_for "an outside click closes the inspector" 5 e2e_empty inspector
e2e_settle

e2e_end
