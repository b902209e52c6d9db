#!/bin/bash
# A switch of a work-time's currency in the inspector is one step of undo while the rate is
# fetched: a rate service answers EUR to USD 1.10 after a second, the store reads 110 USD, and
# one Ctrl+Z gives back 100 EUR, saved. The timeline's Defaults pane shows what an undo gives
# back: after an undone currency switch and an undone rate, the rate field steps on from the
# rate in the store, in the currency of the store.
# It runs in American English: it picks a currency by its English name ("US Dollar").
. "$(dirname "$0")/lib.sh"
e2e_english
E2E_DESKTOP="compositor"
e2e_begin

e2e_start
e2e_quit
now=$(date +%s)
sqlite3 "$E2E_STORE" "
    INSERT INTO TimeRecord (pk, buid, cStartDate, cDuration, cState, title, revenueBase, currency, timeline)
    VALUES (9001, 'E2E00000-0000-4000-8000-000000000001', $now - 14400, 3600, 1, 'Planning', 100, 'EUR', 1);
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', 10000);
    UPDATE Timeline SET title = 'Acme Website', revenuePerHour = 95, currency = 'EUR' WHERE pk = 1;"

# The rate service: every question is answered after a second, EUR to USD at 1.10.
port_file="$e2e_scratch/port"
python3 - "$port_file" <<'PY' &
import http.server, sys, time
class Rates(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        time.sleep(1)
        body = (b"<query><results><rate><Name>EUR/USD</Name><Rate>1.10</Rate></rate>"
                b"<rate><Name>USD/EUR</Name><Rate>0.91</Rate></rate></results></query>")
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Rates)
open(sys.argv[1], "w").write(str(server.server_address[1]))
server.timeout = 60
for _ in range(20):
    server.handle_request()
PY
e2e_pids="$e2e_pids $!"
e2e_wait_for "the rate service listens" 10 test -s "$port_file"
python3 - "$E2E_SETTINGS" "http://127.0.0.1:$(cat "$port_file")/" <<'PY'
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    settings = plistlib.load(f)
settings["showWelcomeScreen"] = False
settings["ExchangeRateServiceURL"] = sys.argv[2]
settings["Currencies"] = [{"CurrencyCode1": "GBP", "CurrencyCode2": "EUR", "Rate": 1.2}]
with open(sys.argv[1], "wb") as f:
    plistlib.dump(settings, f)
PY

e2e_start
window=$(e2e_wait_window '^Vorlo$' 10)
e2e_check "the main window shows" test -n "$window"
e2e_settle
money() { e2e_sql "SELECT revenueBase || ' ' || currency FROM TimeRecord WHERE pk = 9001"; }

e2e_open_inspector 200 69
e2e_check "the inspector opens" test -n "$popover"
e2e_input 1 xdotool mousemove $((px + 60)) $((py + 96)) click 1 # the revenue section
e2e_inspector_placed
e2e_settle
e2e_inspector_placed
e2e_screenshot revenue-expanded
# The currency pop-up right of the amount: US dollars, typed in its list.
e2e_input 1 xdotool mousemove $((px + 225)) $((py + 93)) click 1
e2e_check "the currency list opens" test -n "$(e2e_wait_popup "$popover" 5)"
e2e_screenshot currency-list
e2e_type "US Dollar"
e2e_key Return
e2e_wait_equal "the currency is set at once, the amount when the rate has come" "110.0 USD" 10 money
e2e_screenshot switched
# An outside click closes the inspector; Ctrl+Z goes to the list, on the work-time's row.
inspector_gone() { ! e2e_search --onlyvisible --classname vorlo | grep -qx "$popover"; }
xdotool mousemove 700 700 click 1
e2e_wait_for "the inspector closes" 10 inspector_gone
e2e_settle
e2e_click "$window" 120 69
e2e_key ctrl+z
e2e_wait_equal "one Ctrl+Z gives back the amount and the currency, saved" "100.0 EUR" 10 money
e2e_screenshot undone

# The timeline's Defaults pane, opened from its tile's menu ("Edit Timeline").
read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
e2e_input 1 xdotool mousemove --window "$window" $((ww - 320 + 174)) 25 click 1
timelines=$(e2e_wait_window '^Timelines$' 5)
e2e_check "the timeline popover opens" test -n "$timelines"
e2e_settle
e2e_click "$timelines" 64 44 3
e2e_wait_for "the tile's menu opens" 5 e2e_popup "$timelines"
e2e_key Down Return
e2e_settle
read -r px py pw ph <<<"$(e2e_geometry "$timelines")"
rate() { e2e_sql "SELECT printf('%.2f', revenuePerHour) || ' ' || currency FROM Timeline WHERE pk = 1"; }
e2e_screenshot timeline-defaults
e2e_input 1 xdotool mousemove $((px + 4 + 270)) $((py + 4 + 138)) click 1 # the currency pop-up
e2e_check "the timeline's currency list opens" test -n "$(e2e_wait_popup "$timelines" 5)"
e2e_type "US Dollar"
e2e_key Return
e2e_wait_equal "the timeline's rate is converted when the rate has come" "104.50 USD" 10 rate
e2e_key ctrl+z
e2e_wait_equal "Ctrl+Z gives back the timeline's rate and currency" "95.00 EUR" 10 rate
e2e_screenshot timeline-switch-undone
# A step up in the rate field goes on from what the field shows.
e2e_input 1 xdotool mousemove $((px + 4 + 120)) $((py + 4 + 138)) click 1 # the rate field
e2e_key Up
e2e_wait_equal "after the undone switch the pane shows 95 euros" "96.00 EUR" 10 rate
e2e_key ctrl+a
e2e_type "120"
e2e_key Return Tab
e2e_wait_equal "a typed rate is stored" "120.00 EUR" 10 rate
e2e_key ctrl+z
e2e_wait_equal "Ctrl+Z gives back the rate before it" "96.00 EUR" 10 rate
e2e_screenshot timeline-rate-undone
e2e_input 1 xdotool mousemove $((px + 4 + 120)) $((py + 4 + 138)) click 1
e2e_key Up
e2e_wait_equal "after the undone rate the pane shows the rate before it" "97.00 EUR" 10 rate
e2e_end
