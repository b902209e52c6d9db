#!/bin/bash
# The main window carries the icon the icon theme has for the program, at the sizes a window
# manager shows and not at every size the theme installs; without an installed icon it carries
# the built-in one at the same sizes.
. "$(dirname "$0")/lib.sh"
e2e_begin

# A theme of our own that holds the program's icon at every size an install puts in place, in a
# colour the built-in drawing does not have.
theme="$e2e_scratch/share/icons/hicolor"
sizes="16 22 24 32 48 64 128 256 512"
directories=""
for size in $sizes; do
    directories="$directories${directories:+,}${size}x${size}/apps"
done
mkdir -p "$theme"
{
    printf '[Icon Theme]\nName=Hicolor\nDirectories=%s\n' "$directories"
    for size in $sizes; do printf '\n[%sx%s/apps]\nSize=%s\nType=Fixed\n' "$size" "$size" "$size"; done
} >"$theme/index.theme"
for size in $sizes; do
    mkdir -p "$theme/${size}x${size}/apps"
    python3 - "$size" "$theme/${size}x${size}/apps/org.vorlo.Vorlo.png" <<'PY'
import struct, sys, zlib
size, path = int(sys.argv[1]), sys.argv[2]
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
rows = b"".join(b"\0" + b"\xd0\x20\x90\xff" * size for _ in range(size))
with open(path, "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
              + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PY
done

# icon_sizes <window>: the sizes of the window's _NET_WM_ICON images ("16x16 24x24 ..."), then
# the colour of the middle of the first as "r,g,b"; nothing while the window has none.
icon_sizes() {
    python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XInternAtom.restype = ctypes.c_ulong
x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
    ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
display = x.XOpenDisplay(None)
kind, form, count, left, data = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
if x.XGetWindowProperty(display, int(sys.argv[1]), x.XInternAtom(display, b"_NET_WM_ICON", 0), 0, 1 << 24, 0, 0,
                        ctypes.byref(kind), ctypes.byref(form), ctypes.byref(count), ctypes.byref(left),
                        ctypes.byref(data)) != 0 or not data.value or count.value == 0:
    sys.exit(1)
# Format 32 comes as C longs.
values = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))
at, found, middle = 0, [], None
while at + 2 <= count.value:
    w, h = values[at], values[at + 1]
    if middle is None:
        argb = values[at + 2 + (h // 2) * w + w // 2]
        middle = "%d,%d,%d" % ((argb >> 16) & 255, (argb >> 8) & 255, argb & 255)
    found.append("%dx%d" % (w, h))
    at += 2 + w * h
print(" ".join(found))
print(middle)
PY
}
window_sizes="16x16 24x24 32x32 48x48 64x64 128x128"

e2e_write_settings showWelcomeScreen false
export XDG_DATA_DIRS="$e2e_scratch/share"
e2e_start
window=$(e2e_main_window)
e2e_check "the main window opens" test -n "$window"
e2e_wait_for "the main window gets an icon" 10 icon_sizes "$window"
e2e_equal "the window carries the theme's icon at the window sizes only" "$window_sizes
208,32,144" "$(icon_sizes "$window")"
e2e_quit

export XDG_DATA_DIRS="$e2e_scratch/no-icons"
mkdir -p "$XDG_DATA_DIRS"
e2e_start
window=$(e2e_main_window)
e2e_wait_for "without an installed icon the window gets one all the same" 10 icon_sizes "$window"
built_in=$(icon_sizes "$window")
e2e_equal "the built-in icon, at the same sizes" "$window_sizes" "${built_in%%$'\n'*}"
e2e_check "the built-in icon is not the theme's" test "${built_in##*$'\n'}" != "208,32,144"
e2e_end
