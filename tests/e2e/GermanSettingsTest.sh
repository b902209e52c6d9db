#!/bin/bash
# Settings with decimal numbers survive a start and a quit under a German locale, whose decimal
# comma the C library would otherwise read and write the numbers with: the hourly rate and the
# exchange rate keep their fractions, twice over.
. "$(dirname "$0")/lib.sh"
e2e_begin
locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8' || { e2e_log "skipped: de_DE.UTF-8 is not generated"; exit 77; }
export LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8

mkdir -p "$(dirname "$E2E_SETTINGS")"
cat >"$E2E_SETTINGS" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>showWelcomeScreen</key><false/>
  <key>DefaultCurrency</key><string>EUR</string>
  <key>DefaultRevenuePerHour</key><real>57.6</real>
  <key>Currencies</key><array><dict>
    <key>CurrencyCode1</key><string>USD</string><key>CurrencyCode2</key><string>EUR</string>
    <key>Rate</key><real>0.92</real></dict></array>
</dict></plist>
PLIST

# The values as Python reads the file: the hourly rate, the currency, and each pair with its rate.
money() {
    python3 - "$E2E_SETTINGS" <<'PY'
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    p = plistlib.load(f)
pairs = " ".join("%s>%s:%r" % (c.get("CurrencyCode1"), c.get("CurrencyCode2"), c.get("Rate")) for c in p.get("Currencies", []))
print("%r %s %s" % (p.get("DefaultRevenuePerHour"), p.get("DefaultCurrency"), pairs))
PY
}
expected="57.6 EUR USD>EUR:0.92"
e2e_equal "the settings read as written" "$expected" "$(money)"

for round in first second; do
    e2e_start
    e2e_wait_launched
    e2e_quit
    e2e_equal "the $round German start and quit keep the hourly rate and the exchange rate" "$expected" "$(money)"
done
e2e_check "the quit rewrote the settings" grep -q valideTermination "$E2E_SETTINGS"
e2e_end
