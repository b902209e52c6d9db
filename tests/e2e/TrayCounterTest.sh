#!/bin/bash
# The counter in the tray, with "Show the counter time in the status item" on: an XEmbed tray
# gives the item a square, so it shows the image alone, readable, and the time goes to its tool
# tip; nothing is squeezed into the square.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="tray"
e2e_begin
command -v trayer >/dev/null || { e2e_log "skipped: no trayer"; exit 77; }
e2e_write_settings showWelcomeScreen false menuBarDisplayTime true
e2e_start
# The item: the program's small window that the tray embeds.
tray_item() {
    local id
    for id in $(e2e_search --class vorlo); do
        read -r _ _ w h <<<"$(e2e_geometry "$id")"
        [ "${w:-0}" -gt 0 ] && [ "${w:-0}" -le 64 ] && [ "${h:-0}" -gt 8 ] && [ "${h:-0}" -le 64 ] && { echo "$id"; return 0; }
    done
    return 1
}
e2e_wait_for "the tray embeds the item" 10 tray_item
item=$(tray_item)
# Start counting over the bus-free way a user has without the window: the window's search.
dbus-send --session --dest=org.vorlo.Vorlo --type=method_call /org/vorlo/Vorlo org.vorlo.Vorlo.ShowWindow
window=$(e2e_main_window)
e2e_start_from_search "$window" "Tray time"
# The rows of the item that the image reaches: all but a margin when it has the square to
# itself, a third of them when a title beside it is squeezed in too.
ink_rows() {
    read -r ix iy iw ih <<<"$(e2e_geometry "$item")"
    import -window root -crop "${iw}x${ih}+${ix}+${iy}" -depth 8 txt:- 2>/dev/null | awk -F'[(),: ]+' '
        NR == 2 { r0 = $3; g0 = $4; b0 = $5 }
        NR > 1 { d = ($3 - r0) ^ 2 + ($4 - g0) ^ 2 + ($5 - b0) ^ 2; if (d > 150) ink[$2] = 1 }
        END { n = 0; for (y in ink) n++; print n }'
}
e2e_click "$window" 17 11 # the window's close button: the tray is in view again
e2e_wait_for "the main window closes" 5 eval "! e2e_search --onlyvisible --name '^Vorlo\$' | grep -qx $window"
e2e_screenshot tray-counting
rows=$(ink_rows)
e2e_check "the image fills its square while the time counts ($rows rows)" test "${rows:-0}" -ge 14
e2e_end
