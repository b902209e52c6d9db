#!/bin/bash
# The extension editor in the running program: it opens from the program's own entry point,
# adds a web-service extension, takes a token dragged from the palette, stores the edit on
# Apply, exports the extension as a property list that another program reads, and deletes
# only after the user confirms.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor tray"
e2e_begin
e2e_debug_log extensions.editor

# extensions_summary <python expression over the list "e">: reads the stored "Extensions".
extensions_summary() {
    python3 - "$E2E_SETTINGS" "$1" <<'PY'
import plistlib, sys
with open(sys.argv[1], 'rb') as f:
    e = plistlib.load(f).get('Extensions', [])
print(eval(sys.argv[2]))
PY
}

# red_pixels <x> <y> <width> <height>: how many clearly red pixels the screen has there.
red_pixels() {
    import -window root -crop "${3}x${4}+${1}+${2}" -depth 8 txt:- 2>/dev/null |
        sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
        awk '$1 > 140 && $2 < 70 && $3 < 80 { n++ } END { print n + 0 }'
}

e2e_write_settings showWelcomeScreen false
e2e_start
e2e_wait_launched
# The status item's menu: "Edit Extensions..." is its third item.
icon=$(e2e_wait_tray_icon)
if [ -n "$icon" ]; then
    read -r tx ty tw th <<<"$(e2e_geometry "$icon")"
    xdotool mousemove $((tx + tw / 2)) $((ty + th / 2)) click 3
    menu=$(e2e_wait_popup "$icon")
    e2e_screenshot status-menu
    [ -n "$menu" ] && e2e_key Down Down Down Return
fi
editor=$(e2e_wait_window '^Extensions$' 5)
if [ -z "$editor" ]; then
    # Without a tray host: a second start's bus call reaches the same editor.
    e2e_log "no status item menu here; opening the editor over the bus"
    dbus-send --session --dest=org.vorlo.Vorlo --type=method_call /org/vorlo/Vorlo org.vorlo.Vorlo.OpenExtensionEditor
    editor=$(e2e_wait_window '^Extensions$' 10)
fi
e2e_check "the extension editor opens" test -n "$editor"
read -r ex ey ew eh <<<"$(e2e_geometry "$editor")"
e2e_check "the editor fits the 1280 x 800 screen ($ew x $eh at $ex,$ey)" \
    test "$ex" -ge 0 -a "$ey" -ge 0 -a $((ex + ew)) -le 1280 -a $((ey + eh)) -le 800
e2e_screenshot editor-opened

# A stopped extension shows why and starts again with Apply: cancelling the folder panel of the
# CSV extension is a problem; its row comes half a second later and goes after Apply.
e2e_equal "no problem row at first" 0 "$(red_pixels $((ex + 230)) $((ey + 2)) 540 34)"
e2e_click "$editor" 383 66
panel=$(e2e_wait_window 'Set path|Find Directory|Open' 10)
e2e_focus "$panel"
e2e_key Escape
e2e_wait_gone 'Set path|Find Directory|Open'
problem_shown() { [ "$(red_pixels $((ex + 230)) $((ey + 2)) 540 34)" -gt 20 ]; }
e2e_wait_for "the problem row shows the problem text" 15 problem_shown && e2e_check "the problem row shows the problem text" true
e2e_screenshot csv-problem
e2e_click "$editor" 746 452
e2e_wait_equal "Apply clears the problem and its row" 0 5 red_pixels $((ex + 230)) $((ey + 2)) 540 34
e2e_screenshot csv-applied

# "+" pops the add menu: calendar, CSV, web service, script.
e2e_click "$editor" 21 $((eh - 18))
e2e_check "+ pops the add menu" e2e_wait_popup "$editor"
e2e_key Down Down Down Return
e2e_screenshot web-added

# Drag the palette's work-time "Title" token into the parameter field, after its text. The main
# window may have come up over the palette meanwhile: the editor comes to the front first.
xdotool windowraise "$editor"
e2e_focus "$editor"
e2e_settle
palette_x=$((ew - 250)) ; palette_y=68
# The gesture goes at a hand's pace: the button is let go only once the drag has begun, and what
# follows waits until the drop has ended the drag's own event loop.
test_drag_ended() { [ "$(drag_lines ended)" -gt 0 ]; }
drag_lines() { e2e_since_start "^vorlo.extensions.editor: token drag $1"; }
xdotool mousemove --window "$editor" $((ew - 228)) 69 mousedown 1
step=0
while [ "$(drag_lines started)" -eq 0 ] && [ $step -lt 100 ]; do
    step=$((step + 1))
    xdotool mousemove --window "$editor" $((ew - 228 - (step % 6 + 1) * 20)) $((69 + (step % 6) * 4))
    sleep 0.05
done
e2e_check "the palette's token starts a drag" test "$(drag_lines started)" -gt 0
for step in 1 2 3; do
    xdotool mousemove --window "$editor" $((700 + step * 20)) 110
    sleep 0.05
done
xdotool mousemove --window "$editor" 700 110
xdotool mouseup 1
e2e_wait_for "the token drag ends" 10 test_drag_ended
xdotool mousemove --window "$editor" 500 200
e2e_settle
# Live reporting on; the list shows the editing state until Apply.
e2e_click "$editor" 520 21
e2e_screenshot web-edited
e2e_click "$editor" 745 327
e2e_screenshot web-applied

e2e_wait_equal "Apply stores the new extension" "ExtensionWebservice" 10 \
    extensions_summary "e[-1]['ExtensionClass'] if len(e) == 2 else len(e)"
# Adding stored the extension already: Apply's own store is the one with live reporting on.
e2e_wait_equal "live reporting is stored" "True" 10 extensions_summary "e[-1].get('LifeReporting')"
e2e_equal "the dragged token is stored with its own identity" "True" \
    "$(extensions_summary "any(isinstance(t, dict) and t.get('Placeholder') == 'title' and len(t.get('UID', '')) == 36 and 'ToolTip' not in t for t in e[-1]['Parameter'])")"

# Options menu: Duplicate, Import, Export.
export_path="$HOME/web.vorloext"
e2e_click "$editor" 79 $((eh - 18))
e2e_check "the options menu pops up" e2e_wait_popup "$editor"
e2e_key Down Down Down Return
panel=$(e2e_wait_window 'Export Extension' 10)
e2e_check "the export panel opens" test -n "$panel"
e2e_focus "$panel"
e2e_key ctrl+a
e2e_type "$export_path"
e2e_key Return
e2e_wait_for "the extension file is written" 10 test -f "$export_path"
e2e_equal "the extension file is readable by its owner only" 600 "$(stat -c %a "$export_path")"
e2e_equal "plistlib reads the exported kind" "ExtensionWebservice True" \
    "$(python3 -c "import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); print(d['ExtensionClass'], d['LifeReporting'])" "$export_path")"

# "-" asks first: Escape keeps the extension, Return deletes it.
e2e_click "$editor" 49 $((eh - 18))
question=$(e2e_wait_popup "$editor")
e2e_check "the deletion is asked first" test -n "$question"
e2e_screenshot delete-asked
e2e_focus "${question%% *}"
e2e_key Escape
e2e_equal "cancelling the deletion keeps the list" 2 "$(extensions_summary 'len(e)')"
e2e_click "$editor" 49 $((eh - 18))
question=$(e2e_wait_popup "$editor")
e2e_focus "${question%% *}"
e2e_key Return
e2e_wait_equal "confirming the deletion stores the shorter list" 1 5 extensions_summary 'len(e)'
e2e_screenshot after-delete
e2e_end
