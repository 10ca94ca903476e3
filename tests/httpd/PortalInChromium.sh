#!/usr/bin/env bash
# Starts the local hub with scripts/run-hub.sh under a temporary root and
# free ports, opens the portal address it prints in headless Chromium, checks
# that the fixture portal page shows and keeps a screenshot.
#
#   PortalInChromium.sh <source folder> <build folder> <screenshot.png>
#
# Exits 77 (skipped) when Chromium is not installed.
set -euo pipefail
source_dir="$1"
build_dir="$2"
screenshot="$3"

chromium="$(command -v chromium || true)"
if [ -z "$chromium" ]; then
  echo "SKIPPED: Chromium is not installed; bash scripts/setup-chromium.sh installs it"
  exit 77
fi

root="$(mktemp -d /tmp/vesk-portal-XXXXXX)"
hub=""
source "$(dirname "$0")/../support/hub-stop.sh"
cleanup() {
  stop_hub
  rm -rf "$root"
}
trap cleanup EXIT
hub_deadline 270

fail() {
  echo "FAILED: $*"
  echo "--- run-hub.sh said:"
  cat "$root/run-hub.out" 2>/dev/null || true
  echo "--- veskHttpd's log:"
  tail -n 30 "$root/hub/logs/veskHttpd.log" 2>/dev/null || true
  echo "--- Chromium said:"
  grep -v dbus "$root/chromium.log" 2>/dev/null | tail -n 20 || true
  exit 1
}

source "$(dirname "$0")/../support/hub-ports.sh"

# The hub in the background, as the README runs it, on a built tree.
VESK_ROOT="$root/hub" VESK_HUB_BUILD="$build_dir" VESK_HTTP_PORT="$http_port" \
  VESK_HTTPS_PORT="$https_port" VESK_NODE_PORT="$node_port" bash "$source_dir/scripts/run-hub.sh" >"$root/run-hub.out" 2>&1 &
hub=$!
hub_started "$hub" "$root/hub"

address=""
for _ in $(seq 1 600); do
  address="$(sed -n 's|^run-hub: web portal *\(http://[^ ]*\) .*|\1|p' "$root/run-hub.out" 2>/dev/null || true)"
  [ -n "$address" ] && break
  kill -0 "$hub" 2>/dev/null || fail "run-hub.sh ended before printing the portal's address"
  sleep 0.1
done
[ -n "$address" ] || fail "run-hub.sh printed no portal address"
echo "portal address: $address"

# Until the portal answers.
await_portal() {
  for _ in $(seq 1 600); do
    curl -s -o /dev/null "$address" && return 0
    kill -0 "$hub" 2>/dev/null || fail "the hub ended before the portal answered"
    sleep 0.1
  done
  fail "the portal at $address does not answer"
}
await_portal

# Chromium keeps its profile, cache, settings and temporary files under the
# test's root and reaches no D-Bus bus; it runs as root here, which needs
# --no-sandbox.
browser() {
  HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" XDG_CACHE_HOME="$root/home/.cache" \
    TMPDIR="$root/tmp" DBUS_SYSTEM_BUS_ADDRESS=disabled: DBUS_SESSION_BUS_ADDRESS=disabled: \
    timeout 120 "$chromium" --headless --no-sandbox --disable-gpu --disable-dev-shm-usage \
    --no-first-run --no-default-browser-check --disable-breakpad --disable-extensions \
    --disable-background-networking --disable-sync --disable-component-update \
    --user-data-dir="$root/profile" --crash-dumps-dir="$root/crashes" \
    --window-size=800,600 "$@" 2>>"$root/chromium.log"
}
mkdir -p "$root/home" "$root/tmp"

# While the hub starts, its daemons' signals stop and start the web server
# (204/205): a page that came during such a pause is asked for again.
page_shown() {
  for text in "<title>Vesk hub</title>" "Vesk hub portal" "Portal script loaded."; do
    grep -qF "$text" <<<"$dom" || return 1
  done
}
dom=""
for attempt in 1 2 3 4 5; do
  await_portal
  dom="$(browser --dump-dom "$address")" || fail "Chromium could not run"
  page_shown && break
  echo "attempt $attempt: Chromium showed no portal page: $dom"
  sleep 1
done
# The page and its script (served as the compressed twin), run by the browser.
page_shown || fail "the page Chromium shows is not the portal: $dom"

rm -f "$screenshot"
# The same pauses can refuse the screenshot's page load.
for attempt in 1 2 3 4 5; do
  await_portal
  rm -f "$root/portal.png"
  (cd "$root" && browser --screenshot="$root/portal.png" "$address") || fail "Chromium could not run"
  [ -s "$root/portal.png" ] && ! tail -n 1 "$root/chromium.log" | grep -q "Page load failed" && break
  echo "attempt $attempt: Chromium took no screenshot of the portal"
  sleep 1
done
[ -s "$root/portal.png" ] || fail "Chromium took no screenshot"
[ "$(head -c 8 "$root/portal.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] ||
  fail "the screenshot is not a PNG image"
mkdir -p "$(dirname "$screenshot")"
cp "$root/portal.png" "$screenshot"
echo "screenshot: $screenshot"
