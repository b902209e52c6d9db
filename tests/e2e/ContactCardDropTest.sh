#!/bin/bash
# Contact cards dragged from a file manager (tests/support/FileDragSource.cpp, moved by xdotool)
# in the real program: a card file dropped on the timeline popover's list makes a timeline for
# the card's person, and one dropped on a timeline's Contact pane makes the person its client.
# A card without a UID names no address-book entry: it is refused on both, with a message that
# says so, and nothing changes.
. "$(dirname "$0")/lib.sh"
# It runs in American English: its checks read the program's English refusal.
e2e_english
E2E_DESKTOP="compositor"
e2e_begin
[ -x "${E2E_DRAG_SOURCE:-}" ] || { e2e_log "E2E_DRAG_SOURCE is not set to the built FileDragSource"; exit 1; }
e2e_write_settings showWelcomeScreen false
e2e_debug_log timelines

cards="$e2e_scratch/cards"
mkdir -p "$cards"
card() { # card <file> <uid or empty> <family;given>
    {
        printf 'BEGIN:VCARD\r\nVERSION:3.0\r\n'
        [ -n "$2" ] && printf 'UID:%s\r\n' "$2"
        printf 'N:%s;;;\r\nFN:x\r\nORG:Acme GmbH\r\nEND:VCARD\r\n' "$3"
    } >"$cards/$1"
}
card anna.vcf E2E-ANNA 'Huber;Anna'
card bert.vcf E2E-BERT 'Brandt;Bert'
card nouid.vcf "" 'Nobody;Nora'

e2e_start
window=$(e2e_wait_window '^Vorlo$' 10)
e2e_check "the main window opens" test -n "$window"
e2e_wait_launched
e2e_settle
read -r wx wy ww wh <<<"$(e2e_geometry "$window")"
timelines() { e2e_sql "SELECT COUNT(*) FROM Timeline WHERE defunct IS NOT 1"; }
e2e_wait_equal "the default timeline is saved" 1 10 timelines

open_popover() {
    e2e_input 1 xdotool mousemove --window "$window" $((ww - 320 + 174)) 25 click 1
    popover=$(e2e_wait_window '^Timelines$' 5)
    e2e_check "the timeline popover opens" test -n "$popover"
    e2e_settle
    read -r px py pw ph <<<"$(e2e_geometry "$popover")"
}

# drag <card file> <x> <y> <where>: a file manager's drag of the card file to that point of the
# screen, let go once the program has seen the drag arrive; sets `ended` to the program's
# answer to the drop (taken or refused).
drags=0
drag() {
    local out="$e2e_scratch/drag-$drags" mark sx sy sw sh source
    drags=$((drags + 1))
    "$E2E_DRAG_SOURCE" "$cards/$1" >"$out" 2>&1 &
    local pid=$!
    e2e_pids="$e2e_pids $pid"
    e2e_wait_for "the drag source shows" 10 grep -q "drag source: shown" "$out"
    source=$(e2e_wait_window '^Drag source$' 5)
    read -r sx sy sw sh <<<"$(e2e_geometry "$source")"
    mark=$(e2e_log_mark)
    xdotool mousemove $((sx + 40)) $((sy + 30)) mousedown 1
    # Past the distance that starts a drag, then over to the target in steps, as a hand moves.
    for step in 1 2 3 4 5 6 7 8; do
        xdotool mousemove $((sx + 40 + ($2 - sx - 40) * step / 8)) $((sy + 30 + ($3 - sy - 30) * step / 8))
    done
    e2e_wait_log "the program sees the card over $4" 10 "$mark" "vorlo.timelines: drag entered the $4"
    xdotool mousemove "$2" $(($3 + 1)) # a move after the arrival, which the drag answers
    xdotool mouseup 1
    e2e_wait_for "the pointer is let go" 10 grep -q "drag source: dropped" "$out"
    e2e_wait_log "the program answers the drop on the $4" 10 "$mark" "vorlo.timelines: drop on the $4: "
    ended=$(tail -n "+$((mark + 1))" "$E2E_LOG" | sed -n "s/^vorlo.timelines: drop on the $4: //p" | head -n1)
    drag_source=$pid
}
# The source serves the dragged data until the drop has been read; it goes once that is seen.
drag_source=""
drag_done() { kill "$drag_source" 2>/dev/null; wait "$drag_source" 2>/dev/null; drag_source=""; }
refusal="The card has no UID, so it names no address-book entry and cannot become a client."

# On the list: a card with a UID makes a timeline for its person, who becomes its client.
open_popover
e2e_screenshot popover
drag anna.vcf $((px + 200)) $((py + 250)) "timeline list"
e2e_equal "the list takes the card" taken "$ended"
drag_done
e2e_wait_equal "the card makes a timeline for its person" 2 10 timelines
e2e_equal "the person is the new timeline's client" "Anna Huber|E2E-ANNA" "$(e2e_sql "
    SELECT t.title, c.addressbookIdentifier FROM Timeline t JOIN Client c ON c.pk = t.client
    WHERE t.defunct IS NOT 1 AND t.title = 'Anna Huber'")"
e2e_screenshot list-card-dropped

# A card without a UID is refused, with the reason.
drag nouid.vcf $((px + 200)) $((py + 250)) "timeline list"
e2e_equal "the list refuses a card without a UID" refused "$ended"
drag_done
e2e_check "the list says why it refused the card" test -n "$(e2e_wait_window "^$refusal\$" 5)"
e2e_screenshot list-card-refused
e2e_equal "no timeline is made" 2 "$(timelines)"
e2e_equal "no client is made" 1 "$(e2e_sql "SELECT COUNT(*) FROM Client")"

# On the Contact pane of the current timeline (Anna Huber's): Bert's card makes him its client.
e2e_click "$popover" 64 44 3
e2e_wait_for "the tile's menu opens" 5 e2e_popup "$popover"
e2e_key Down Return
e2e_settle
e2e_input 1 xdotool mousemove $((px + 4 + 165)) $((py + 4 + 19)) click 1 # the Contact pane
e2e_screenshot contact-pane
client() { e2e_sql "SELECT c.addressbookIdentifier FROM Timeline t JOIN Client c ON c.pk = t.client
    WHERE t.defunct IS NOT 1 AND t.title = 'Anna Huber'"; }
drag bert.vcf $((px + 170)) $((py + 120)) "contact area"
e2e_equal "the contact area takes the card" taken "$ended"
drag_done
e2e_wait_equal "the card's person becomes the timeline's client" E2E-BERT 10 client
e2e_screenshot contact-card-dropped
drag nouid.vcf $((px + 170)) $((py + 120)) "contact area"
e2e_equal "the contact area refuses a card without a UID" refused "$ended"
drag_done
e2e_check "the contact area says why it refused the card" test -n "$(e2e_wait_window "^$refusal\$" 5)"
e2e_screenshot contact-card-refused
e2e_equal "the client stays" E2E-BERT "$(client)"
e2e_end
