#!/usr/bin/env bash
# Footprint of the local hub, run by hand: starts the hub (scripts/run-hub.sh)
# under a root folder of its own, waits until it is up, starts veskTransport's
# session with the mock cloud node (README "Watching a cloud session"), lets
# it idle, then reports for every program its PSS counted among the hub's own
# processes, threads, open files, CPU and wake-ups over 60 s, and the totals;
# then a soak of API requests with board button presses, and each program's
# memory at the soak's start, half-time and end, its growth over the second
# half, and its threads.
#
#   scripts/bench-footprint.sh [idle seconds] [soak seconds] [requests per second]
#                                                     (default 120, 300, 20)
#
# VESK_HUB_BUILD names the built tree to run (default build/). Run as root:
# the PSS among the hub's processes reads the page frames of each process.
set -euo pipefail
cd "$(dirname "$0")/.."
idle_seconds="${1:-120}"
soak_seconds="${2:-300}"
rate="${3:-20}"
build="$(cd "${VESK_HUB_BUILD:-build}" && pwd -P)"
for program in httpd/veskHttpd platform/manager/vesk-manager platform/hwsim/vesk-hwsim-ctl; do
  [ -x "$build/$program" ] || { echo "bench-footprint: $build/$program is not built" >&2; exit 2; }
done
for tool in curl gdbus; do
  command -v "$tool" >/dev/null || { echo "bench-footprint: $tool is not installed" >&2; exit 2; }
done

work="$(mktemp -d /tmp/vesk-footprint-XXXXXX)"
free_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
export VESK_ROOT="$work/hub" VESK_HTTP_PORT="$(free_port)" VESK_HTTPS_PORT="$(free_port)" VESK_NODE_PORT="$(free_port)"
log="$work/run-hub.log"
VESK_HUB_BUILD="$build" bash scripts/run-hub.sh >"$log" 2>&1 &
hub=$!
stop_hub() {
  kill -TERM "$hub" 2>/dev/null || true
  wait "$hub" 2>/dev/null || true
  echo "bench-footprint: the hub's logs are in $VESK_ROOT/logs"
}
trap stop_hub EXIT

bus_address() {
  if [ -s "$VESK_ROOT/bus-address" ]; then
    cat "$VESK_ROOT/bus-address"
  else
    sed -n 's/^run-hub: bus address *\([^ ]*\).*/\1/p' "$log" | head -n 1
  fi
}

# The hub is up once run-hub.sh says so, or else once the portal answers and
# the manager reads item 0 as ready.
hub_is_up() {
  grep -q '^run-hub: up' "$log" && return 0
  local address
  address="$(bus_address)"
  [ -n "$address" ] || return 1
  curl -s -o /dev/null -m 5 "http://127.0.0.1:$VESK_HTTP_PORT/" || return 1
  DBUS_SYSTEM_BUS_ADDRESS="$address" gdbus call --system --dest org.vesk.Manager \
    --object-path /org/vesk/Manager --method org.vesk.Manager.GetItem 0 2>/dev/null | grep -q DbReady
}

echo "bench-footprint: starting the hub from $build (log $log)"
for _ in $(seq 1 600); do
  hub_is_up && break
  kill -0 "$hub" 2>/dev/null || { cat "$log" >&2; exit 1; }
  sleep 0.5
done
hub_is_up || { echo "bench-footprint: the hub did not come up; see $log" >&2; exit 1; }
# veskTransport in a session, as on a registered board.
mgr() {
  DBUS_SYSTEM_BUS_ADDRESS="$(bus_address)" gdbus call --system --dest org.vesk.Manager \
    --object-path /org/vesk/Manager --method org.vesk.Manager."$@" >/dev/null
}
mgr SetItem 200 node-7 "Node Seven"
mgr SetItem 201 deviceId local-hub
mgr SetItem 203 nodeAccessToken local-node-token
mgr SetItem 300 WsEndpoinUrl "ws://127.0.0.1:$(cat "$VESK_ROOT/cloudnode/port")"
mgr SetSignal 401
for _ in $(seq 1 120); do
  grep -aq "Session Id" "$VESK_ROOT/logs/veskTransport.log" && break
  sleep 0.5
done
if grep -aq "Session Id" "$VESK_ROOT/logs/veskTransport.log"; then
  echo "bench-footprint: veskTransport is in a session with the mock cloud node"
else
  echo "bench-footprint: veskTransport has no session after 60 s; see $VESK_ROOT/logs/veskTransport.log"
fi
echo "bench-footprint: the hub is up; idling $idle_seconds s on a machine with load $(cut -d' ' -f1-3 /proc/loadavg)"
sleep "$idle_seconds"
/usr/bin/python3 scripts/bench-footprint.py idle 60 "$hub" "$(bus_address)"
echo
/usr/bin/python3 scripts/bench-footprint.py soak "$soak_seconds" "$hub" "$(bus_address)" \
  "http://127.0.0.1:$VESK_HTTP_PORT" "$rate" "$build/platform/hwsim/vesk-hwsim-ctl"
echo "bench-footprint: load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
