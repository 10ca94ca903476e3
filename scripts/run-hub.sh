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
# VESK_HTTP_PORT and VESK_HTTPS_PORT choose the portal's ports (default 8080,
# 8443), VESK_NODE_PORT the mock cloud node's (default 8765) and
# VESK_TELEGRAM_PORT the Telegram mock's (default a free one).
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

# The data files the programs read (the display font, ...), laid under the
# root by the install rules, as on the board.
install_data_files() {
  cmake --install "$build_dir" --prefix "$root" --component data >/dev/null
}
install_data_files

# The web portal: the fixture portal of the tests and a certificate made
# here, on ports that need no privilege unless the caller chose others, and
# only on loopback (its API is open while the login page is off).
export VESK_HTTP_PORT="${VESK_HTTP_PORT:-8080}"
export VESK_HTTPS_PORT="${VESK_HTTPS_PORT:-8443}"
export VESK_HTTP_ADDRESS="${VESK_HTTP_ADDRESS:-127.0.0.1}"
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

# The Telegram mock stands for the device-to-Telegram service on loopback
# (HTTPS with a CA of its own); veskSocialMedia is pointed at it as an
# already registered hub. Its script file steers its replies.
telegram="$root/telegram"
mkdir -p "$telegram"
rm -f "$telegram/port"
export VESK_TELEGRAM_MOCK_AUTHEN="au-local-hub-0123456789abcdef0123456789abcdef"
[ -s "$telegram/state.json" ] ||
  echo "{\"authen\": \"$VESK_TELEGRAM_MOCK_AUTHEN\"}" >"$telegram/state.json"
/usr/bin/python3 tests/peers/telegrammock.py --port "${VESK_TELEGRAM_PORT:-0}" --port-file "$telegram/port" --certdir "$telegram/certs" \
  --script "$telegram/script.json" --record "$telegram/record.jsonl" --state "$telegram/state.json" \
  </dev/null >"$logs/telegrammock.log" 2>&1 &
telegram_mock=$!
for _ in $(seq 1 100); do
  [ -s "$telegram/port" ] && break
  sleep 0.1
done
if [ -s "$telegram/port" ]; then
  export VESK_TELEGRAM_MOCK_URL="https://127.0.0.1:$(cat "$telegram/port")"
  export VESK_TELEGRAM_MOCK_CA="$telegram/certs/ca.pem"
  echo "run-hub: Telegram mock  $VESK_TELEGRAM_MOCK_URL, replies scripted in $telegram/script.json"
else
  echo "run-hub: the Telegram mock did not start; see $logs/telegrammock.log" >&2
fi
trap 'kill -TERM "$telegram_mock" 2>/dev/null || true' EXIT

echo "run-hub: root folder   $root"
echo "run-hub: logs          $logs"
echo "run-hub: action journal $VESK_DRY_RUN"
echo "run-hub: web portal     http://127.0.0.1:$VESK_HTTP_PORT/ and https://127.0.0.1:$VESK_HTTPS_PORT/"

# A mock cloud node (plain ws on loopback) for veskTransport, with an
# identity of its own; README "Watching a cloud session" connects the hub.
node_dir="$root/cloudnode"
mkdir -p "$node_dir"
[ -s "$node_dir/state.json" ] ||
  echo '{"deviceId": "local-hub", "nodeAccessToken": "local-node-token"}' >"$node_dir/state.json"
/usr/bin/python3 tests/peers/cloudnode.py --plain --port "${VESK_NODE_PORT:-8765}" \
  --port-file "$node_dir/port" --certdir "$node_dir/certs" --script "$node_dir/script.json" \
  --record "$node_dir/record.jsonl" --state "$node_dir/state.json" >"$logs/cloudnode.log" 2>&1 &
node_pid=$!
echo "run-hub: cloud node     ws://127.0.0.1:${VESK_NODE_PORT:-8765}, frames in $node_dir/record.jsonl"

# The bus, the manager and the daemons run in a session of their own, so
# that Ctrl-C reaches only this script, which stops them in order: the
# daemons first, then the manager and the bus. The daemons' messages come
# here on descriptor 3; the manager's go to its log. The manager's journal of
# signals, which only tests read, keeps the last few hundred.
rm -f "$pid_file"
setsid -w bash platform/dbus/with-bus.sh --journal-limit 500 -- \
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
  kill -TERM "$node_pid" 2>/dev/null || true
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
kill -TERM "$node_pid" 2>/dev/null || true
echo "run-hub: the hub ended with status $status; see $logs" >&2
exit "$status"
