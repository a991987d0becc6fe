#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test, benchmark
# and run. Idempotent: when everything is present it says nothing and asks
# apt for nothing.
set -euo pipefail

PACKAGES=(
  # tool chain
  build-essential cmake ninja-build pkg-config clang libclang-rt-dev
  # libraries
  qt6-base-dev qt6-base-dev-tools libgl-dev zlib1g-dev libdeflate-dev
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  # more compression methods on read, and AES encryption
  libbz2-dev liblzma-dev libzstd-dev libssl-dev
  # the fast streaming inflater for big entries
  libisal-dev
  # windows under test and by eye
  xvfb xauth imagemagick xdotool
  # metric-compatible free fonts for the Arial and MS Sans Serif the windows name
  fonts-liberation
  # the animated pictures, drawn at build time; checking our desktop entries
  python3-pil desktop-file-utils
  # the Debian package and the checks of what it installs
  dpkg-dev lintian appstream
  # other zip tools, used as black-box peers in tests and benchmarks
  zip unzip 7zip libarchive-tools python3
  # the self-extractor stub (a 32-bit Windows program) and its tests under Wine
  gcc-mingw-w64-i686 binutils-mingw-w64-i686 libz-mingw-w64-dev wine wine32:i386
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# wine32 is an i386 package; its architecture must be known before apt looks.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
