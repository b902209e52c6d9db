#!/bin/bash
# A large CSV file opened as a document: its window comes up at once and fills while the program
# answers (a call on the bus, served by the main thread, comes back quickly throughout); a file
# too large to show is refused with a message that says so; edited and saved, it is written while
# the program answers. Edited, then changed by another
# program, the file's "changed by another program" question is open when a quit signal comes:
# the program quits within 5 s, the other program's file is left as it wrote it, and the edits
# are kept beside it.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor"
e2e_begin
e2e_debug_log extensions.csv.window

docs="$HOME/Documents"
mkdir -p "$docs"
python3 - "$docs/large.csv" "$docs/huge.csv" <<'PY'
import sys
large, huge = sys.argv[1:]
with open(large, "w", newline="") as f:
    f.write("".join(f"2026-12-01;Design review {i};1:30;Acme\r" for i in range(1, 720001)))
with open(huge, "w") as f:
    f.write("Date;Title\n")
    f.truncate(200 * 1024 * 1024)
PY
e2e_log "large.csv: $(stat -c %s "$docs/large.csv") bytes"
cp "$docs/large.csv" "$e2e_scratch/large.csv"

on_bus() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.vorlo.Vorlo 2>/dev/null | grep -q true
}
# open_file <path>: types the path into the open panel and presses Return. The key's release
# reaches no window of vorlo's when the panel closes on its press, so nothing waits for it to be
# handled: the caller waits for what the file's opening does.
open_file() {
    e2e_wait_for "vorlo answers on the bus" 10 on_bus
    dbus-send --session --dest=org.vorlo.Vorlo --type=method_call /org/vorlo/Vorlo org.vorlo.Vorlo.ShowOpenPanel
    e2e_wait_window '^Open$' 10 >/dev/null
    e2e_type "$1"
    xdotool key Return
}
# answer_ms: how long a call that the main thread serves takes to come back.
answer_ms() {
    local started
    started=$(date +%s%N)
    dbus-send --session --print-reply --dest=org.vorlo.Vorlo /org/vorlo/Vorlo org.vorlo.Vorlo.ShowWindow >/dev/null
    echo $((($(date +%s%N) - started) / 1000000))
}
shown() { [ "$(e2e_since_start 'document shown:')" -ge 1 ]; }
vorlo_windows() { e2e_search --onlyvisible --name '^Vorlo$' | sort; }
# new_window <windows before>: a window named "Vorlo" that was not there (an alert).
new_window() { comm -13 <(echo "$1") <(vorlo_windows) | head -n1 | grep .; }

e2e_start
e2e_main_window 10 >/dev/null
e2e_wait_launched
# What the program does once after its launch is not the document's to wait for.
e2e_wait_for "the date lists are made" 30 eval '[ "$(e2e_since_start "^vorlo.app: selector lists made")" -ge 1 ]'

# From the Return that opens it until its text is all there, calls on the bus come back quickly.
open_file "$docs/large.csv"
longest=0
calls=0
window=""
while ! shown && [ $calls -lt 600 ]; do
    took=$(answer_ms)
    [ "$took" -gt "$longest" ] && longest=$took
    calls=$((calls + 1))
    if [ -z "$window" ]; then
        window=$(e2e_window '^large$')
        [ -n "$window" ] && ! shown && e2e_screenshot large-filling
    fi
done
e2e_log "$calls calls while the file was read and shown, the longest $longest ms"
e2e_wait_for "the whole text is shown" 60 shown
window=$(e2e_wait_window '^large$' 10)
e2e_check "the window shows the file" test -n "$window"
e2e_check "calls were served while it was read and shown" test "$calls" -ge 2
e2e_check "no call waited half a second ($longest ms)" test "$longest" -lt 500
e2e_equal "every line is shown" 1 "$(e2e_since_start 'document shown: 720001 lines')"
e2e_screenshot large-shown

# Edited and saved: calls come back quickly while the file is written. They do nothing (the main
# thread answers that there is no such method, and the document window keeps the keyboard), one
# after the other from before the key until the file is saved.
e2e_focus "$window"
e2e_click "$window" 300 200
e2e_key ctrl+End
e2e_type "Saved"
e2e_wait_window '^large\*$' 10 >/dev/null
answers="$e2e_scratch/answers"
: >"$answers"
(
    while :; do
        started=$(date +%s%N)
        dbus-send --session --print-reply --dest=org.vorlo.Vorlo /org/vorlo/Vorlo org.vorlo.Vorlo.Ping >/dev/null 2>&1
        echo $((($(date +%s%N) - started) / 1000000)) >>"$answers"
        sleep 0.02
    done
) &
pinger=$!
e2e_key ctrl+s
e2e_wait_window '^large$' 30 >/dev/null
kill "$pinger" 2>/dev/null
wait "$pinger" 2>/dev/null
longest=$(sort -n "$answers" | tail -n1)
e2e_log "$(wc -l <"$answers") calls while the file was saved, the longest $longest ms"
printf 'Saved' >>"$e2e_scratch/large.csv"
e2e_check "the file holds the edit" cmp -s "$docs/large.csv" "$e2e_scratch/large.csv"
e2e_check "no call waited a quarter of a second while it was saved ($longest ms)" test "$longest" -lt 250

# Files of the shapes the bounds admit that cost most: 16 million one-byte lines, and lines of
# nearly the longest length admitted. Each takes at most about ten times its size, and paging
# through it and across its lines, the window answers at once; closed, it gives its memory back.
python3 - "$docs/tiny-lines.csv" "$docs/long-lines.csv" <<'PY'
import sys
tiny, long_ = sys.argv[1:]
with open(tiny, "w", newline="") as f:
    f.write("a\n" * (16 * 1024 * 1024 - 1))
with open(long_, "w", newline="") as f:
    f.write(("x" * 130000 + "\r\n") * 200)
PY
resident_kb() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$e2e_vorlo_pid/status"; }
for name in tiny-lines long-lines; do
    echo 5 >"/proc/$e2e_vorlo_pid/clear_refs" 2>/dev/null
    before=$(resident_kb VmRSS)
    opened=$(e2e_since_start 'document shown:')
    open_file "$docs/$name.csv"
    e2e_wait_for "$name: the whole text is shown" 60 eval "[ \$(e2e_since_start 'document shown:') -gt $opened ]"
    shape=$(e2e_wait_window "^$name\$" 10)
    e2e_check "$name: the window shows the file" test -n "$shape"
    bytes=$(stat -c %s "$docs/$name.csv")
    grown=$(($(resident_kb VmHWM) - before))
    # The sanitizer build (Debug) counts its shadow and quarantine with the program's memory.
    if [ "${E2E_BUILD_TYPE:-}" != "Debug" ]; then
        e2e_check "$name: it takes at most ten times its size ($grown KB for $((bytes / 1024)) KB)" \
            test "$grown" -lt $((bytes * 10 / 1024))
    fi
    e2e_focus "$shape"
    e2e_click "$shape" 300 200
    longest=0
    for key in Next Next Next ctrl+End End Prior Home ctrl+Home End; do
        xdotool key --window "$shape" "$key"
        took=$(answer_ms)
        [ "$took" -gt "$longest" ] && longest=$took
    done
    e2e_check "$name: paging and crossing lines, no call waited a quarter of a second ($longest ms)" \
        test "$longest" -lt 250
    e2e_screenshot "$name"
    e2e_close_window "$shape"
    e2e_wait_gone "^$name\$" 10
    # Closed, what it took goes back to the system: one large file after another does not grow
    # the program.
    if [ "${E2E_BUILD_TYPE:-}" != "Debug" ]; then
        e2e_wait_for "$name: closed, it keeps less than its size" 10 \
            eval "[ \$(resident_kb VmRSS) -lt $((before + bytes / 1024)) ]"
    fi
done

# Too large to show: told, nothing opens.
windows=$(vorlo_windows)
open_file "$docs/huge.csv"
e2e_wait_for "an alert tells why the file does not open" 10 new_window "$windows"
e2e_check "it says the file is too large to be shown" grep -q "huge.csv.*too large to be shown" "$E2E_LOG"
e2e_screenshot too-large
# Return goes to the window that has the keyboard: on a busy machine the alert can be shown a
# moment before it has it. Once it is answered, no other window of the program is left.
e2e_answer_alert Return
e2e_wait_for "the alert goes" 10 eval '! new_window "$windows"'
e2e_check "no window for the file" test -z "$(e2e_window '^huge')"

# Edited, and changed by another program meanwhile; saving asks, and a quit signal comes while the
# question is open.
e2e_focus "$window"
e2e_click "$window" 300 200
e2e_key ctrl+End
e2e_type "Typed"
e2e_wait_window '^large\*$' 10 >/dev/null
printf 'Theirs\r' >>"$docs/large.csv"
cp "$docs/large.csv" "$e2e_scratch/theirs.csv"
windows=$(vorlo_windows)
e2e_key ctrl+s
e2e_wait_for "the question is asked" 10 new_window "$windows"
e2e_screenshot changed-question
before=$(date +%s%N)
e2e_quit
took=$((($(date +%s%N) - before) / 1000000))
e2e_check "the quit signal ends vorlo within 5 s ($took ms)" test "$took" -le 5000
e2e_check "the other program's file is left as it wrote it" cmp -s "$docs/large.csv" "$e2e_scratch/theirs.csv"
printf 'Typed' >>"$e2e_scratch/large.csv"
e2e_check "the edits are kept beside it" cmp -s "$docs/large (edited).csv" "$e2e_scratch/large.csv"

e2e_end
