#!/usr/bin/env bash
# End to end: the built vmk-atlas on a zip under Xvfb, driven with xdotool
# as a person would: the keypad minus deletes the selected entry, Enter
# closes the count message, Escape quits. Then the archive has one entry
# less and the settings file holds what Quit wrote.
#
# The program runs from a scratch copy of its folder, so the settings file
# it writes beside itself lands there. Exit 77 (skipped) without Xvfb or
# xdotool.
set -euo pipefail
BIN_DIR="$1"
SAMPLE="$2"
source "$(dirname "$0")/../support/e2e_session.sh"

e2e_begin
e2e_copy_program "$BIN_DIR" vmk-atlas libvmk_platform.so VMKZIP.DLL VMKUNZIP.DLL default.ico
cp "$SAMPLE" "$SCRATCH/work.zip"
e2e_start_display

"$PROG/vmk-atlas" "$SCRATCH/work.zip" >"$SCRATCH/app.log" 2>&1 &
APP_PID=$!

entries() { python3 -c 'import sys, zipfile; print(len(zipfile.ZipFile(sys.argv[1]).namelist()))' "$1"; }
BEFORE="$(entries "$SCRATCH/work.zip")"

MAIN="$(e2e_wait_window '^VMK_ATLAS : Zip / Extract')"
xdotool windowfocus --sync "$MAIN"
sleep 0.5
xdotool key KP_Subtract
BOX="$(e2e_wait_window '^VMK_ATLAS$')"
xdotool windowfocus --sync "$BOX"
xdotool key Return
sleep 0.5
xdotool windowfocus --sync "$MAIN"
xdotool key Escape

for _ in $(seq 1 100); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$APP_PID" 2>/dev/null; then echo "the window did not close on Escape"; exit 1; fi
wait "$APP_PID" || { echo "vmk-atlas failed"; cat "$SCRATCH/app.log"; exit 1; }
APP_PID=""

AFTER="$(entries "$SCRATCH/work.zip")"
[ "$AFTER" -eq $((BEFORE - 1)) ] || { echo "expected $((BEFORE - 1)) entries, found $AFTER"; exit 1; }
INI="$PROG/VMK_ATLS.INI"
[ -f "$INI" ] || { echo "no settings file written"; ls -la "$PROG"; exit 1; }
for key in top left width level exploextr msgextr; do
  grep -q "^$key=" "$INI" || { echo "settings file lacks $key"; cat "$INI"; exit 1; }
done
grep -q '^\[HistoryExtrDir\]' "$INI" || { echo "no Extract-to history"; cat "$INI"; exit 1; }
grep -q '^width=567$' "$INI" || { echo "unexpected width"; cat "$INI"; exit 1; }
echo "ok: $BEFORE -> $AFTER entries; settings written"
