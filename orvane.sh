#!/usr/bin/env bash
# Sets Orvane up on Debian 12: installs the packages that are missing, builds, and then
#   ./orvane.sh        starts the program (building JapanMap.dat from ETOPO5 first if none is there)
#   ./orvane.sh test   runs every test
set -euo pipefail
cd "$(dirname "$0")"
mode=${1:-run}
build=build

packages=(
    build-essential cmake ninja-build pkg-config
    zlib1g-dev libpng-dev
    qt6-base-dev qt6-translations-l10n fonts-noto-cjk
    libgdal-dev ferret-datasets
    libgtest-dev libgmock-dev libbenchmark-dev
    locales
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
    local missing=()
    for package in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

# The border list must read the same under a locale whose decimal separator is a comma.
ensure_test_locale() {
    if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
        as_root sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
        as_root locale-gen >/dev/null
    fi
}

build_all() {
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build "$build"
}

case "$mode" in
run)
    install_missing
    build_all
    grid="$build/bin/JapanMap.dat"
    etopo5=/usr/share/ferret-vis/data/etopo5.cdf
    if [ ! -e "$grid" ] && [ -x "$build/bin/orvane-makedata" ] && [ -r "$etopo5" ]; then
        echo "Building $grid from ETOPO5 (NOAA, public domain)"
        "$build/bin/orvane-makedata" -o "$grid" "$etopo5"
    fi
    if [ -x "$build/bin/Orvane" ]; then
        exec "$build/bin/Orvane"
    fi
    echo "The window is not built; rendering UserMap.png with orvane-render instead."
    exec "$build/bin/orvane-render" --grid "$grid" -o UserMap.png
    ;;
test)
    install_missing
    ensure_test_locale
    build_all
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
    ;;
*)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac
