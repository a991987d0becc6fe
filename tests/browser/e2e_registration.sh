#!/usr/bin/env bash
# End to end: the built vmk-atlas started without argument under Xvfb, in a
# scratch XDG home with a scratch class registry, registers its verbs and
# shows its About box, which is closed with Enter; then the desktop entries,
# the zip association in mimeapps.list and the registry file are checked.
# A run with "#DEL#!" takes them away again after its "Info" box.
# Exit 77 (skipped) without Xvfb or xdotool.
set -euo pipefail
BIN_DIR="$1"
source "$(dirname "$0")/../support/e2e_session.sh"

e2e_begin
e2e_copy_program "$BIN_DIR" vmk-atlas libvmk_platform.so VMKZIP.DLL VMKUNZIP.DLL default.ico
e2e_start_display
export VMK_CLASS_REGISTRY="$SCRATCH/classes.reg"

# Runs the program, answers its one window with Enter and waits for its end.
run_and_close() {  # window name pattern, program arguments...
  local pattern="$1"
  shift
  "$PROG/vmk-atlas" "$@" >"$SCRATCH/app.log" 2>&1 &
  APP_PID=$!
  local id
  id="$(e2e_wait_window "$pattern")" || return 1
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
