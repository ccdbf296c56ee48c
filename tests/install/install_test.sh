#!/usr/bin/env bash
# A new user's first run of the Debian packages, end to end: builds them with cpack, checks them
# with lintian, desktop-file-validate and appstreamcli, installs them with apt-get, then as a fresh
# ordinary user on a virtual display starts orvane, makes the map (F5), saves it (Ctrl+S), closes
# the window, and compares the saved picture with what orvane-render writes. It removes the
# packages and the user again, so it can run any number of times.
#
#   tests/install/install_test.sh [BUILD_DIR]     (default build-pkg; configured when new)
#
# Exit status: 0 every check passed, 1 one failed, 77 skipped because this machine cannot install
# packages (neither root nor passwordless sudo, or no apt-get).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-pkg}
test_user=orvane-e2e
# A deadline for the window to appear, save and close, not a measure of speed.
deadline=120
window_shot=$build/install-test-window.png

skip() {
    echo "SKIP: install test: $*"
    exit 77
}

if [ "$(id -u)" -eq 0 ]; then
    as_root() { "$@"; }
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    as_root() { sudo "$@"; }
else
    skip "installing packages and adding a user need root or passwordless sudo"
fi
if ! command -v apt-get >/dev/null || ! command -v dpkg >/dev/null; then
    skip "apt-get and dpkg are missing (not Debian?)"
fi

passed=0
failed=0
check() { # check WHAT COMMAND...: runs COMMAND and counts it
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "ok: $what"
    else
        failed=$((failed + 1))
        echo "FAIL: $what"
    fi
}
die() {
    failed=$((failed + 1))
    echo "FAIL: $*"
    exit 1
}

work=$(mktemp -d)
home=/home/$test_user

remove_user() {
    if id "$test_user" >/dev/null 2>&1; then
        as_root userdel --remove "$test_user" 2>/dev/null || as_root userdel --force --remove "$test_user"
    fi
}
remove_packages() {
    local installed
    installed=$({ dpkg-query -W -f='${db:Status-Status} ${Package}\n' orvane orvane-makedata 2>/dev/null || true; } |
        awk '$1 != "not-installed" { print $2 }')
    if [ -n "$installed" ]; then
        # shellcheck disable=SC2086 # one word per package
        as_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q $installed >/dev/null
    fi
}
finish() {
    local status=$?
    if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
        failed=1
        echo "FAIL: stopped at line $error_line with status $status"
    fi
    remove_user || echo "warning: could not remove the user $test_user"
    remove_packages || echo "warning: could not remove the packages orvane and orvane-makedata"
    rm -rf "$work"
    echo "install test: $passed passed, $failed failed"
    [ "$failed" -eq 0 ] || exit 1
    exit "$status"
}
error_line=0
trap 'error_line=$LINENO' ERR
trap finish EXIT

# ---- tools ----------------------------------------------------------------------------------

tools=(help2man lintian desktop-file-utils appstream xvfb xauth xdotool imagemagick man-db file
       xdg-user-dirs python3)
missing=()
for package in "${tools[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# ---- the packages ---------------------------------------------------------------------------

if [ -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" >/dev/null # again, so that tools just installed are found
else
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build"
rm -f "$build"/orvane_*.deb "$build"/orvane-makedata_*.deb
(cd "$build" && cpack -G DEB) || die "cpack"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
debs=("$build/orvane_${version}_$arch.deb" "$build/orvane-makedata_${version}_$arch.deb")
for deb in "${debs[@]}"; do
    [ -f "$deb" ] || die "cpack made no $deb"
done

# ---- validators: every one clean ------------------------------------------------------------

check "lintian: no errors or warnings" lintian --fail-on error,warning --display-info "${debs[@]}"

contents=$work/contents
dpkg-deb -x "${debs[0]}" "$contents"
desktop_file=$contents/usr/share/applications/org.orvane.Orvane.desktop
validate_desktop() { # hints and warnings count too
    local out status=0
    out=$(desktop-file-validate "$desktop_file" 2>&1) || status=$?
    [ -z "$out" ] || echo "$out"
    [ "$status" -eq 0 ] && [ -z "$out" ]
}
check "desktop-file-validate: clean" validate_desktop
# The tree, not only the file: the metainfo's launchable and the icon must be found too.
check "appstreamcli validate-tree --no-net: clean" appstreamcli validate-tree --no-net "$contents"

# A release bumped in one place only leaves the others behind.
same_release() {
    local changelog metainfo
    changelog=$(zcat "$contents/usr/share/doc/orvane/changelog.gz" | sed -n '1s/^orvane (\([^)]*\)).*/\1/p')
    metainfo=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' \
        "$contents/usr/share/metainfo/org.orvane.Orvane.metainfo.xml" | head -n 1)
    echo "package $version, changelog $changelog, metainfo $metainfo"
    [ "$changelog" = "$version" ] && [ "$metainfo" = "$version" ]
}
check "the changelog and the metainfo name the package's version" same_release

# ---- install, as a user would ---------------------------------------------------------------

remove_packages # what an interrupted run left
# apt-get reads local packages as its own unprivileged user, so they go where it can.
debdir=$work/debs
mkdir -p "$debdir"
cp "${debs[@]}" "$debdir"
chmod 755 "$work" "$debdir"
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$debdir"/*.deb || die "apt-get install"

remove_user
as_root useradd --create-home --shell /bin/bash "$test_user" || die "useradd $test_user"
as_user() {
    as_root runuser -u "$test_user" -- env -i -C "$home" HOME="$home" USER="$test_user" \
        LOGNAME="$test_user" SHELL=/bin/bash PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 "$@"
}

# ---- the window, on a virtual display -------------------------------------------------------

# Asks a window to close, as a window manager's close button does (WM_DELETE_WINDOW); there is no
# window manager on the virtual display.
close_window_py='
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):  # XClientMessageEvent, padded to the size of an XEvent
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

display = x.XOpenDisplay(None)
window = int(sys.argv[1])
event = ClientMessage(type=33, window=window, format=32,  # 33: ClientMessage
                      message_type=x.XInternAtom(display, b"WM_PROTOCOLS", 0))
event.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x.XCloseDisplay(display)  # flushes the event
'

# The pictures in the user's pictures folder: what xdg-user-dir says (the home folder until the
# desktop's first login sets it) or ~/Pictures (Qt's default).
find_pictures() {
    find "$(xdg-user-dir PICTURES)" "$HOME/Pictures" -maxdepth 1 -name '*.png' 2>/dev/null || true
}

# Runs as the new user inside xvfb-run. Prints "version: ...", "saved: PATH" and "closed: STATUS";
# leaves the window's picture in ~/window.png.
session() {
    local deadline=$1 close_window_py=$2 pid wid saved="" waited=0 status
    echo "version: $(timeout "$deadline" orvane --version 2>/dev/null | head -n 1)"
    orvane >"$HOME/orvane.log" 2>&1 &
    pid=$!
    wid=$(timeout "$deadline" xdotool search --sync --onlyvisible --pid "$pid" | head -n 1) || true
    if [ -z "$wid" ]; then
        echo "no window"
        kill "$pid"
        return 1
    fi
    xdotool windowfocus --sync "$wid"
    xdotool key F5
    xdotool key ctrl+s
    while [ -z "$saved" ] && [ "$waited" -lt $((deadline * 2)) ]; do
        saved=$(find_pictures | head -n 1)
        [ -n "$saved" ] || { sleep 0.5; waited=$((waited + 1)); }
    done
    echo "saved: $saved"
    import -window "$wid" "$HOME/window.png" || true
    python3 -c "$close_window_py" "$wid"
    status=0
    timeout "$deadline" tail --pid="$pid" -f /dev/null || kill "$pid"
    wait "$pid" || status=$?
    echo "closed: $status"
}

pictures_before=$(as_user bash -c "$(declare -f find_pictures); find_pictures")
[ -z "$pictures_before" ] || die "a new user already has pictures: $pictures_before"
as_user xvfb-run -a -s "-screen 0 1024x768x24" \
    bash -c "$(declare -f find_pictures session); session \"\$@\"" session "$deadline" "$close_window_py" \
    >"$work/session.txt" 2>&1 || true
cat "$work/session.txt"
as_root cat "$home/orvane.log" 2>/dev/null | sed 's/^/orvane: /' || true
saved=$(sed -n 's/^saved: //p' "$work/session.txt")

check "orvane --version names version $version" grep -q "^version: .*\b${version//./\\.}\b" "$work/session.txt"
check "the window saved the map into the user's pictures folder ($saved)" test -n "$saved"
check "the window closed with status 0" grep -qx "closed: 0" "$work/session.txt"
if as_root test -f "$home/window.png"; then
    as_root cat "$home/window.png" >"$window_shot" && echo "The window: $window_shot"
fi

# ---- the same map from the command line -----------------------------------------------------

same() { [ -s "$1" ] && cmp "$1" "$2"; }
differs() { [ -s "$1" ] && [ -s "$2" ] && ! cmp -s "$1" "$2"; }
as_user orvane-render -o - >"$work/render.png" || echo "orvane-render -o - failed"
if [ -n "$saved" ]; then
    as_root cat "$saved" >"$work/saved.png"
    check "the saved map is byte for byte orvane-render's" same "$work/saved.png" "$work/render.png"
fi
check "orvane-render -o - writes a 480 x 485 PNG" \
    grep -q "PNG image data, 480 x 485" <(file - <"$work/render.png")
as_user orvane-render --grid /usr/share/orvane/JapanMap.dat -o - >"$work/packaged.png" || true
check "orvane-render finds the packaged grid by itself" same "$work/packaged.png" "$work/render.png"
# A grid of zeros draws the flat map a missing grid gives.
as_user sh -c 'head -c 1862400 /dev/zero >flat.dat && orvane-render --grid flat.dat -o -' >"$work/flat.png" || true
check "the map is not the flat one" differs "$work/render.png" "$work/flat.png"
# A page, through the page program the package keeps in its library folder; the credits name the
# packaged grid's source.
check "orvane-render --paper writes an A4 page as PDF, its credits naming ETOPO5" \
    as_user sh -c 'orvane-render -q --paper A4 --dpi 72 --land gradient -o page.pdf &&
                   head -c 5 page.pdf | grep -q "%PDF-"'
if command -v pdftotext >/dev/null; then
    check "the installed page's text names NOAA ETOPO5" \
        grep -q "NOAA ETOPO5" <(as_user sh -c 'pdftotext page.pdf -' 2>/dev/null)
fi
check "the installed orvane-makedata rebuilds the packaged grid from ETOPO5, and its side file" \
    as_user sh -c 'orvane-makedata -o etopo5.dat /usr/share/ferret-vis/data/etopo5.cdf 2>/dev/null &&
                   cmp etopo5.dat /usr/share/orvane/JapanMap.dat &&
                   cmp etopo5.dat.source /usr/share/orvane/JapanMap.dat.source'
check "the packaged grid's side file names ETOPO5" grep -q "^credit: NOAA ETOPO5" /usr/share/orvane/JapanMap.dat.source
check "the print palettes are installed for the window to import" \
    test -f /usr/share/orvane/palettes/OrvaneAtlasLand.cpt -a -f /usr/share/orvane/palettes/OrvaneAtlasSea.cpt

# ---- documents and desktop entry ------------------------------------------------------------

for command in orvane orvane-render orvane-makedata; do
    check "man $command" grep -Eq "^ +$command +- " <(as_user man -P cat "$command" 2>/dev/null)
done
launcher=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' /usr/share/applications/org.orvane.Orvane.desktop)
check "the desktop entry's command ($launcher) is on the user's PATH" as_user sh -c "command -v '$launcher'"
