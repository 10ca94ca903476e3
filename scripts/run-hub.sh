#!/usr/bin/env bash
# Sets up, builds and starts the local hub on this machine, under a root
# folder of its own, with system actions journalled instead of carried out:
# a private D-Bus bus with the manager service, and the hub's daemons
# (scripts/hub-daemons.sh lists them). It builds only the programs the hub
# runs, prints one "up" line once every program answers, and writes the bus
# address to <root>/bus-address. Ctrl-C, SIGTERM or a hang-up (its terminal
# closed) stops everything; scripts/hub-status.sh shows each program's
# health. It also starts mocks of the hub's peers on loopback (the cloud
# node and the Telegram service): a mock that cannot start, or a web portal
# that cannot listen on its ports, ends the start with its reason, and the
# hub is not up. A start on a root whose last run was killed first stops
# what that run left running.
#
# VESK_ROOT chooses the root folder (default build/hub), VESK_DRY_RUN the
# journal (default <root>/dry-run.journal), VESK_TIME_SCALE speeds the
# daemons' own pauses and the manager's timers up. VESK_HUB_BUILD names an
# already built tree to run from instead (no setup, no build).
# VESK_HTTP_PORT and VESK_HTTPS_PORT choose the portal's ports (default 8080,
# 8443), VESK_NODE_PORT the mock cloud node's (default 8765) and
# VESK_TELEGRAM_PORT the Telegram mock's (default a free one). Ports chosen
# by hand belong below the range this machine hands out to outgoing
# connections (/proc/sys/net/ipv4/ip_local_port_range), where another
# program may hold one at any moment.
#
# Every way it ends (stopped, hung up, a start that fails, a closed output)
# waits until every process it started, and every process those started, has
# ended: it is their "child subreaper" (prctl), so that one whose parent
# ended before it (a mock's openssl, the bus after its --fork) becomes its
# child and is stopped and waited for at its end.
set -euo pipefail
if [ "${VESK_HUB_SUBREAPER:-}" != "$$" ]; then
  # Python makes the call and runs the script again in its own process.
  # It ignores SIGPIPE and SIGXFSZ for itself: the script gets them back.
  exec /usr/bin/python3 -c 'import ctypes, os, signal, sys
PR_SET_CHILD_SUBREAPER = 36
if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
    sys.exit("run-hub: cannot become the subreaper of the hub: " + os.strerror(ctypes.get_errno()))
signal.signal(signal.SIGPIPE, signal.SIG_DFL)
signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
os.environ["VESK_HUB_SUBREAPER"] = str(os.getpid())
os.execv(sys.argv[1], sys.argv[1:])' "$BASH" "$0" "$@"
fi
unset VESK_HUB_SUBREAPER
# A closed output (the reader of a pipe ended) fails a write instead of
# ending the script: a write that fails ends the start, and the stop writes
# what it can and runs to its end.
trap : PIPE
say() {
  echo "$@" 2>/dev/null || true
}

mock_pids=()
hub=""
stopping=0

# Stops the mocks and waits for them.
# shellcheck disable=SC2317 # run by the trap below
stop_mocks() {
  local pid
  for pid in "${mock_pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${mock_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
}

# Stops the bus, the manager and the daemons, once started, and waits for
# them. The daemons' starter stops them and the manager and returns, then
# with-bus.sh stops the bus. Before the starter runs, with-bus.sh itself is
# told.
# shellcheck disable=SC2317 # run by the trap below
end_hub() {
  [ -n "$hub" ] || return 0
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
  hub=""
}

# Stops every process that is still a child of this script, and those that
# become its children as their parents end, until none is left: what the
# stops above leave (a mock's openssl, the bus, a hub-status.sh probe's
# timeout that Ctrl-C cut short).
# shellcheck disable=SC2317 # run by the trap below
end_children() {
  local children
  while :; do
    children=()
    read -r -a children <"/proc/$$/task/$$/children" || true
    [ ${#children[@]} -gt 0 ] || return 0
    kill -TERM "${children[@]}" 2>/dev/null || true
    sleep 0.1
  done
}

# However the script ends: the hub, then the mocks, then whatever is left.
# shellcheck disable=SC2317 # run by the trap below
finish() {
  local status=$?
  set +e
  trap '' INT TERM HUP
  end_hub
  stop_mocks
  end_children
  [ "$stopping" = 0 ] || say "run-hub: stopped; logs in $logs, action journal $VESK_DRY_RUN"
  exit "$status"
}
trap finish EXIT
trap 'exit 143' INT TERM

cd "$(dirname "$0")/.."
source_dir="$PWD"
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

# Sets started to the clock tick after boot at which process $1 started;
# fails when it has ended (a zombie included).
started_at() {
  local stat fields
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  read -r -a fields <<<"${stat##*) }"
  [ "${fields[0]}" != Z ] || return 1
  started="${fields[19]}"
}
started_at $$
own_start="$started"

# True for a process that an earlier run on this root started and that
# still runs: its environment holds this root and it started before this
# script did. A pid that another program (or this run) has taken since is
# not one.
left_running() {
  local environ entry
  [[ "$1" =~ ^[0-9]+$ ]] && started_at "$1" && [ "$started" -lt "$own_start" ] || return 1
  mapfile -d '' environ 2>/dev/null <"/proc/$1/environ" || return 1
  for entry in "${environ[@]}"; do
    [ "$entry" != "VESK_ROOT=$root" ] || return 0
  done
  return 1
}

# Waits up to $1 tenths of a second until none of the other arguments is
# left running; fails if one still is.
await_gone() {
  local tenths="$1" pid round
  shift
  for ((round = 0; round < tenths; round++)); do
    for pid in "$@"; do
      if left_running "$pid"; then
        sleep 0.1
        continue 2
      fi
    done
    return 0
  done
  return 1
}

# A run whose run-hub.sh still runs keeps its root: a second one on the same
# root would take its ports and its files.
if read -r last_pid last_start 2>/dev/null <"$root/local-hub/run-hub" && started_at "$last_pid" &&
  [ "$started" = "$last_start" ]; then
  echo "run-hub: a hub already runs on $root (run-hub.sh, pid $last_pid); stop it first, or give" \
    "this one a root (VESK_ROOT) and ports of its own" >&2
  exit 1
fi

# After the refusal: a refused start does not rebuild the programs a running
# hub runs.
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

# What a run on this root that was killed left running, as its files name it:
# its daemons' starter, which stops the daemons, the manager and the bus in
# order, then whatever of its programs and mocks is still there.
stop_last_run() {
  local named=() left=() pid _name starter=""
  read -r starter 2>/dev/null <"$pid_file" || true
  named+=("$starter")
  while read -r _name pid _; do
    named+=("$pid")
  done < <(cat "$root/local-hub/programs" "$root/local-hub/mocks" 2>/dev/null)
  for pid in "${named[@]}"; do
    left_running "$pid" && left+=("$pid")
  done
  [ ${#left[@]} -gt 0 ] || return 0
  echo "run-hub: the last run on this root did not stop; stopping what it left running" \
    "(pids ${left[*]})"
  if left_running "$starter"; then
    kill -TERM "$starter" 2>/dev/null || true
    await_gone 600 "$starter" || true
  fi
  for pid in "${left[@]}"; do
    ! left_running "$pid" || kill -TERM "$pid" 2>/dev/null || true
  done
  await_gone 300 "${left[@]}" && return 0
  for pid in "${left[@]}"; do
    ! left_running "$pid" || kill -KILL "$pid" 2>/dev/null || true
  done
  await_gone 50 "${left[@]}" || true
}
stop_last_run

# What hub-daemons.sh leaves for hub-status.sh; nothing of an earlier run.
rm -rf "$root/local-hub" "$root/bus-address"
mkdir -p "$root/local-hub"
# This run, for a later one on the same root: its pid and start.
echo "$$ $own_start" >"$root/local-hub/run-hub"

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
# root by the install rules, as on the board. Each folder's install script
# runs on its own (CMAKE_INSTALL_LOCAL_ONLY): unlike `cmake --install`, they
# write no install manifest into the built tree, which may be another
# person's. The top folder's script, which writes one, has no data files.
install_data_files() {
  local script
  while IFS= read -r -d '' script; do
    env -u DESTDIR cmake -DCMAKE_INSTALL_PREFIX="$root" -DCMAKE_INSTALL_COMPONENT=data \
      -DCMAKE_INSTALL_LOCAL_ONLY=1 -P "$script" >/dev/null
  done < <(find "$build_dir" -mindepth 2 -path "$root" -prune -o -name cmake_install.cmake -print0)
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
# The portal's certificate, made again when it lacks an address it is
# reached by here or is about to expire.
bash scripts/hub-certificate.sh "$root/opt/vesk/config" || true

# The mocks of the hub's peers, on loopback. Each writes its port into a
# file once it listens; one that ends before (its port taken, say) ends the
# start with the reason from its log, and so does one that is not listening
# after five minutes. Making a mock's certificates takes a while on a slow
# machine. They are stopped when this script ends.
mock_names=()
mock_whats=()
mock_folders=()
mock_ports=()
mock_settings=()

# start_mock <name> <what it is> <setting that chose the port> <port> <folder> <command...>
start_mock() {
  local name="$1" what="$2" setting="$3" port="$4" folder="$5"
  shift 5
  rm -f "$folder/port"
  "$@" --port "$port" --port-file "$folder/port" </dev/null >"$logs/$name.log" 2>&1 &
  # Named at once, so that a start after this one was killed stops it.
  echo "$name $! $port" >>"$root/local-hub/mocks"
  mock_names+=("$name")
  mock_whats+=("$what")
  mock_folders+=("$folder")
  mock_pids+=("$!")
  mock_ports+=("$port")
  mock_settings+=("$setting")
}

# Which port to choose instead of the one the setting named.
advise_port() {
  local setting="$1" low high
  read -r low high </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || { low=32768 high=60999; }
  echo "run-hub: set $setting to a port that is free, below $low (ports $low-$high are handed" \
    "to outgoing connections: /proc/sys/net/ipv4/ip_local_port_range)" >&2
}

# Ends the start: mock i did not start for the given reason.
mock_failed() {
  local i="$1" why="$2" name="${mock_names[$1]}" port="${mock_ports[$1]}"
  local said
  said="$(grep -av '^[[:space:]]*$' "$logs/$name.log" 2>/dev/null | tail -n 1)" || true
  [ "$port" != 0 ] || port="a free one"
  echo "run-hub: the ${mock_whats[$i]} $why (port $port, log $logs/$name.log)${said:+: $said}" >&2
  [ "${mock_ports[$i]}" = 0 ] || advise_port "${mock_settings[$i]}"
  echo "run-hub: not up; stopping" >&2
  exit 1
}

await_mocks() {
  local started=$SECONDS told=$SECONDS i pending
  while :; do
    pending=()
    for i in "${!mock_names[@]}"; do
      [ -s "${mock_folders[$i]}/port" ] && continue
      kill -0 "${mock_pids[$i]}" 2>/dev/null || mock_failed "$i" "ended before it listened"
      [ $((SECONDS - started)) -lt 300 ] || mock_failed "$i" "is not listening after 300 s"
      pending+=("${mock_whats[$i]}")
    done
    [ ${#pending[@]} -gt 0 ] || return 0
    if [ $((SECONDS - told)) -ge 15 ]; then
      echo "run-hub: waiting for ${pending[*]} to listen (making certificates takes a while)"
      told=$SECONDS
    fi
    sleep 0.1
  done
}

started=$SECONDS
# The cloud node (plain ws) for veskTransport, with an identity of its own;
# README "Watching a cloud session" connects the hub.
node_dir="$root/cloudnode"
mkdir -p "$node_dir"
[ -s "$node_dir/state.json" ] ||
  echo '{"deviceId": "local-hub", "nodeAccessToken": "local-node-token"}' >"$node_dir/state.json"
start_mock cloudnode "cloud node mock" VESK_NODE_PORT "${VESK_NODE_PORT:-8765}" "$node_dir" \
  /usr/bin/python3 tests/peers/cloudnode.py --plain --certdir "$node_dir/certs" --script "$node_dir/script.json" \
  --record "$node_dir/record.jsonl" --state "$node_dir/state.json"

# The Telegram mock stands for the device-to-Telegram service (HTTPS with a
# CA of its own); veskSocialMedia is pointed at it as an already registered
# hub. Its script file steers its replies.
telegram="$root/telegram"
mkdir -p "$telegram"
export VESK_TELEGRAM_MOCK_AUTHEN="au-local-hub-0123456789abcdef0123456789abcdef"
[ -s "$telegram/state.json" ] ||
  echo "{\"authen\": \"$VESK_TELEGRAM_MOCK_AUTHEN\"}" >"$telegram/state.json"
start_mock telegrammock "Telegram mock" VESK_TELEGRAM_PORT "${VESK_TELEGRAM_PORT:-0}" "$telegram" \
  /usr/bin/python3 tests/peers/telegrammock.py --certdir "$telegram/certs" --script "$telegram/script.json" \
  --record "$telegram/record.jsonl" --state "$telegram/state.json"

await_mocks
VESK_TELEGRAM_MOCK_URL="https://127.0.0.1:$(cat "$telegram/port")"
export VESK_TELEGRAM_MOCK_URL
export VESK_TELEGRAM_MOCK_CA="$telegram/certs/ca.pem"
# For hub-status.sh: each mock, its pid and port. Renamed into place, so
# that the list written as the mocks started names them until then.
for i in "${!mock_names[@]}"; do
  echo "${mock_names[$i]} ${mock_pids[$i]} $(cat "${mock_folders[$i]}/port")"
done >"$root/local-hub/mocks.new"
mv -f "$root/local-hub/mocks.new" "$root/local-hub/mocks"

echo "run-hub: root folder   $root"
echo "run-hub: logs          $logs"
echo "run-hub: action journal $VESK_DRY_RUN"
echo "run-hub: web portal     http://127.0.0.1:$VESK_HTTP_PORT/ and https://127.0.0.1:$VESK_HTTPS_PORT/"
echo "run-hub: cloud node     ws://127.0.0.1:$(cat "$node_dir/port"), frames in $node_dir/record.jsonl"
echo "run-hub: Telegram mock  $VESK_TELEGRAM_MOCK_URL, replies scripted in $telegram/script.json"

# The bus, the manager and the daemons run in a session of their own, so
# that Ctrl-C reaches only this script, which stops them in order: the
# daemons first, then the manager, then the bus. The starter keeps the
# manager running as its unit does on a board. The daemons' messages come
# here on descriptor 3; the manager's go to its log.
rm -f "$pid_file"
: >"$logs/manager.log"
setsid -w bash platform/dbus/with-bus.sh --bus-only -- \
  bash scripts/hub-daemons.sh "$build_dir" "$logs" "$pid_file" \
  3>&1 </dev/null >>"$logs/manager.log" 2>&1 &
hub=$!

# Stops the hub (finish does) and ends with the given status: 0 when asked
# to stop.
stop_hub() {
  local status="${1:-0}"
  trap '' INT TERM
  if [ "$status" = 0 ]; then
    say
    say "run-hub: stopping"
  fi
  stopping=1
  exit "$status"
}
trap 'stop_hub 0' INT TERM HUP

# veskHttpd ends at once when it cannot listen on one of its ports (another
# program holds one, say) and fails the same way at every restart: before the
# hub is up that ends the start, with the port and the reason from its log.
portal_failed() {
  local log="$logs/veskHttpd.log" said bind port reason setting=""
  [ -e "$root/local-hub/all-started" ] || return 0
  said="$(grep -a -m 1 '^Error starting server' "$log" 2>/dev/null)" || return 0
  # CivetWeb's line before it: "cannot bind to <address>:<port>[s]: <errno> (<reason>)".
  bind="$(grep -a -m 1 -o 'cannot bind to .*' "$log" || true)"
  if [[ "$bind" =~ ^cannot\ bind\ to\ (.*:)?([0-9]+)s?:\ [0-9]+\ \((.*)\)$ ]]; then
    port="${BASH_REMATCH[2]}"
    reason="${BASH_REMATCH[3]}"
    case "$port" in
      "$VESK_HTTP_PORT") setting=VESK_HTTP_PORT ;;
      "$VESK_HTTPS_PORT") setting=VESK_HTTPS_PORT ;;
    esac
    echo "run-hub: the web portal (veskHttpd) cannot listen on port $port" \
      "(${setting:+$setting, }log $log): $reason" >&2
    [ -z "$setting" ] || advise_port "$setting"
  else
    echo "run-hub: the web portal (veskHttpd) did not start (log $log): $said" >&2
  fi
  echo "run-hub: not up; stopping" >&2
  stop_hub 1
}

echo "run-hub: starting the bus and the manager service (log $logs/manager.log); Ctrl-C stops the hub"
status_command="bash scripts/hub-status.sh"
[ "$root" = "$source_dir/build/hub" ] || status_command="VESK_ROOT=$root $status_command"
told=$SECONDS
while kill -0 "$hub" 2>/dev/null; do
  portal_failed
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
hub=""
echo "run-hub: the hub ended with status $status; see $logs" >&2 2>/dev/null
exit "$status"
