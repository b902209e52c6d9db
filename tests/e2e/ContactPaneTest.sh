#!/bin/bash
# The timeline's Contact pane in the real program: with no clients, its menu's "Open Contacts"
# opens the folder of contact cards the program reads through the desktop's file opener (here a
# stand-in file manager that xdg-open finds as the folders' application), and starts the
# desktop's address-book application instead once one is installed.
. "$(dirname "$0")/lib.sh"
E2E_DESKTOP="compositor"
e2e_begin
command -v xdg-open >/dev/null || { e2e_log "skipped: xdg-open is missing"; exit 77; }
e2e_write_settings showWelcomeScreen false

# Stand-ins that write what they were asked to open, one line per start.
opened="$e2e_scratch/opened"
mkdir -p "$XDG_DATA_HOME/applications" "$e2e_scratch/bin"
for tool in files contacts; do
    printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$tool" "$opened" >"$e2e_scratch/bin/e2e-$tool"
    chmod +x "$e2e_scratch/bin/e2e-$tool"
done
printf '[Desktop Entry]\nType=Application\nName=Files\nExec=%s %%f\nMimeType=inode/directory;\n' \
    "$e2e_scratch/bin/e2e-files" >"$XDG_DATA_HOME/applications/e2e-files.desktop"
printf '[Default Applications]\ninode/directory=e2e-files.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"
# Only these folders hold the applications the desktop offers.
export XDG_DATA_DIRS="$e2e_scratch/system"

e2e_start
window=$(e2e_wait_window '^Vorlo$' 10)
e2e_check "the main window opens" test -n "$window"
e2e_wait_launched
e2e_settle
read -r wx wy ww wh <<<"$(e2e_geometry "$window")"

# open_contacts: the timeline popover, "Edit Timeline", its Contact pane, the pane's menu, then
# "Add Contact" and its only item, "Open Contacts".
round=0
open_contacts() {
    round=$((round + 1))
    e2e_input 1 xdotool mousemove --window "$window" $((ww - 320 + 174)) 25 click 1
    popover=$(e2e_wait_window '^Timelines$' 5)
    e2e_check "the timeline popover opens" test -n "$popover"
    e2e_settle
    e2e_screenshot "popover-$round"
    e2e_click "$popover" 64 44 3
    e2e_wait_for "the tile's menu opens" 5 e2e_popup "$popover"
    e2e_key Down Return
    e2e_settle
    read -r px py pw ph <<<"$(e2e_geometry "$popover")"
    e2e_input 1 xdotool mousemove $((px + 4 + 165)) $((py + 4 + 19)) click 1 # the Contact pane
    e2e_settle
    e2e_screenshot "contact-pane-$round"
    e2e_input 1 xdotool mousemove $((px + 4 + 301)) $((py + 4 + 185)) click 1 # its menu
    e2e_wait_for "the pane's menu opens" 5 e2e_popup "$popover"
    e2e_key Down Right Return
}

open_contacts
folder="$XDG_DATA_HOME/Vorlo/Contacts"
e2e_wait_equal "Open Contacts opens the contact-card folder in the file manager" "files $folder" 10 tail -n1 "$opened"
e2e_check "the folder is there" test -d "$folder"
e2e_key Escape
e2e_wait_gone '^Timelines$' 5

printf '[Desktop Entry]\nType=Application\nName=Contacts\nExec=%s --show %%U\nCategories=Office;ContactManagement;\n' \
    "$e2e_scratch/bin/e2e-contacts" >"$XDG_DATA_HOME/applications/e2e-contacts.desktop"
open_contacts
e2e_wait_equal "with an address-book application installed, Open Contacts starts it" "contacts --show" 10 \
    tail -n1 "$opened"
e2e_end
