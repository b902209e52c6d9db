#!/bin/bash
# Opening a CSV file in the running program: the open panel chooses the file by its typed path,
# its lines show in a document window, an edit is saved back into the file in the file's own
# encoding and line ends, and a file that is no text is refused with an alert.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor"
e2e_begin

docs="$HOME/Documents"
mkdir -p "$docs"
# Latin 1, lines ended by carriage returns, as the CSV extension writes them.
printf 'Date;Title;Duration\r2026-12-01;Design review;1:30\r2026-12-02;Z\xfcrich visit;0:45' >"$docs/hours.csv"
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR' >"$docs/broken.csv"

open_panel() {
    dbus-send --session --dest=org.vorlo.Vorlo --type=method_call /org/vorlo/Vorlo org.vorlo.Vorlo.ShowOpenPanel
    e2e_wait_window '^Open$' 10
}
# painted <window id>: the window's text area shows on the screen (white where no text is).
painted() {
    local x y w h
    read -r x y w h <<<"$(e2e_geometry "$1")"
    [ "$(e2e_pixel $((x + w / 2)) $((y + h - 40)))" = "255,255,255" ]
}
vorlo_windows() { xdotool search --onlyvisible --name '^Vorlo$' 2>/dev/null | sort; }

e2e_start
e2e_main_window 10 >/dev/null
sleep 0.5

panel=$(open_panel)
e2e_check "the open panel shows" test -n "$panel"
e2e_screenshot open-panel
# Typing a path into the panel's name field and Return opens that file.
e2e_type "$docs/hours.csv"
e2e_key Return
window=$(e2e_wait_window '^hours$' 10)
e2e_check "the file opens in a window named after it" test -n "$window"
e2e_check "the open panel has gone" test -z "$(e2e_window '^Open$')"
e2e_wait_for "the document window is painted" 5 painted "$window"
e2e_screenshot document-opened

# An added line, saved with the keyboard, goes into the file as it was written.
e2e_click "$window" 300 200
e2e_key ctrl+End Return
e2e_type "2026-12-03;Invoice;0:15"
e2e_wait_window '^hours\*$' 5 >/dev/null
e2e_check "the window shows the unsaved edit" test -n "$(e2e_window '^hours\*$')"
e2e_screenshot document-edited
e2e_key ctrl+s
e2e_wait_window '^hours$' 5 >/dev/null
printf 'Date;Title;Duration\r2026-12-01;Design review;1:30\r2026-12-02;Z\xfcrich visit;0:45\r2026-12-03;Invoice;0:15' >"$e2e_scratch/expected.csv"
e2e_check "the saved file holds the new line, in Latin 1 with carriage returns" \
    cmp -s "$docs/hours.csv" "$e2e_scratch/expected.csv"
e2e_check "no copy of the file is left beside it" test "$(ls -A "$docs" | wc -l)" -eq 2

# A file that is no text: an alert names it, and nothing else opens or changes.
before=$(vorlo_windows)
panel=$(open_panel)
e2e_type "$docs/broken.csv"
e2e_key Return
alert=""
for _ in $(seq 50); do
    alert=$(comm -13 <(echo "$before") <(vorlo_windows) | head -n1)
    [ -n "$alert" ] && break
    sleep 0.1
done
e2e_check "an alert tells why the file does not open" test -n "$alert"
sleep 0.3
e2e_screenshot not-text-alert
e2e_key Return
sleep 0.5
e2e_check "the alert has gone" test -z "$(comm -13 <(echo "$before") <(vorlo_windows))"
e2e_equal "only the first document is open" 1 "$(xdotool search --onlyvisible --name '^(hours|broken)' 2>/dev/null | wc -l)"
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR' >"$e2e_scratch/broken.csv"
e2e_check "the refused file is untouched" cmp -s "$e2e_scratch/broken.csv" "$docs/broken.csv"

# Opening the open file again brings its window back instead of a second one.
open_panel >/dev/null
e2e_type "$docs/hours.csv"
e2e_key Return
e2e_wait_window '^hours$' 5 >/dev/null
e2e_equal "one window for the file" 1 "$(xdotool search --onlyvisible --name '^hours' 2>/dev/null | wc -l)"

e2e_end
