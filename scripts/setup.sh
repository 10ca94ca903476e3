#!/usr/bin/env bash
# Installs the Debian packages the project needs. Idempotent and quiet when
# everything is already there.
#
#   setup.sh              everything: the programs' build, the local hub and
#                         the tests (scripts/build.sh, run-hub.sh, test.sh)
#   setup.sh --programs   only what building and running the programs needs
#                         (a board: no test tools)
set -euo pipefail

PROGRAMS=(
  # toolchain
  build-essential cmake ninja-build pkg-config
  # libraries the programs link
  libglib2.0-dev libglib2.0-dev-bin libjson-c-dev nlohmann-json3-dev
  libgoogle-glog-dev libssl-dev libcpprest-dev libxerces-c-dev
  libsqlite3-dev libcivetweb-dev civetweb libinih-dev libreadline-dev
  libboost1.74-dev
  libncurses-dev libsystemd-dev uuid-dev libpng-dev
  # runtime: D-Bus, time zones, the portal's certificate
  dbus dbus-daemon dbus-bin tzdata openssl
)
TESTS=(
  # format check, sanitizer and fuzz builds
  clang clang-format
  # tests, benchmarks and the local hub
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  python3 python3-pytest python3-dbus python3-gi python3-aiohttp
  python3-websockets iproute2 procps tmux locales
)

case "${1:-}" in
  "") PACKAGES=("${PROGRAMS[@]}" "${TESTS[@]}") ;;
  --programs) PACKAGES=("${PROGRAMS[@]}") ;;
  *)
    echo "usage: setup.sh [--programs]" >&2
    exit 2
    ;;
esac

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
