#!/usr/bin/env bash
# Makes the browser window's screenshots shown in the README: builds
# browser_shots and runs it on the bundled sample under a fresh Xvfb.
#   docs/screenshots/make.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD="${1:-build/release}"
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" --target browser_shots vmk-atlas >/dev/null
exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ XVFB_PID <&3
read -r DISPLAY_NUMBER <&3
trap 'kill "$XVFB_PID" 2>/dev/null || true' EXIT
DISPLAY=":$DISPLAY_NUMBER" QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
  "$BUILD/bin/browser_shots" samples/sample.zip docs/screenshots
