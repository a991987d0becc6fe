#!/usr/bin/env bash
# Builds everything a run of the archive browser needs (the program, the two
# compression libraries, the self-extractor stub and the files read beside
# the program) and opens the window on an archive, by default the bundled
# sample. Without a display the window runs under Xvfb: a screenshot of it
# is saved, its path printed, and the window closed.
#   scripts/run.sh [ARCHIVE]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD=build/release
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --target vmk-atlas
ARCHIVE="$(realpath "${1:-samples/sample.zip}")"
PROGRAM="$BUILD/bin/vmk-atlas"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$PROGRAM" "$ARCHIVE"
fi

# No display: a virtual one, for as long as it takes to look at the window.
exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ XVFB_PID <&3
read -r DISPLAY_NUMBER <&3
APP_PID=""
trap '[ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null; kill "$XVFB_PID" 2>/dev/null || true' EXIT
export DISPLAY=":$DISPLAY_NUMBER" QT_QPA_PLATFORM=xcb
"$PROGRAM" "$ARCHIVE" >"$BUILD/run.log" 2>&1 &
APP_PID=$!
WINDOW=""
for _ in $(seq 1 100); do
  WINDOW="$(xdotool search --onlyvisible --name '^VMK_ATLAS : ' 2>/dev/null | head -1 || true)"
  [ -n "$WINDOW" ] && break
  kill -0 "$APP_PID" 2>/dev/null || break
  sleep 0.2
done
SHOT="$(realpath "$BUILD")/run-screenshot.png"
sleep 1
if [ -n "$WINDOW" ]; then
  import -window "$WINDOW" "$SHOT"
else
  echo "the window did not appear (see $BUILD/run.log); the screen as it was:" >&2
  import -window root "$SHOT"
fi
echo "$SHOT"
