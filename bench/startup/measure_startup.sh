#!/usr/bin/env bash
# Orvane's start-up against the smallest Qt Widgets program built the same way: the time from
# exec to the window being mapped, and to its first painted frame (what the user sees), and the
# anonymous memory once it is shown; medians of interleaved runs and their ratios. On a display of
# its own (Xvfb) unless DISPLAY is set.
# Needs libx11-dev and libxdamage-dev at build time (else the two helper programs are not built)
# and xvfb.
#
#   bench/startup/measure_startup.sh [BUILD_DIR] [RUNS]      (default build, 15 runs)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-15}
bin=$build/bin
for program in Orvane startup_hello time_to_window; do
    [ -x "$bin/$program" ] || { echo "build $program first: cmake --build $build" >&2; exit 1; }
done

if [ -z "${DISPLAY:-}" ]; then
    # A display of its own, on a number the server finds free, told once it accepts clients.
    displayfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $xvfb; rm -f "$displayfile"' EXIT
    for ((wait = 0; wait < 100; wait++)); do
        [ -s "$displayfile" ] && break
        sleep 0.1
    done
    [ -s "$displayfile" ] || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$(head -n 1 "$displayfile")"
fi
# Orvane finds no grid here, as on a first start; its settings are the designed ones either way.
export XDG_DATA_HOME=/nonexistent XDG_DATA_DIRS=/nonexistent
settle=300

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

orvane=() hello=()
for ((i = 0; i < runs; i++)); do
    orvane+=("$("$bin/time_to_window" $settle "$bin/Orvane")")
    hello+=("$("$bin/time_to_window" $settle "$bin/startup_hello")")
done
column() { printf '%s\n' "${@:2}" | awk -v c="$1" '{ print $c }' | median; }
ot=$(column 1 "${orvane[@]}") ht=$(column 1 "${hello[@]}")
op=$(column 3 "${orvane[@]}") hp=$(column 3 "${hello[@]}")
om=$(column 2 "${orvane[@]}") hm=$(column 2 "${hello[@]}")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf 'exec to mapped window, median of %d: Orvane %s ms, hello %s ms, ratio %s\n' "$runs" "$ot" "$ht" "$(ratio "$ot" "$ht")"
printf 'exec to first painted frame, median of %d: Orvane %s ms, hello %s ms, ratio %s\n' "$runs" "$op" "$hp" "$(ratio "$op" "$hp")"
printf 'anonymous memory once shown, median: Orvane %s kB, hello %s kB, ratio %s\n' "$om" "$hm" "$(ratio "$om" "$hm")"
