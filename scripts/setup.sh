#!/usr/bin/env bash
# Installs every build and test dependency from Debian's packages. Safe to run again.
# python3-markdown turns the manual (docs/) into HTML at build time; poppler-utils (pdftotext,
# pdftoppm) reads the commissioning report in the tests only.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-qpa-plugins
  libgl-dev libxkbcommon-dev
  libpugixml-dev libexpat1-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  clang-format
  xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core
  libx11-dev iproute2 procps python3 valgrind util-linux
  desktop-file-utils appstream dpkg-dev man-db
  libmosquitto-dev libssl-dev mosquitto mosquitto-clients openssl
  python3-markdown
  poppler-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
