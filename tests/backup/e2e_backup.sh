#!/bin/sh
# End to end: the built program under Xvfb, started as the file manager's
# "Files To Zip" verb starts it (-# and a folder), a click on Zip with the
# mouse, the report awaited, a click on Quit; then the dated archive on the
# target is tested with unzip and the log file read.
#
#   e2e_backup.sh PROGRAM
#
# The program is copied with the files it reads beside it into a scratch
# folder, so its settings, working folder and log stay there.
set -eu

program=$1
bindir=$(dirname "$program")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vmk_e2e_backup.XXXXXX")
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

mkdir -p "$scratch/prog" "$scratch/Projects/sub" "$scratch/target"
cp "$program" "$scratch/prog/"
for f in VMKZIP.DLL VMKSFX.BIN ZipRun.gif ZipErr.gif; do
  [ -e "$bindir/$f" ] && cp "$bindir/$f" "$scratch/prog/"
done
printf 'first file\n' > "$scratch/Projects/a.txt"
head -c 20000 /dev/zero | tr '\0' 'b' > "$scratch/Projects/b.txt"
printf 'deeper\n' > "$scratch/Projects/sub/c.txt"
target_win="C:$(echo "$scratch/target" | tr / '\\')\\"
printf '[HistoryShelDir]\r\nn0=%s\r\nlast=%s\r\n[explo]\r\ndate=1\r\nsfx=0\r\n[general]\r\ndm=1\r\n' \
  "$target_win" "$target_win" > "$scratch/prog/VMK_ATLS.INI"

# A display of our own; the first free number from 120 on.
display=120
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
  display=$((display + 1))
done
Xvfb ":$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb
export VMK_DESKTOP_OPENER=/bin/true
unset VMK_DRIVE_MAP || true
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

"$scratch/prog/$(basename "$program")" "-#$scratch/Projects" &
app_pid=$!

wait_window() {
  for _ in $(seq 300); do
    id=$(xdotool search --name "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

window=$(wait_window "Daily Data Saving and compression tool.") ||
  fail "the backup window did not appear"
sleep 0.5
# The Zip button lies at 280,70 and is 90 pixels wide.
xdotool mousemove --window "$window" 325 115 click 1
window=$(wait_window "Data saving : End.") || fail "no final report"
# "&Quit" among the action labels at the top right.
xdotool mousemove --window "$window" 340 53 click 1
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end after Quit"
app_pid=

archive="$scratch/target/$(date +%d%m)Projects.Zip"
[ -f "$archive" ] || fail "no archive $archive: $(ls "$scratch/target")"
unzip -tq "$archive" >/dev/null || fail "unzip -t failed on $archive"
unzip -Z1 "$archive" | grep -q 'sub/c.txt' || fail "sub/c.txt missing in $archive"
log="$scratch/prog/VMKLogrun.txt"
[ -f "$log" ] || fail "no log"
grep -q -- '-DATA saving finished : Ok' "$log" || fail "log without the end of the run"
grep -q 'Close VMK_ATLAS' "$log" || fail "log without its closing banner"
[ "$(grep -c "$(printf '\r')\$" "$log")" -eq "$(wc -l < "$log")" ] || fail "log lines not CR LF"
echo "backup end to end: ok ($archive)"
