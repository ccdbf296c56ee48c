#!/usr/bin/env bash
# Sets Orvane up on Debian 12: installs the packages that are missing, builds, and then
#   ./orvane.sh        starts the program (building JapanMap.dat from ETOPO5 first if none is there)
#   ./orvane.sh test   runs every test: the normal build, its Debian packages installed and used as
#                      a new user would, the whole suite again under the address, leak and
#                      undefined-behaviour sanitizers, and a bounded run of each fuzz target
set -euo pipefail
cd "$(dirname "$0")"
mode=${1:-run}
build=build

packages=(
    build-essential cmake ninja-build pkg-config
    zlib1g-dev libpng-dev libdeflate-dev
    qt6-base-dev qt6-translations-l10n fonts-noto-cjk libfontconfig-dev
    libgdal-dev libexpat1-dev ferret-datasets
    libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev help2man
)
test_packages=(
    locales clang clang-format libclang-rt-14-dev python3
    gmt gmt-common gdal-bin python3-gdal poppler-utils proj-bin python3-shapely
    lintian desktop-file-utils appstream xvfb xauth xdotool imagemagick man-db file xdg-user-dirs
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
    local missing=()
    for package in "$@"; do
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

configure() {
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
}

# The whole suite under AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer;
# the soak, the golden maps and the checks against GMT and gdaldem run only in the normal build,
# where their time is short.
sanitized_tests() {
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON -DORVANE_BUILD_BENCH=OFF
    cmake --build build-sanitize
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp":print_suppressions=0 \
        ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)" -LE 'soak|golden|oracle'
}

# Each fuzz target for a bounded time from the generated seeds (longer runs: see tests/fuzz).
fuzz_tests() {
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_FUZZ=ON \
        -DORVANE_BUILD_APP=OFF -DORVANE_BUILD_MAKEDATA=OFF -DORVANE_BUILD_BENCH=OFF
    cmake --build build-fuzz --target fuzz_targets
    python3 tools/make_fuzz_seeds.py build-fuzz/seeds
    ctest --test-dir build-fuzz --output-on-failure -j "$(nproc)" -L fuzz
}

# The Debian packages built, checked, installed and used as a new user would; where this machine
# cannot install packages the script says why and exits 77, shown here as a skip.
install_test() {
    local status=0
    tests/install/install_test.sh "$build" || status=$?
    if [ "$status" -eq 77 ]; then
        echo "install test SKIPPED (the reason is above)"
    elif [ "$status" -ne 0 ]; then
        return "$status"
    fi
}

case "$mode" in
run)
    install_missing "${packages[@]}"
    configure
    cmake --build "$build" --target Orvane orvane-render orvane-makedata
    grid="$build/bin/JapanMap.dat"
    etopo5=/usr/share/ferret-vis/data/etopo5.cdf
    if [ ! -e "$grid" ] && [ -r "$etopo5" ]; then
        echo "Building $grid from ETOPO5 (NOAA, public domain)"
        "$build/bin/orvane-makedata" -o "$grid" "$etopo5"
    fi
    exec "$build/bin/Orvane"
    ;;
test)
    install_missing "${packages[@]}" "${test_packages[@]}"
    ensure_test_locale
    configure
    cmake --build "$build"
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
    install_test
    sanitized_tests
    fuzz_tests
    ;;
*)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac
