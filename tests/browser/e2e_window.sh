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
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "Xvfb or xdotool missing"; exit 77; }

SCRATCH="$(mktemp -d)"
APP_PID=""
XVFB_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$SCRATCH"
}
trap cleanup EXIT

PROG="$SCRATCH/prog"
mkdir -p "$PROG"
for f in vmk-atlas libvmk_platform.so VMKZIP.DLL VMKUNZIP.DLL default.ico; do
  cp "$BIN_DIR/$f" "$PROG/"
done
cp "$SAMPLE" "$SCRATCH/work.zip"

# A display of our own; Xvfb picks a free number and tells it.
exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ XVFB_PID <&3
read -r DISPLAY_NUMBER <&3
export DISPLAY=":$DISPLAY_NUMBER"
export HOME="$SCRATCH/home" XDG_DATA_HOME="$SCRATCH/home/.local/share"
export XDG_CONFIG_HOME="$SCRATCH/home/.config" XDG_RUNTIME_DIR="$SCRATCH/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb VMK_DESKTOP_OPENER=/bin/true
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"

"$PROG/vmk-atlas" "$SCRATCH/work.zip" >"$SCRATCH/app.log" 2>&1 &
APP_PID=$!

wait_window() {  # name pattern -> window id
  for _ in $(seq 1 150); do
    local id
    id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)"
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    kill -0 "$APP_PID" 2>/dev/null || { cat "$SCRATCH/app.log"; return 1; }
    sleep 0.2
  done
  echo "no window named $1" >&2
  return 1
}

entries() { python3 -c 'import sys, zipfile; print(len(zipfile.ZipFile(sys.argv[1]).namelist()))' "$1"; }
BEFORE="$(entries "$SCRATCH/work.zip")"

MAIN="$(wait_window '^VMK_ATLAS : Zip / Extract')"
xdotool windowfocus --sync "$MAIN"
sleep 0.5
xdotool key KP_Subtract
BOX="$(wait_window '^VMK_ATLAS$')"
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
