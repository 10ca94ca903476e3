#!/usr/bin/env bash
# Installs every Debian package the hub's build, programs and tests need.
# Idempotent and quiet when everything is already there.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang clang-format
  # libraries the programs link
  libglib2.0-dev libglib2.0-dev-bin libjson-c-dev nlohmann-json3-dev
  libgoogle-glog-dev libssl-dev libcpprest-dev libxerces-c-dev
  libsqlite3-dev libcivetweb-dev civetweb libinih-dev libreadline-dev
  libboost1.74-dev
  libncurses-dev libsystemd-dev uuid-dev libpng-dev
  # runtime: private D-Bus, time zones
  dbus dbus-daemon dbus-bin tzdata
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  python3 python3-pytest python3-dbus python3-gi python3-aiohttp
  python3-websockets iproute2 procps tmux openssl
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
