#!/usr/bin/env bash
# End to end: the built program under Xvfb, started as the file manager's
# "Files To Zip" verb starts it (-# and a folder), a click on Zip with the
# mouse, the report awaited, a click on Quit; then the dated archive on the
# target is tested with unzip and the log file read.
#
#   e2e_backup.sh PROGRAM
#
# The program is copied with the files it reads beside it into a scratch
# folder, so its settings, working folder and log stay there.
set -euo pipefail

program=$1
source "$(dirname "$0")/../support/e2e_session.sh"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

e2e_begin
scratch=$SCRATCH
e2e_copy_program "$(dirname "$program")" "$(basename "$program")" VMKZIP.DLL VMKSFX.BIN ZipRun.gif ZipErr.gif
mkdir -p "$scratch/Projects/sub" "$scratch/target"
printf 'first file\n' > "$scratch/Projects/a.txt"
head -c 20000 /dev/zero | tr '\0' 'b' > "$scratch/Projects/b.txt"
printf 'deeper\n' > "$scratch/Projects/sub/c.txt"
target_win="C:$(echo "$scratch/target" | tr / '\\')\\"
printf '[HistoryShelDir]\r\nn0=%s\r\nlast=%s\r\n[explo]\r\ndate=1\r\nsfx=0\r\n[general]\r\ndm=1\r\n' \
  "$target_win" "$target_win" > "$scratch/prog/VMK_ATLS.INI"

e2e_start_display

"$PROG/$(basename "$program")" "-#$scratch/Projects" &
APP_PID=$!

window=$(e2e_wait_window "Daily Data Saving and compression tool.") ||
  fail "the backup window did not appear"
sleep 0.5
# The Zip button lies at 280,70 and is 90 pixels wide.
xdotool mousemove --window "$window" 325 115 click 1
window=$(e2e_wait_window "Data saving : End.") || fail "no final report"
# "&Quit" among the action labels at the top right.
xdotool mousemove --window "$window" 340 53 click 1
for _ in $(seq 100); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$APP_PID" 2>/dev/null && fail "the program did not end after Quit"
APP_PID=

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
