#!/usr/bin/env bash
# Installs Debian's Chromium for the portal's headless browser check
# (CTest's httpd_portal_in_chromium, skipped without it). Kept out of
# setup.sh: the browser is some 120 MB to download on every CI machine.
set -euo pipefail
if command -v chromium >/dev/null; then
  exit 0
fi
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends chromium >/dev/null
