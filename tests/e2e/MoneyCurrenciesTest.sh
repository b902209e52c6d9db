#!/bin/bash
# Its texts and figures mean German ones (a decimal comma, the euro sign after the amount): it
# pins LANG and LC_ALL to de_DE.UTF-8 itself. Money in the status item and the band is the
# default currency's: a running work-time of 1200 USD an hour counts into euros at the stored
# rate, and a day that holds francs without any rate is marked, its tip naming the pair; the
# journal's rows and header show the same mark.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="tray"
e2e_begin
locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8' || { e2e_log "skipped: de_DE.UTF-8 is not generated"; exit 77; }
command -v trayer >/dev/null || { e2e_log "skipped: no trayer"; exit 77; }
host="${E2E_SNI_HOST:-}"
[ -x "$host" ] || { e2e_log "skipped: E2E_SNI_HOST is not the built panel"; exit 77; }
export LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8

# write_settings [<plist entries>]
write_settings() {
    mkdir -p "$(dirname "$E2E_SETTINGS")"
    cat >"$E2E_SETTINGS" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>showWelcomeScreen</key><false/>
  <key>DefaultCurrency</key><string>EUR</string>
  <key>menuBarDisplayTime</key><true/>
  <key>menuBarDisplayRevenue</key><true/>
  <key>counterShowRevenue</key><true/>
  <key>counterDisplayMode</key><integer>6</integer>
  <key>counterDisplayTimeRange</key><integer>1</integer>
  <key>Currencies</key><array><dict>
    <key>CurrencyCode1</key><string>USD</string><key>CurrencyCode2</key><string>EUR</string>
    <key>Rate</key><real>0.92</real></dict></array>
  ${1:-}
</dict></plist>
PLIST
}
write_settings
e2e_start
e2e_wait_launched
e2e_quit
today=$(date +%Y-%m-%d)
# Every timeline bills 1200 USD an hour; besides them, one in francs with two seconds of work
# today at a fixed 5 CHF.
e2e_sql_write "UPDATE Timeline SET currency = 'USD', revenuePerHour = 1200, displayPosition = 0;
    INSERT INTO Timeline (pk, buid, title, currency, revenuePerHour, displayPosition) VALUES (900001, 'E2E-CHF', 'Zürich AG', 'CHF', 60, 1000);
    INSERT INTO TimeRecord (pk, buid, defunct, cStartDate, cDuration, cState, title, revenueBase, revenueFixed, currency, timeline, mainAdditionType)
    VALUES (90001, 'e2e-chf', 0, $(date -d "$today 00:00" +%s), 2, 1, 'Francs', 5, 1, 'CHF', 900001, 0);
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', 100000);"
# New work-times go to a dollar timeline.
dollars=$(e2e_sql "SELECT buid FROM Timeline WHERE pk != 900001 ORDER BY pk LIMIT 1")
write_settings "<key>DefaultTimeline</key><string>$dollars</string>"

host_log="$e2e_out/panel.log"
"$host" watch >>"$host_log" 2>&1 &
e2e_pids="$e2e_pids $!"
e2e_wait_for "the panel plays the watcher" 10 grep -q '^watching' "$host_log"
e2e_start
e2e_wait_launched
e2e_wait_for "the item registers with the panel" 20 grep -q '^registered ' "$host_log"
"$host" click "Show Vorlo" >/dev/null
window=$(e2e_main_window)
e2e_check "the main window opens" test -n "$window"
e2e_start_from_search "$window" "Dollars"

# The label "<seconds>s <amount> € ⚠": the day's seconds and money; the francs count as they
# are (5), the running dollars at 0.92 as of the label's own second.
label_counts() { [[ $("$host" label) =~ ^([0-9]+)s\ ([0-9]+),([0-9]{2}).€\ ⚠$ ]]; }
e2e_wait_for "the status item counts seconds and euros with the mark" 15 label_counts
e2e_wait_for "a few seconds have counted" 15 eval '[[ $("$host" label) =~ ^([6-9]|[1-5][0-9])s ]]'
label=$("$host" label)
e2e_log "status item: $label; running: $(e2e_sql "SELECT currency, revenueBase FROM TimeRecord WHERE title = 'Dollars'")"
[[ $label =~ ^([0-9]+)s\ ([0-9]+),([0-9]{2}) ]]
seconds=${BASH_REMATCH[1]}
cents=$((10#${BASH_REMATCH[2]} * 100 + 10#${BASH_REMATCH[3]}))
expected=$(((500 * 3600 + (seconds - 2) * 120000 * 92 / 100 + 1800) / 3600))
e2e_check "the running dollars count in euros at 0.92 ($label, $expected cents expected)" \
    test $((cents - expected)) -ge -1 -a $((cents - expected)) -le 1
tooltip=$("$host" tooltip)
e2e_check "the tip names the pair without a rate ($tooltip)" eval '[[ $tooltip == *"CHF to EUR"* ]]'
e2e_screenshot band

e2e_click "$window" 82 33 # the journal
e2e_settle
e2e_screenshot journal
e2e_end
