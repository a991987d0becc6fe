#!/usr/bin/env bash
# The browser window's listing of a 100,000-entry archive beside
# `vmkzip list` of the same archive, in one run: the window opened offscreen
# (directory read and first listing), ListZipFiles alone (fill, sort, "Total"
# row, column fitting), the window's peak memory, and vmkzip's median time.
# Targets: the listing under 0.5 s, the window under 150 MB.
#
# Usage: bench/browser_list_bench.sh [BUILD_DIR] [REPEATS]
#   BUILD_DIR  a release build (default: build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build/release}"
REPEATS="${2:-5}"
ENTRIES="${LIST_BENCH_ENTRIES:-100000}"
ARCHIVE="bench/out/list-${ENTRIES}.zip"
[ -x "$BUILD/bin/browser_list_bench" ] && [ -x "$BUILD/bin/vmkzip" ] ||
  { echo "build browser_list_bench and vmkzip in $BUILD first" >&2; exit 2; }
if [ ! -f "$ARCHIVE" ]; then
  mkdir -p bench/out
  python3 bench/make_list_archive.py "$ARCHIVE.tmp" "$ENTRIES"
  mv "$ARCHIVE.tmp" "$ARCHIVE"
fi

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
QT_QPA_PLATFORM=offscreen "$BUILD/bin/browser_list_bench" "$ARCHIVE" "$REPEATS" | tee "$BUILD/browser_list_bench.txt"

times=()
"$BUILD/bin/vmkzip" list "$ARCHIVE" >/dev/null  # warm-up
for _ in $(seq 1 "$REPEATS"); do
  start=$(date +%s.%N)
  "$BUILD/bin/vmkzip" list "$ARCHIVE" >/dev/null
  end=$(date +%s.%N)
  times+=("$(echo "$end - $start" | bc -l)")
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (REPEATS + 1) / 2 ))p")
printf 'vmkzip list        %.3f s (median of %d)\n' "$median" "$REPEATS"

listing=$(awk '/^ListZipFiles/ {print $2}' "$BUILD/browser_list_bench.txt")
memory=$(awk '/^peak memory/ {print $3}' "$BUILD/browser_list_bench.txt")
status=0
awk -v t="$listing" 'BEGIN {exit !(t < 0.5)}' || { echo "listing above 0.5 s"; status=1; }
awk -v m="$memory" 'BEGIN {exit !(m < 150)}' || { echo "window above 150 MB"; status=1; }
exit $status
