#!/usr/bin/env bash
# The local hub started again on a state database that takes no timer or
# alarm-clock rows (triggers that fail every write to those tables stand in
# for a disk that refuses them): the manager arms the daemons' timers all
# the same and says once that it stores none, so no daemon ends for want of
# a timer and the portal answers all along.
#
#   LocalHubUnstoredTimers.sh <source folder> <build folder>
set -euo pipefail
source_dir="$1"
build_dir="$2"

work="$(mktemp -d /tmp/vesk-localhub-timers-XXXXXX)"
root="$work/hub"
out="$work/run-hub.out"
hub=""
source "$(dirname "$0")/../support/hub-stop.sh"
cleanup() {
  stop_hub
  rm -rf "$work"
}
trap cleanup EXIT
hub_deadline 840

fail() {
  echo "FAILED: $*"
  echo "--- run-hub.sh said:"
  cat "$out" 2>/dev/null || true
  for log in "$root"/logs/manager.log "$root"/logs/veskHttpd.log; do
    echo "--- $(basename "$log"), last lines:"
    tail -n 20 "$log" 2>/dev/null || true
  done
  exit 1
}

source "$(dirname "$0")/../support/hub-ports.sh"
portal="http://127.0.0.1:$http_port"
state="$root/var/lib/vesk-manager"

# Waits for the "up" line of a run of the hub.
await_up() {
  for _ in $(seq 1 1200); do
    grep -q '^run-hub: up after' "$out" && return 0
    kill -0 "$hub" 2>/dev/null || fail "run-hub.sh ended before the hub was up"
    sleep 0.25
  done
  fail "the hub did not come up"
}

# A first run stores what the daemons write at their first start.
VESK_ROOT="$root" VESK_HUB_BUILD="$build_dir" VESK_HTTP_PORT="$http_port" VESK_HTTPS_PORT="$https_port" \
  VESK_NODE_PORT="$node_port" bash "$source_dir/scripts/run-hub.sh" >"$out" 2>&1 &
hub=$!
hub_started "$hub" "$root"
await_up
kill -TERM "$hub"
wait "$hub" || fail "run-hub.sh ended with status $? after SIGTERM"
[ -s "$state/state.db" ] || fail "the first run stored no state"
echo "($SECONDS s) a first run stored the state"

# Every write of a timer or alarm-clock row fails from now on.
/usr/bin/python3 - "$state/state.db" <<'PYTHON' || fail "the triggers were not added"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for table in ("timers", "alarms"):
    for event in ("INSERT", "UPDATE", "DELETE"):
        db.execute("CREATE TRIGGER refuse_%s_%s BEFORE %s ON %s BEGIN SELECT RAISE(FAIL, 'disk I/O error'); END"
                   % (table, event.lower(), event, table))
db.commit()
PYTHON

VESK_ROOT="$root" VESK_HUB_BUILD="$build_dir" VESK_HTTP_PORT="$http_port" VESK_HTTPS_PORT="$https_port" \
  VESK_NODE_PORT="$node_port" bash "$source_dir/scripts/run-hub.sh" >"$out" 2>&1 &
hub=$!
hub_started "$hub" "$root"
await_up
echo "($SECONDS s) the hub is up again on a database that takes no timer rows"

# Half a minute: the portal answers every time it is asked, and no daemon
# ends (a refused timer ended each one at its start, again and again).
export DBUS_SYSTEM_BUS_ADDRESS
DBUS_SYSTEM_BUS_ADDRESS="$(cat "$root/bus-address")"
until_second=$((SECONDS + 30))
asked=0
while [ "$SECONDS" -lt "$until_second" ]; do
  code="$(curl -s -m 20 -o /dev/null -w '%{http_code}' "$portal/api/v1/info/featureSupport")" || true
  [ "$code" = 200 ] || fail "the portal answered \"$code\" after $asked answers"
  asked=$((asked + 1))
  sleep 1
done
ended="$(grep -E '^run-hub: .* (ended with|restarts)' "$out" || true)"
[ -z "$ended" ] || fail "daemons ended: $ended"
refused="$(grep -E 'refused (SetTimeout|SetAlarmClock)' "$root/logs/manager.log" || true)"
[ -z "$refused" ] || fail "timers were refused: $refused"
timers="$(gdbus call --system --dest org.vesk.Manager --object-path /org/vesk/Manager \
  --method org.vesk.ManagerControl.ListTimers)"
[[ "$timers" == *", 3, "* ]] || fail "no repeating timer is armed: $timers"
said="$(grep -c 'timers and alarm clocks are armed but not stored' "$root/logs/manager.log" || true)"
[ "$said" = 1 ] || fail "the manager said $said times that it stores no timer"
echo "($SECONDS s) $asked answers of the portal, no daemon ended, the manager said once that it stores no timer"
