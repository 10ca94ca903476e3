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
# hub is not up. A start on a root whose run command still runs is refused
# before it changes anything; a start on a root whose last run was killed
# first stops what that run started and left running, and nothing else.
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
# Every program the run starts (the mocks, the bus's starter, the daemons'
# starter and what that starts) names itself in <root>/local-hub/started,
# with its start and boot, before it runs, and runs only while the process
# that started it does: a run killed at any moment leaves nothing that the
# next start does not find there.
#
# Every way it ends (stopped, hung up, its terminal gone, a start that
# fails, a closed output) waits until no process named there runs any more,
# and until every process it started, and every process those started, has
# ended: it is their "child subreaper" (prctl), so that one whose parent
# ended before it (a mock's openssl, the bus after its --fork) becomes its
# child and is stopped and waited for at its end. Once the hub starts, a
# stop signal only asks for the stop, which runs once and ignores further
# signals; it ends within about two minutes whatever is left: what does not
# end within its time after SIGTERM is named and killed.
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
hub_identity=""
files_ours=0 # 1 once the files under local-hub are this run's
stopping=0

# Stops the mocks and waits up to 15 s for them; end_children kills what is
# left.
# shellcheck disable=SC2317 # run by the trap below
stop_mocks() {
  local i deadline=$((SECONDS + 15))
  for i in "${!mock_pids[@]}"; do
    # shellcheck disable=SC2086 # the identity's two words
    ! is_running "${mock_pids[$i]}" ${mock_identities[$i]} || kill -TERM "${mock_pids[$i]}" 2>/dev/null || true
  done
  for i in "${!mock_pids[@]}"; do
    # shellcheck disable=SC2086
    while is_running "${mock_pids[$i]}" ${mock_identities[$i]} && [ "$SECONDS" -lt "$deadline" ]; do
      sleep 0.1
    done
  done
}

# Sets hub_running to "<name> <pid> <start> <boot>" of each process of the
# hub that this run started and that still runs, as the run's files name
# them: the daemons' starter, then the bus's starter, the bus and each
# program the starter started (not the mocks).
# shellcheck disable=SC2317 # run by the trap below
read_hub_running() {
  local name pid start boot others=()
  local -A seen=()
  hub_running=()
  while read -r name pid start boot _; do
    case "$name" in cloudnode | telegrammock) continue ;; esac
    [ -z "${seen[$pid $start $boot]:-}" ] && is_running "$pid" "$start" "$boot" || continue
    seen["$pid $start $boot"]=1
    # The starter first, as the stop's messages name it.
    if [ "$name" = hub-daemons.sh ]; then
      hub_running+=("$name $pid $start $boot")
    else
      others+=("$name $pid $start $boot")
    fi
  done < <(
    cat "$state/started" "$state/programs" 2>/dev/null
    # The bus's starter also before it has named itself there.
    [ -z "$hub" ] || echo "with-bus.sh $hub $hub_identity"
  )
  hub_running+=("${others[@]}")
}

# Stops the bus, the manager and the daemons, once started, and waits up to
# 60 s until none of them runs, by the run's files, saying every 10 s what
# it waits for; what is left then is stopped and killed below. The daemons'
# starter stops them and the manager (each within its own 15 s) and
# returns, then with-bus.sh stops the bus. Before the starter runs,
# with-bus.sh itself is told; the starter, when it comes, too. The wait
# does not hang on any one process: it ends once no process the files name
# runs, whichever way each ended.
# shellcheck disable=SC2317 # run by the trap below
end_hub() {
  [ "$files_ours" = 1 ] || return 0
  local told_starter=0 told_bus=0 entry name pid start boot begun=$SECONDS said=$SECONDS names
  while :; do
    read_hub_running
    [ ${#hub_running[@]} -gt 0 ] || break
    for entry in "${hub_running[@]}"; do
      read -r name pid start boot <<<"$entry"
      if [ "$name" = hub-daemons.sh ] && [ "$told_starter" = 0 ]; then
        kill -TERM "$pid" 2>/dev/null || true
        told_starter=1
      fi
    done
    if [ "$told_starter" = 0 ] && [ "$told_bus" = 0 ]; then
      for entry in "${hub_running[@]}"; do
        read -r name pid start boot <<<"$entry"
        [ "$name" != with-bus.sh ] || kill -TERM "$pid" 2>/dev/null || true
      done
      told_bus=1
    fi
    names=()
    for entry in "${hub_running[@]}"; do
      read -r name pid _ <<<"$entry"
      names+=("$name (pid $pid)")
    done
    if [ $((SECONDS - begun)) -ge 60 ]; then
      say "run-hub: the hub did not stop within 60 s; stopping what is left of it: ${names[*]}"
      return 0
    fi
    if [ $((SECONDS - said)) -ge 10 ]; then
      say "run-hub: stopping; waiting for ${names[*]}"
      said=$SECONDS
    fi
    sleep 0.1
  done
  [ -z "$hub" ] || wait "$hub" 2>/dev/null || true
  hub=""
}

# Stops every process that is still a child of this script, and those that
# become its children as their parents end, until none is left: what the
# stops above leave (a mock's openssl, the bus, a hub-status.sh probe's
# timeout that Ctrl-C cut short). Each gets SIGTERM once it is a child, and
# SIGKILL 15 s later; 45 s after it began, it names what still runs and
# gives up.
# shellcheck disable=SC2317 # run by the trap below
end_children() {
  local children pid fresh overdue begun=$SECONDS
  local -A termed=() killed=() # pid -> when it got SIGTERM; pid -> 1
  while :; do
    children=()
    read -r -a children <"/proc/$$/task/$$/children" || true
    [ ${#children[@]} -gt 0 ] || return 0
    if [ $((SECONDS - begun)) -ge 45 ]; then
      say "run-hub: still running after SIGKILL, left behind: $(describe "${children[@]}")"
      return 0
    fi
    fresh=() overdue=()
    for pid in "${children[@]}"; do
      if [ -z "${termed[$pid]:-}" ]; then
        fresh+=("$pid")
        termed[$pid]=$SECONDS
      elif [ -z "${killed[$pid]:-}" ] && [ $((SECONDS - termed[$pid])) -ge 15 ]; then
        overdue+=("$pid")
        killed[$pid]=1
      fi
    done
    [ ${#fresh[@]} -eq 0 ] || kill -TERM "${fresh[@]}" 2>/dev/null || true
    if [ ${#overdue[@]} -gt 0 ]; then
      say "run-hub: killing what did not end within 15 s of SIGTERM: $(describe "${overdue[@]}")"
      kill -KILL "${overdue[@]}" 2>/dev/null || true
    fi
    sleep 0.1
  done
}

# "pid (command)" of each given process.
# shellcheck disable=SC2317 # run by end_children
describe() {
  local pid words described=()
  for pid in "$@"; do
    words=()
    mapfile -d '' words 2>/dev/null <"/proc/$pid/cmdline" || true
    described+=("$pid (${words[*]:-ended})")
  done
  echo "${described[*]}"
}

# However the script ends: the hub, then the mocks, then whatever is left.
# shellcheck disable=SC2317 # run by the trap below
finish() {
  local status=$?
  trap '' INT TERM HUP
  set +e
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
source scripts/process-identity.sh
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
state="$root/local-hub"

# One hub per root. Whether one runs here, and this start's claim to the
# root (its pid, start and boot in local-hub/run-hub), are read and written
# under a lock on run-hub.lock, so that of two starts at once exactly one
# goes on. The lock is held only for those few lines, by this script alone
# (no process started meanwhile inherits it), so that a start killed at any
# point leaves no lock behind: the claim names a process that has ended.
claim="$$ $(identity_of $$)"
# For the daemons' starter, which starts only while this script runs.
export VESK_HUB_RUN="$claim"
run_start="${claim#* }"
run_start="${run_start%% *}"
exec {lock}>>"$root/run-hub.lock"
# Tried every 0.1 s rather than waited for in one flock, during which a
# signal would wait for the flock to end.
lock_deadline=$((SECONDS + 60))
until flock -n "$lock"; do
  if [ "$SECONDS" -ge "$lock_deadline" ]; then
    echo "run-hub: another start on $root has held $root/run-hub.lock for 60 s; try again" >&2
    exit 1
  fi
  sleep 0.1
done
# A claim that an older run command wrote, "<pid> <start>", names a process
# of this boot.
if read -r last_pid last_start last_boot 2>/dev/null <"$state/run-hub" &&
  is_running "$last_pid" "$last_start" "${last_boot:-$boot_id}"; then
  echo "run-hub: a hub already runs on $root (run-hub.sh, pid $last_pid); stop it first, or give" \
    "this one a root (VESK_ROOT) and ports of its own" >&2
  exit 1
fi
[ -d "$state" ] || mkdir "$state" {lock}>&-
echo "$claim" >"$state/run-hub"
exec {lock}>&-

# After the claim: a refused start does not rebuild the programs a running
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

# Sends signal $1 to each process named by the other arguments ("<pid>
# <start> <boot>" each) that still runs.
signal_running() {
  local signal="$1" entry
  shift
  for entry in "$@"; do
    # shellcheck disable=SC2086 # the entry's three words
    ! is_running $entry || kill -"$signal" "${entry%% *}" 2>/dev/null || true
  done
}

# Waits up to $1 seconds until none of the processes named by the other
# arguments runs; fails, with the pids of those that do in still, if one
# still does.
await_gone() {
  local deadline=$((SECONDS + $1)) entry
  shift
  while :; do
    still=()
    for entry in "$@"; do
      # shellcheck disable=SC2086 # the entry's three words
      ! is_running $entry || still+=("${entry%% *}")
    done
    [ ${#still[@]} -gt 0 ] || return 0
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# What a run on this root that was killed left running, as its files name
# each process with its start and boot: its daemons' starter first, which
# stops the daemons, the manager and the bus in order, then whatever of its
# programs and mocks still runs. A pid that is no longer the process named
# (another program took it since, in this boot or after a reboot) is never
# signalled, nor is a pid of files that an older run command wrote without
# starts. What still runs after SIGKILL (the starter too, stuck or stopped)
# ends the start.
# Each program of that run named itself in local-hub/started before it ran,
# and ran only while the process that started it did: once what this reads
# has ended, a read finds every process of that run. So it reads and stops
# again until a read finds nothing of that run running.
stop_last_run() {
  local round
  for round in 1 2 3 4 5; do
    stop_last_run_once "$round" || return 0
  done
  echo "run-hub: the last run on this root still starts programs; not starting beside them" >&2
  exit 1
}

# One read and stop of stop_last_run; fails when the read found nothing
# running.
stop_last_run_once() {
  local round="$1" starter="" left=() older=() name pid start boot
  if read -r pid start boot 2>/dev/null <"$state/hub-daemons" && is_running "$pid" "$start" "$boot"; then
    starter="$pid $start $boot"
  fi
  while read -r name pid start boot _; do
    if [ -z "$boot" ]; then
      [ -z "$name" ] || older+=("$pid")
    elif [ "$pid $start $boot" != "$starter" ] && is_running "$pid" "$start" "$boot"; then
      left+=("$pid $start $boot")
    fi
  done < <(cat "$state/started" "$state/programs" "$state/mocks" 2>/dev/null | sort -u -k2,4)
  if [ ${#older[@]} -gt 0 ] && [ "$round" = 1 ]; then
    echo "run-hub: the last run's files name pids without their starts (${older[*]}; an older run" \
      "command wrote them): this start stops none of them"
  fi
  [ -n "$starter" ] || [ ${#left[@]} -gt 0 ] || return 1
  local pids=()
  [ -z "$starter" ] || pids+=("${starter%% *}")
  for pid in "${left[@]}"; do
    pids+=("${pid%% *}")
  done
  if [ "$round" = 1 ]; then
    echo "run-hub: the last run on this root did not stop; stopping what it left running" \
      "(pids ${pids[*]})"
  else
    echo "run-hub: stopping what the last run started meanwhile (pids ${pids[*]})"
  fi
  if [ -n "$starter" ]; then
    signal_running TERM "$starter"
    await_gone 60 "$starter" ||
      echo "run-hub: the last run's daemons' starter (pid ${starter%% *}) did not stop within 60 s"
    left=("$starter" "${left[@]}")
  fi
  signal_running TERM "${left[@]}"
  await_gone 30 "${left[@]}" && return 0
  echo "run-hub: killing what the last run left that did not end within 30 s of SIGTERM (pids ${still[*]})"
  signal_running KILL "${left[@]}"
  await_gone 5 "${left[@]}" && return 0
  # A starter that went on later would remove this run's files.
  echo "run-hub: pids ${still[*]} of the last run still run after SIGKILL; not starting beside them" >&2
  exit 1
}
stop_last_run

# What hub-daemons.sh leaves for hub-status.sh; nothing of an earlier run.
find "$state" -mindepth 1 -maxdepth 1 ! -name run-hub -exec rm -rf {} +
files_ours=1
rm -f "$root/bus-address"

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
mock_identities=()

# start_mock <name> <what it is> <setting that chose the port> <port> <folder> <command...>
start_mock() {
  local name="$1" what="$2" setting="$3" port="$4" folder="$5"
  shift 5
  rm -f "$folder/port"
  (
    named_then_checked "$state/started" "$name" $$ "$run_start" || exit 1
    exec "$@" --port "$port" --port-file "$folder/port"
  ) </dev/null >"$logs/$name.log" 2>&1 &
  # Named at once, with its start, so that a start after this one was
  # killed stops it. One that has already ended is named by nothing.
  local identity
  identity="$(identity_of $!)" || identity="- -"
  echo "$name $! $identity $port" >>"$state/mocks"
  mock_identities+=("$identity")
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
  echo "${mock_names[$i]} ${mock_pids[$i]} ${mock_identities[$i]} $(cat "${mock_folders[$i]}/port")"
done >"$state/mocks.new"
mv -f "$state/mocks.new" "$state/mocks"

echo "run-hub: root folder   $root"
echo "run-hub: logs          $logs"
echo "run-hub: action journal $VESK_DRY_RUN"
echo "run-hub: web portal     http://127.0.0.1:$VESK_HTTP_PORT/ and https://127.0.0.1:$VESK_HTTPS_PORT/"
echo "run-hub: cloud node     ws://127.0.0.1:$(cat "$node_dir/port"), frames in $node_dir/record.jsonl"
echo "run-hub: Telegram mock  $VESK_TELEGRAM_MOCK_URL, replies scripted in $telegram/script.json"

# Stops the hub (finish does) and ends with the given status: 0 when asked
# to stop.
stop_hub() {
  trap '' INT TERM HUP
  local status="${1:-0}"
  if [ "$status" = 0 ]; then
    say
    say "run-hub: stopping"
  fi
  stopping=1
  exit "$status"
}
# From here on a stop signal only asks for the stop, which the lines below
# run once, in their own turn: no signal, however many come and in
# whatever order (a closed terminal sends its hang-up twice), runs a stop
# within the stop or cuts it short.
stop_asked=""
trap 'stop_asked=1' INT TERM HUP

# The bus, the manager and the daemons run in a session of their own, so
# that Ctrl-C reaches only this script, which stops them in order: the
# daemons first, then the manager, then the bus. The starter keeps the
# manager running as its unit does on a board. The daemons' messages come
# here on descriptor 3; the manager's go to its log.
[ -z "$stop_asked" ] || stop_hub 0
rm -f "$pid_file"
: >"$logs/manager.log"
(
  named_then_checked "$state/started" with-bus.sh $$ "$run_start" || exit 1
  exec setsid -w bash platform/dbus/with-bus.sh --bus-only -- \
    bash scripts/hub-daemons.sh "$build_dir" "$logs" "$pid_file"
) 3>&1 </dev/null >>"$logs/manager.log" 2>&1 &
hub=$!
hub_identity="$(identity_of "$hub")" || hub_identity="- -"

# veskHttpd ends at once when it cannot listen on one of its ports (another
# program holds one, say) and fails the same way at every restart: before the
# hub is up that ends the start, with the port and the reason from its log.
portal_failed() {
  local log="$logs/veskHttpd.log" said bind port reason setting=""
  [ -e "$state/all-started" ] || return 0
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
while [ -z "$stop_asked" ] && kill -0 "$hub" 2>/dev/null; do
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
  # Ends early, failing, on Ctrl-C.
  sleep 0.5 || true
done
while [ -z "$stop_asked" ] && kill -0 "$hub" 2>/dev/null; do
  sleep 0.5 || true
done
[ -z "$stop_asked" ] || stop_hub 0
set +e
wait "$hub"
status=$?
hub=""
echo "run-hub: the hub ended with status $status; see $logs" >&2 2>/dev/null
exit "$status"
