#!/usr/bin/env bash
# Lists a 100,000-entry archive with `vmkzip list` and with `unzip -l`, side
# by side, and prints the median wall time of each and their ratio. Exits 1
# when vmkzip is the slower of the two.
#
# Usage: bench/list_bench.sh [VMKZIP] [REPEATS]
#   VMKZIP   the vmkzip to time (default: build/release/bin/vmkzip; time a
#            release build, sanitizers distort the result)
#   REPEATS  runs of each tool, after one warm-up run (default: 9)
# LIST_BENCH_ENTRIES=n lists an archive of n entries instead. Above 65,535
# entries an archive needs Zip64 end records.
set -euo pipefail
cd "$(dirname "$0")/.."

VMKZIP="${1:-build/release/bin/vmkzip}"
REPEATS="${2:-9}"
ENTRIES="${LIST_BENCH_ENTRIES:-100000}"
OUT=bench/out
ARCHIVE="$OUT/list-${ENTRIES}.zip"

[ -x "$VMKZIP" ] || { echo "list_bench: no vmkzip at $VMKZIP" >&2; exit 2; }
command -v unzip >/dev/null || { echo "list_bench: unzip is not installed" >&2; exit 2; }

# The archive is made once and kept (bench/make_list_archive.py).
if [ ! -f "$ARCHIVE" ]; then
  mkdir -p "$OUT"
  /usr/bin/python3 bench/make_list_archive.py "$ARCHIVE.tmp" "$ENTRIES"
  mv "$ARCHIVE.tmp" "$ARCHIVE"
fi

# Both tools must really list every entry, or the timing means nothing.
listed=$("$VMKZIP" list "$ARCHIVE" | grep -c 'entry[0-9]*\.txt$' || true)
[ "$listed" -eq "$ENTRIES" ] || { echo "list_bench: vmkzip listed $listed of $ENTRIES entries" >&2; exit 1; }
listed=$(unzip -l "$ARCHIVE" | grep -c 'entry[0-9]*\.txt$' || true)
[ "$listed" -eq "$ENTRIES" ] || { echo "list_bench: unzip listed $listed of $ENTRIES entries" >&2; exit 1; }

# Wall time of one run in microseconds, output to /dev/null.
time_us() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }

# One warm-up run each puts the archive in the page cache for both; then the
# tools take turns, so that a disturbance on the machine hits both alike.
time_us "$VMKZIP" list "$ARCHIVE" >/dev/null
time_us unzip -l "$ARCHIVE" >/dev/null
ours_runs=()
theirs_runs=()
for _ in $(seq "$REPEATS"); do
  ours_runs+=("$(time_us "$VMKZIP" list "$ARCHIVE")")
  theirs_runs+=("$(time_us unzip -l "$ARCHIVE")")
done
ours=$(median "${ours_runs[@]}")
theirs=$(median "${theirs_runs[@]}")

echo "archive:       $ARCHIVE ($ENTRIES entries, $(stat -c %s "$ARCHIVE") bytes)"
awk -v ours="$ours" -v theirs="$theirs" -v n="$REPEATS" 'BEGIN {
  printf "vmkzip list:   %8.1f ms (median of %d)\n", ours / 1000, n
  printf "unzip -l:      %8.1f ms (median of %d)\n", theirs / 1000, n
  printf "vmkzip/unzip:  %8.2f\n", ours / theirs
}'
if [ "$ours" -gt "$theirs" ]; then
  echo "vmkzip is slower than unzip -l" >&2
  exit 1
fi
