#!/usr/bin/env bash
# Builds the program and opens the bundled sample archive.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD=build/release
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --target vmkzip
ARCHIVE="${1:-samples/sample.zip}"
exec "$BUILD/bin/vmkzip" list "$ARCHIVE"
