#!/bin/bash
# What an install and the Debian package put in place: the program, its desktop entry, icons,
# AppStream data and help book, each valid; the package's dependencies; the installed program
# starts and quits. Usage: InstallTest.sh <build folder> <project version>
set -u
. "$(dirname "$0")/../e2e/lib.sh"
build="$1"
version="$2"
for tool in desktop-file-validate appstreamcli cpack dpkg-deb dpkg-shlibdeps file; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is missing"; exit 77; }
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorlo-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
E2E_LOG="$scratch/vorlo.log"
: >"$E2E_LOG"

# The files of an install under <root><prefix>.
check_tree() {
    local where="$1" prefix="$2"
    local share="$where$prefix/share"
    e2e_check "$prefix/bin/vorlo is a program" test -x "$where$prefix/bin/vorlo"
    e2e_check "the desktop entry is valid" desktop-file-validate "$share/applications/org.vorlo.Vorlo.desktop"
    e2e_check "the desktop entry names the icon" grep -qx 'Icon=org.vorlo.Vorlo' "$share/applications/org.vorlo.Vorlo.desktop"
    e2e_check "the AppStream data is valid" appstreamcli validate --no-net "$share/metainfo/org.vorlo.Vorlo.metainfo.xml"
    e2e_check "the AppStream data gives this release" grep -q "<release version=\"$version\"" \
        "$share/metainfo/org.vorlo.Vorlo.metainfo.xml"
    e2e_check "the scalable icon" test -s "$share/icons/hicolor/scalable/apps/org.vorlo.Vorlo.svg"
    local size
    for size in 16 22 24 32 48 64 128 256 512; do
        e2e_check "the ${size}x${size} icon" \
            sh -c "file '$share/icons/hicolor/${size}x${size}/apps/org.vorlo.Vorlo.png' | grep -q 'PNG image data, $size x $size'"
    done
    e2e_check "the help book" test -s "$share/vorlo/VorloHelp/index.html"
    # The modules the program loads at their first use, from the library folder.
    local module name library
    for name in network:libQt6Network print:libQt6PrintSupport position:libQt6Positioning; do
        library=${name#*:}
        name=${name%%:*}
        module=$(find "$where$prefix" -path "*/vorlo/vorlo-$name.so" -type f | head -n1)
        e2e_check "the $name module" test -n "$module"
        e2e_check "every library the $name module needs is found" \
            sh -c "ldd '$module' | grep -q $library && ! ldd '$module' | grep -q 'not found'"
    done
}

# An install under a prefix of the user's choice.
cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1
e2e_check "cmake --install succeeds" test $? -eq 0
check_tree "" "$scratch/prefix"

# The package, unpacked into a scratch root.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1
status=$?
e2e_check "cpack -G DEB succeeds" test $status -eq 0
[ $status -eq 0 ] || cat "$scratch/cpack.log"
deb=$(ls "$scratch"/package/vorlo_*.deb 2>/dev/null | head -n1)
e2e_check "the package is named vorlo_${version}_<arch>.deb" test -n "$deb"
if [ -n "$deb" ]; then
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    for library in libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 libqt6network6 libqt6svg6 \
        libqt6positioning6 libqt6positioning6-plugins libsqlite3-0 libical3 libplist3 libicu72 libx11-6 libxss1; do
        e2e_check "the package depends on $library" sh -c "echo '$depends' | tr ',' '\n' | grep -qE '^ *$library( |\$)'"
    done
    dpkg -x "$deb" "$scratch/root"
    check_tree "$scratch/root" /usr
    e2e_check "every library the packaged program needs is found" \
        sh -c "! ldd '$scratch/root/usr/bin/vorlo' | grep -q 'not found'"

    # The packaged program starts on its own data and quits on the desktop's signal.
    home="$scratch/home"
    mkdir -p "$home/config" "$home/data" "$home/cache" "$home/runtime"
    chmod 0700 "$home/runtime"
    env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME="$home" \
        XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
        XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen \
        "$scratch/root/usr/bin/vorlo" >"$E2E_LOG" 2>&1 &
    e2e_vorlo_pid=$!
    e2e_wait_for "the packaged program makes its store" 60 test -f "$home/data/Vorlo/Vorlo.storedata"
fi
[ $e2e_failed -eq 0 ] || cat "$scratch/install.log"
e2e_end
