#!/usr/bin/env bash
# The region benchmarks, pinned to two cores (taskset -c 0,1):
#   1. orvane-makedata --region 長野県 --cell-size 30 from a zip of GSI DEM10B meshes of 長野県
#      (made by make_gsi_meshes.py from the shared 1' topography), with the topography behind them
#      for the rest of the region: its time and peak memory, the median of MAKEDATA_RUNS runs (3;
#      0 keeps the grid of an earlier run);
#   2. an A4 page of 長野県 from that 30 m region grid against the A4 page of all Japan from the
#      shared 960 x 970 grid, interleaved, RUNS runs each: their medians and ratio.
# Usage: bench/region/region_bench.sh BUILD [RUNS] [WORK]; needs python3-gdal, python3-numpy,
# python3-shapely and the shared data beside the source tree.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?the build folder}" && pwd)
runs=${2:-10}
makedata_runs=${MAKEDATA_RUNS:-3}
work=${3:-${TMPDIR:-/tmp}/orvane-region-bench}
shared=${ORVANE_SHARED_DATA:-$here/../../../shared/data}
topo=$shared/japanmap_src/topo19.1_W130E155S33N45_1min.grd
prefectures=$shared/sources/ne_10m_admin_1_japan_states_jp.json
python=/usr/bin/python3
mkdir -p "$work"
cd "$work"

if [ ! -f nagano_dem10b.zip ]; then
    echo "making the meshes (a few minutes)"
    "$python" "$here/make_gsi_meshes.py" "$topo" nagano_dem10b.zip 137.21 138.83 35.09 37.11 "$prefectures" Nagano
fi

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2) }'; }

# Seconds and peak kB of one pinned run of a command.
measure() {
    /usr/bin/time -f "%e %M" -o time.txt taskset -c 0,1 "$@" > /dev/null 2> run.log || { cat run.log; exit 1; }
    cat time.txt
}

# MAKEDATA_RUNS=0 keeps the grid of an earlier run.
if [ "$makedata_runs" -gt 0 ] || [ ! -f nagano30.grid ]; then
    echo "== orvane-makedata --region 長野県 --cell-size 30 (DEM10B zip, then the 1' topography)"
    : > makedata.txt
    for i in $(seq "$(( makedata_runs > 0 ? makedata_runs : 1 ))"); do
        measure "$build/bin/orvane-makedata" -q --force --region 長野県 --cell-size 30 -o nagano30.grid \
            nagano_dem10b.zip "$topo" >> makedata.txt
    done
    echo "time $(cut -d' ' -f1 makedata.txt | median) s, peak $(cut -d' ' -f2 makedata.txt | median) kB" \
        "(medians of $(wc -l < makedata.txt))"
fi
ls -l nagano30.grid | awk '{ print "grid: " $5 " bytes" }'

echo "== A4 pages: 長野県 from the 30 m grid against all Japan from the shared grid"
: > region.txt
: > whole.txt
for i in $(seq "$runs"); do
    measure "$build/bin/orvane-render" -q --grid nagano30.grid --paper A4 -o region.pdf >> region.txt
    measure "$build/bin/orvane-render" -q --grid "$shared/JapanMap.dat" --paper A4 -o whole.pdf >> whole.txt
done
region=$(cut -d' ' -f1 region.txt | median)
whole=$(cut -d' ' -f1 whole.txt | median)
echo "長野県 $region s (peak $(cut -d' ' -f2 region.txt | median) kB), all Japan $whole s (peak $(cut -d' ' -f2 whole.txt | median) kB)"
awk -v r="$region" -v w="$whole" 'BEGIN { printf "ratio %.2f\n", r / w }'
