#!/usr/bin/env bash
# Sets up, builds and starts the local hub on this machine, under a root
# folder of its own, with system actions journalled instead of carried out:
# a private D-Bus bus with the manager service, and the hub's daemons
# (scripts/hub-daemons.sh lists them). It builds only the programs the hub
# runs, prints one "up" line once every program answers, and writes the bus
# address to <root>/bus-address. Ctrl-C (or SIGTERM) stops everything;
# scripts/hub-status.sh shows each program's health.
#
# VESK_ROOT chooses the root folder (default build/hub), VESK_DRY_RUN the
# journal (default <root>/dry-run.journal), VESK_TIME_SCALE speeds the
# daemons' own pauses and the manager's timers up. VESK_HUB_BUILD names an
# already built tree to run from instead (no setup, no build).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir="$PWD"
build_dir="${VESK_HUB_BUILD:-}"
if [ -z "$build_dir" ]; then
  # The hub's programs and stand-ins, the manager and the technician's tool;
  # the tests are scripts/test.sh's.
  echo "run-hub: building the hub's programs into build/ (not the tests)"
  read -r -a programs <<<"$(bash scripts/hub-daemons.sh --programs | tr '\n' ' ')"
  bash scripts/build.sh platform/manager/vesk-manager "${programs[@]}" cli/veskCli
  build_dir="$source_dir/build"
fi
build_dir="$(cd "$build_dir" && pwd -P)"
export VESK_MANAGER_BIN="${VESK_MANAGER_BIN:-$build_dir/platform/manager/vesk-manager}"

root="${VESK_ROOT:-$source_dir/build/hub}"
mkdir -p "$root"
root="$(cd "$root" && pwd -P)"
if [ "$root" = "/" ]; then
  echo "run-hub: VESK_ROOT must not be /" >&2
  exit 2
fi
export VESK_ROOT="$root"
# This is not the board: reboots, power-offs, cache drops and shell commands
# only go to the journal.
export VESK_DRY_RUN="${VESK_DRY_RUN:-$root/dry-run.journal}"
logs="$root/logs"
pid_file="$root/hub-daemons.pid"
# What hub-daemons.sh leaves for hub-status.sh; nothing of an earlier run.
rm -rf "$root/local-hub" "$root/bus-address"
mkdir -p "$root/local-hub"

# The board's files under the root: a plain file for the hardware watchdog,
# the machine's own memory and CPU temperature figures where they exist.
mkdir -p "$logs" "$root/dev" "$root/proc" "$root/sys/class/thermal/thermal_zone0" \
  "$root/opt/vesk/config" "$root/opt/vesk/log" "$root/var/log/journal"
touch "$root/dev/watchdog" "$VESK_DRY_RUN"
ln -sfn /proc/meminfo "$root/proc/meminfo"
temp="$root/sys/class/thermal/thermal_zone0/temp"
if [ -r /sys/class/thermal/thermal_zone0/temp ]; then
  ln -sfn /sys/class/thermal/thermal_zone0/temp "$temp"
elif [ ! -e "$temp" ] || [ -L "$temp" ]; then
  rm -f "$temp"
  echo 45000 >"$temp" # no sensor here: 45 °C, edit to try the fan and power-off
fi

# The web portal: the fixture portal of the tests and a certificate made
# here, on ports that need no privilege unless the caller chose others.
export VESK_HTTP_PORT="${VESK_HTTP_PORT:-8080}"
export VESK_HTTPS_PORT="${VESK_HTTPS_PORT:-8443}"
if [ ! -d "$root/opt/vesk/www" ]; then
  cp -r tests/httpd/portal "$root/opt/vesk/www"
fi
if [ ! -s "$root/opt/vesk/config/server.pem" ] || [ ! -s "$root/opt/vesk/config/server.key" ]; then
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 365 \
    -subj /CN=localhost -keyout "$root/opt/vesk/config/server.key" \
    -out "$root/opt/vesk/config/server.pem" >/dev/null 2>&1 ||
    echo "run-hub: no certificate made; the portal serves plain HTTP only" >&2
  chmod 600 "$root/opt/vesk/config/server.key" 2>/dev/null || true
fi

echo "run-hub: root folder   $root"
echo "run-hub: logs          $logs"
echo "run-hub: action journal $VESK_DRY_RUN"
echo "run-hub: web portal     http://127.0.0.1:$VESK_HTTP_PORT/ and https://127.0.0.1:$VESK_HTTPS_PORT/"

# The bus, the manager and the daemons run in a session of their own, so
# that Ctrl-C reaches only this script, which stops them in order: the
# daemons first, then the manager and the bus. The daemons' messages come
# here on descriptor 3; the manager's go to its log.
rm -f "$pid_file"
setsid -w bash platform/dbus/with-bus.sh -- \
  bash scripts/hub-daemons.sh "$build_dir" "$logs" "$pid_file" \
  3>&1 </dev/null >"$logs/manager.log" 2>&1 &
hub=$!

stop_hub() {
  trap '' INT TERM
  echo
  echo "run-hub: stopping"
  # The daemons' starter stops them and returns, then with-bus.sh stops the
  # manager and the bus. Before the starter runs, with-bus.sh itself is told.
  local told_starter=0 told_bus=0
  for _ in $(seq 1 600); do
    kill -0 "$hub" 2>/dev/null || break
    if [ "$told_starter" = 0 ] && [ -s "$pid_file" ]; then
      kill -TERM "$(cat "$pid_file")" 2>/dev/null || true
      told_starter=1
    elif [ "$told_starter" = 0 ] && [ "$told_bus" = 0 ]; then
      kill -TERM "$hub" 2>/dev/null || true
      told_bus=1
    fi
    sleep 0.1
  done
  wait "$hub" 2>/dev/null || true
  echo "run-hub: stopped; logs in $logs, action journal $VESK_DRY_RUN"
  exit 0
}
trap stop_hub INT TERM

echo "run-hub: starting the bus and the manager service (log $logs/manager.log); Ctrl-C stops the hub"
status_command="bash scripts/hub-status.sh"
[ "$root" = "$source_dir/build/hub" ] || status_command="VESK_ROOT=$root $status_command"
started=$SECONDS
told=$SECONDS
while kill -0 "$hub" 2>/dev/null; do
  if waiting="$(bash scripts/hub-status.sh --up 2>/dev/null)"; then
    took="$((SECONDS - started)) s"
    [ -n "${VESK_HUB_BUILD:-}" ] || took="$took ($SECONDS s with setup and build)"
    echo "run-hub: up after $took: portal http://127.0.0.1:$VESK_HTTP_PORT/," \
      "bus $(cat "$root/bus-address") (in $root/bus-address);" \
      "'$status_command' shows each program; Ctrl-C or kill -TERM $$ stops the hub"
    break
  fi
  if [ $((SECONDS - told)) -ge 15 ] && [ -n "$waiting" ]; then
    echo "run-hub: waiting for $waiting to answer"
    told=$SECONDS
  fi
  sleep 0.5
done
set +e
wait "$hub"
status=$?
set -e
echo "run-hub: the hub ended with status $status; see $logs" >&2
exit "$status"
