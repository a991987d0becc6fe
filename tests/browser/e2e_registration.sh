#!/usr/bin/env bash
# End to end: the built vmk-atlas started without argument under Xvfb, in a
# scratch XDG home with a scratch class registry, registers its verbs and
# shows its About box, which is closed with Enter; then the desktop entries,
# the zip association in mimeapps.list and the registry file are checked.
# A run with "#DEL#!" takes them away again after its "Info" box.
# Exit 77 (skipped) without Xvfb or xdotool.
set -euo pipefail
BIN_DIR="$1"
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

exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ XVFB_PID <&3
read -r DISPLAY_NUMBER <&3
export DISPLAY=":$DISPLAY_NUMBER" QT_QPA_PLATFORM=xcb
export HOME="$SCRATCH/home" XDG_DATA_HOME="$SCRATCH/home/.local/share"
export XDG_CONFIG_HOME="$SCRATCH/home/.config" XDG_RUNTIME_DIR="$SCRATCH/run"
export VMK_CLASS_REGISTRY="$SCRATCH/classes.reg"
export VMK_DESKTOP_OPENER=/bin/true ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# Runs the program, answers its one window with Enter and waits for its end.
run_and_close() {  # window name pattern, program arguments...
  local pattern="$1"
  shift
  "$PROG/vmk-atlas" "$@" >"$SCRATCH/app.log" 2>&1 &
  APP_PID=$!
  local id=""
  for _ in $(seq 1 150); do
    id="$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -1 || true)"
    [ -n "$id" ] && break
    kill -0 "$APP_PID" 2>/dev/null || { cat "$SCRATCH/app.log"; echo "ended before its window"; return 1; }
    sleep 0.2
  done
  [ -n "$id" ] || { echo "no window named $pattern"; return 1; }
  # On a loaded machine the box may take the focus after the first key has
  # gone by: press Enter again until the program has ended.
  for _ in $(seq 1 30); do
    xdotool windowfocus --sync "$id" 2>/dev/null || true
    xdotool key Return 2>/dev/null || true
    for _ in $(seq 1 10); do kill -0 "$APP_PID" 2>/dev/null || break 2; sleep 0.2; done
  done
  wait "$APP_PID" || { cat "$SCRATCH/app.log"; echo "vmk-atlas failed"; return 1; }
  APP_PID=""
}

fail() { echo "$1"; [ -n "${2:-}" ] && cat "$2"; exit 1; }

run_and_close '^About'
APPS="$XDG_DATA_HOME/applications"
ls "$APPS"/vmk-atlas-*.desktop >/dev/null 2>&1 || fail "no verb desktop entries"
grep -l 'NoDisplay=true' "$APPS"/vmk-atlas-*.desktop >/dev/null || fail "verbs shown in menus"
grep -h '^Exec=' "$APPS"/vmk-atlas-*.desktop | grep -q "$PROG/vmk-atlas" || fail "no Exec of the program"
grep -q 'application/zip=vmk-atlas.desktop' "$XDG_CONFIG_HOME/mimeapps.list" ||
  fail "zip not associated" "$XDG_CONFIG_HOME/mimeapps.list"
grep -qi '^\[HKEY_CLASSES_ROOT\\.zip\]' "$VMK_CLASS_REGISTRY" || fail "no .zip key" "$VMK_CLASS_REGISTRY"
grep -q '^@="zip_auto_file"' "$VMK_CLASS_REGISTRY" || fail "no zip ProgID" "$VMK_CLASS_REGISTRY"

run_and_close '^Info' '#DEL#!'
if ls "$APPS"/vmk-atlas-*.desktop >/dev/null 2>&1; then fail "verb entries left behind"; fi
if grep -q 'application/zip=vmk-atlas.desktop' "$XDG_CONFIG_HOME/mimeapps.list" 2>/dev/null; then
  fail "zip still associated" "$XDG_CONFIG_HOME/mimeapps.list"
fi
echo "ok: verbs registered and removed"
