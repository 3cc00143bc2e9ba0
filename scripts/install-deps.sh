#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with. Idempotent and quiet when
# everything is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config python3 lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev
  libgsf-1-dev
  python3-olefile libemail-outlook-message-perl libemail-address-perl
  fonts-liberation2 iproute2 tzdata locales
  qt6-base-dev libxcb1-dev xvfb xauth dbus-daemon
  libxcb-xtest0-dev  # windowshot's keys, as a keyboard's (the package check opens the about boxes)
  desktop-file-utils  # desktop-file-validate, for the package's menu and login entries (package-check.sh)
  clang libclang-rt-14-dev  # the fuzz targets (tools/fuzz-*.sh): clang with libFuzzer and its sanitizers
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
