#!/bin/bash
# A work-time's note longer than its section's 300 points scrolls, and its scroll bar's handle
# stands where the shown lines are: at the bar's end while the note's end shows, at its start
# while the note's start shows.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor"
e2e_begin

e2e_start
e2e_quit
now=$(date +%s)
note=$(python3 -c 'print("\n".join("line %d of the note" % n for n in range(1, 41)))')
sqlite3 "$E2E_STORE" "
    INSERT INTO TimeRecord (pk, buid, cStartDate, cDuration, cState, title, note, timeline)
    VALUES (9001, 'E2E00000-0000-4000-8000-000000000001', $now - 14400, 3600, 1, 'Planning', '$note', 1);
    INSERT OR REPLACE INTO vorlo_primarykeys (tableName, reserved) VALUES ('TimeRecord', 10000);"
e2e_write_settings showWelcomeScreen false

e2e_start
window=$(e2e_wait_window '^Vorlo$' 10)
e2e_check "the main window shows" test -n "$window"
e2e_settle
e2e_open_inspector 200 69
e2e_check "the inspector opens" test -n "$popover"
e2e_screenshot inspector
# The note shows its last lines, where the cursor is; its scroll bar's handle, what stands out
# of the bar's track at the section's right edge, is in the bar's lower half.
handle_position() {
    import -window root -crop "40x300+$((px + 290))+$((py + 116))" -colorspace gray -depth 8 txt:- 2>/dev/null |
        python3 -c '
import re, sys
rows = {}
for line in sys.stdin:
    m = re.match(r"(\d+),(\d+):.*?gray\((\d+)", line)
    if m:
        rows.setdefault(int(m.group(2)), []).append(int(m.group(3)))
lightest = max(max(r) for r in rows.values())
weight = sum(lightest - g for r in rows.values() for g in r)
moment = sum((lightest - g) * y for y, r in rows.items() for g in r)
print("lower" if weight and moment / weight > 150 else "upper")'
}
e2e_equal "the handle stands at the end of the bar with the note's end shown" lower "$(handle_position)"
e2e_input 1 xdotool mousemove $((px + 100)) $((py + 200)) click 1
e2e_key ctrl+Home
e2e_screenshot note-start
e2e_equal "the handle stands at the start of the bar with the note's start shown" upper "$(handle_position)"
e2e_end
