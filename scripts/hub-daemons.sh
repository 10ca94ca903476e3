#!/usr/bin/env bash
# Starts the manager service and the hub's daemons on the bus that
# with-bus.sh set up (--bus-only) and keeps them running: one that ends with
# a failure is started again the way its unit in deploy/systemd says
# (Restart=, RestartSec=; the fake ConnMan's is
# platform/connman/connmand.service), the manager too, on its state
# database; SIGUSR1 starts again those that ended and were not restarted.
# On SIGTERM, SIGINT or SIGHUP stops them in reverse order. Started by
# scripts/run-hub.sh, which prepares VESK_ROOT and the log folder first.
#
#   hub-daemons.sh <build folder> <log folder> <pid file>
#   hub-daemons.sh --programs   the files under the build folder it runs
#
# What it leaves for scripts/hub-status.sh under <root>/local-hub/: the
# programs with their pids ("all-started" once each was started), the build
# folder and ports, and one file per app id whose time is that app's latest
# heartbeat (signal 600 + app id). For a start after a run that was killed,
# each pid is followed by its start and boot (scripts/process-identity.sh),
# its own in local-hub/hub-daemons.
set -uo pipefail

# The daemons of the local hub in start order: name and program under the
# build folder. A daemon joins the hub with one more line here.
# veskWatchDog feeds <root>/dev/watchdog only while the hardware daemon, the
# script interpreter and the Telegram bridge send heartbeats: without them
# it stops feeding about two minutes after start and says so in its log (on
# the board the kernel would then reset the hub).
# veskRestful has no cloud here: it waits for the network's signal 205 and a
# cloud address (item 207), so it makes no calls.
# veskTransport waits for signal 401; run-hub.sh starts a mock cloud node
# it can be pointed at (README: "Watching a cloud session").
# veskSocialMedia talks to the Telegram mock that run-hub.sh starts
# (VESK_TELEGRAM_MOCK_URL, its CA in VESK_TELEGRAM_MOCK_CA): its endpoints
# and the hub's registration are seeded before it starts.
DAEMONS=(
  "veskWatchDog supervisors/veskWatchDog"
  "veskResourceMan supervisors/veskResourceMan"
  "veskMulticast multicast/veskMulticast"
  "veskInterpreter interpreter/veskInterpreter"
  "veskGpio gpio/veskGpio"
  "connmand platform/connman/connmand"
  "veskNetwork network/veskNetwork"
  "veskHttpd httpd/veskHttpd --start"
  "veskRestful restful/veskRestful"
  "veskTransport transport/daemon/veskTransport"
  "veskSocialMedia socialmedia/veskSocialMedia"
)

# The stand-in manager service, first and stopped last. Its journal of
# signals, which only tests read, keeps the last few hundred.
MANAGER="vesk-manager platform/manager/vesk-manager --journal-limit 500"

# The stand-ins around the daemons, built with them.
HWSIM=platform/hwsim/vesk-hwsim
HWSIM_CTL=platform/hwsim/vesk-hwsim-ctl
HWSIM_PRELOAD=platform/hwsim/libvesk_hwsim_preload.so

if [ "${1:-}" = --programs ]; then
  read -r _ program _ <<<"$MANAGER"
  echo "$program"
  echo "$HWSIM" "$HWSIM_CTL" "$HWSIM_PRELOAD"
  for entry in "${DAEMONS[@]}"; do
    read -r _ program _ <<<"$entry"
    echo "$program"
  done
  exit 0
fi

build="$1"
logs="$2"
pid_file="$3"
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/process-identity.sh
source "$source_dir/scripts/process-identity.sh"
state="$VESK_ROOT/local-hub"
bus_file="$VESK_ROOT/bus-address"

# Named first, before it starts anything, where a start after a killed run
# looks (local-hub/hub-daemons, and the run's list local-hub/started); then
# it goes on only while the run command that started it (VESK_HUB_RUN,
# "<pid> <start> <boot>") still runs. Each program it starts names itself
# in that list the same way and runs only while this starter does
# (named_then_checked).
own_start="$(identity_of $$)"
own_start="${own_start%% *}"
echo $$ >"$pid_file"
echo "$$ $own_start $boot_id" >"$state/hub-daemons"
echo "hub-daemons.sh $$ $own_start $boot_id" >>"$state/started"
if [ -n "${VESK_HUB_RUN:-}" ]; then
  read -r run_pid run_start run_boot <<<"$VESK_HUB_RUN"
  if ! is_running "$run_pid" "$run_start" "$run_boot"; then
    echo "hub-daemons: the run command (pid $run_pid) has ended; starting nothing" >&2
    exit 1
  fi
fi

# veskGpio's board is the hardware simulator: started first, unless one
# already serves this root. Its transfer log, which only tests read, keeps
# the last few minutes, so that it does not grow for hours.
hwsim_ctl="$build/$HWSIM_CTL"
if ! "$hwsim_ctl" relays >/dev/null 2>&1; then
  DAEMONS=("vesk-hwsim $HWSIM --log-limit 2000" "${DAEMONS[@]}")
fi
DAEMONS=("$MANAGER" "${DAEMONS[@]}")

# Messages go to run-hub.sh's output on descriptor 3. Once that is closed
# (the reader of a pipe ended), a write fails and the script carries on:
# its stop must still end everything it started.
trap : PIPE
say() {
  echo "$@" >&3 2>/dev/null
}

names=()
pids=()
identities=() # each pid's start and boot
over=() # 1 for a daemon that ended and is not started again
due=() # for a daemon waiting to be started again: when, in microseconds since the epoch
monitor_pid=""
monitor_identity=""

# The programs and their pids for hub-status.sh: the bus (with-bus.sh
# started it and names it), then the manager and the daemons; a program no
# longer running keeps its last pid, and one waiting to be started again
# also the time it starts ("again-at=<seconds since the epoch>.<microseconds>").
write_state() {
  {
    [ -z "${VESK_BUS_PID:-}" ] || echo "dbus-daemon $VESK_BUS_PID $bus_identity"
    local i
    for i in "${!names[@]}"; do
      if [ -n "${due[$i]:-}" ]; then
        echo "${names[$i]} ${pids[$i]} ${identities[$i]} again-at=$((due[i] / 1000000)).$(printf '%06d' $((due[i] % 1000000)))"
      else
        echo "${names[$i]} ${pids[$i]} ${identities[$i]}"
      fi
    done
  } >"$state/programs.new"
  mv -f "$state/programs.new" "$state/programs"
}

# Stops child $1 (named $2 in what it says; $3 its start and boot):
# SIGTERM, and SIGKILL when it has not ended 15 s later; waits 5 s more at
# most. Once it has ended its pid may be another process's: that one is
# not signalled.
stop_child() {
  local pid="$1" name="$2" identity="$3" deadline=$((SECONDS + 15))
  # shellcheck disable=SC2086 # the identity's two words
  ! is_running "$pid" $identity || kill -TERM "$pid" 2>/dev/null || true
  # shellcheck disable=SC2086
  while is_running "$pid" $identity; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      say "run-hub: $name (pid $pid) did not stop within 15 s of SIGTERM; killing it"
      kill -KILL "$pid" 2>/dev/null || true
      deadline=$((SECONDS + 5))
      # shellcheck disable=SC2086
      while is_running "$pid" $identity; do
        if [ "$SECONDS" -ge "$deadline" ]; then
          say "run-hub: $name (pid $pid) still runs 5 s after SIGKILL; going on without it"
          return 0
        fi
        sleep 0.1
      done
      break
    fi
    sleep 0.1
  done
  wait "$pid" 2>/dev/null || true
}

# Stops what still runs, last started first, and ends with the given status.
stop_daemons() {
  trap '' TERM INT HUP USR1
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    [ "${over[$i]:-0}" = 1 ] && continue
    stop_child "${pids[$i]}" "${names[$i]}" "${identities[$i]}"
    say "run-hub: stopped ${names[$i]}"
  done
  [ -z "$monitor_pid" ] || stop_child "$monitor_pid" "the heartbeat monitor" "$monitor_identity"
  # A stop between a daemon's start and its listing above leaves that
  # daemon out of the list: every child still running is stopped too.
  local pid
  for pid in $(jobs -p); do
    stop_child "$pid" "pid $pid" "$(identity_of "$pid")"
  done
  rm -f "$pid_file" "$bus_file"
  exit "${1:-0}"
}
trap 'stop_daemons 0' TERM INT HUP

# Starts daemon i; its messages go to its log, appended when append is 1.
# Sets pids[i].
launch() {
  local i="$1" append="${2:-0}" name program args
  read -r name program args <<<"${DAEMONS[$i]}"
  local launcher=() preload="" log="$logs/$name.log"
  case "$name" in
    # The manager keeps its items in its state database under the root: a
    # restart finds everything it acknowledged. Its log is manager.log, which
    # the bus's starter began. Its alarm clocks fire by the local day of its
    # TZ; a hub whose time zone (item 704) is unset reads schedules in UTC.
    vesk-manager)
      [ -z "${VESK_MANAGER_BIN:-}" ] || program="$VESK_MANAGER_BIN"
      log="$logs/manager.log"
      append=1
      launcher=(env TZ=UTC0)
      ;;
    # On the board it listens on the home network. Here it gets an empty
    # network of its own, so that nothing it does reaches this machine's
    # network; it still takes part on the bus.
    veskMulticast) launcher=(unshare --net) ;;
    # Its i2c-dev calls go to the simulator through the preload library,
    # loaded into the program only: stdbuf itself must not load it (a
    # sanitizer build's library needs the sanitizer's runtime).
    veskGpio) preload="$build/$HWSIM_PRELOAD" ;;
    # As in their systemd units: no per-thread malloc caches (see there).
    veskHttpd | veskTransport) launcher=(env GLIBC_TUNABLES=glibc.malloc.tcache_count=0) ;;
    # Every start of the fake ConnMan offers the same two networks in
    # reach: "HomeNet" (passphrase "homenet-pass") and a hidden one.
    connmand) args="--services $source_dir/platform/connman/local-hub-services.json" ;;
    veskSocialMedia)
      if [ -n "${VESK_TELEGRAM_MOCK_URL:-}" ]; then
        set_item() {
          gdbus call --system -d org.vesk.Manager -o /org/vesk/Manager \
            -m org.vesk.Manager.SetItem "$1" "$2" "$3" >/dev/null
        }
        # The current address too: an earlier run's mock had another port.
        set_item 507 TelegramcurUrl "$VESK_TELEGRAM_MOCK_URL/ep0"
        set_item 508 TelegramUrl "$VESK_TELEGRAM_MOCK_URL/ep0"
        set_item 509 TelegramUrl01 "$VESK_TELEGRAM_MOCK_URL/ep1"
        set_item 510 TelegramUrl02 "$VESK_TELEGRAM_MOCK_URL/ep2"
        set_item 504 TelegramAuthen "$VESK_TELEGRAM_MOCK_AUTHEN"
        launcher=(env "SSL_CERT_FILE=$VESK_TELEGRAM_MOCK_CA")
      fi
      ;;
    # ConnMan is the fake on the private bus. veskNetwork runs in a network
    # namespace of its own that holds the hotspot's "tether" interface, so
    # that nothing it does reaches this machine's network; its commands go
    # to the action journal and its files under the root.
    veskNetwork)
      mkdir -p "$VESK_ROOT/etc"
      launcher=(unshare --net sh -c 'ip link set lo up &&
        ip link add tether type veth peer name tether-peer &&
        ip addr add 192.168.0.1/24 dev tether && ip link set tether up &&
        ip link set tether-peer up && exec "$0" "$@"')
      ;;
  esac
  [ "$append" = 1 ] || : >"$log"
  # The subshell becomes the program (exec), so its pid is the program's;
  # it is named in the run's list before, and ends instead while this
  # starter is gone.
  (
    named_then_checked "$state/started" "$name" $$ "$own_start" || exit 1
    # Standard output line by line, so that what a program prints there
    # shows in its log at once, among its log lines.
    # shellcheck disable=SC2086 # args are words of the list above
    if [ -n "$preload" ]; then
      # shellcheck disable=SC2016 # expanded by the inner shell
      exec "${launcher[@]}" stdbuf -oL sh -c 'LD_PRELOAD="${LD_PRELOAD:+$LD_PRELOAD:}$0" exec "$@"' \
        "$preload" "$build/$program" $args
    fi
    [[ "$program" == /* ]] || program="$build/$program"
    # shellcheck disable=SC2086 # args are words of the list above
    exec "${launcher[@]}" stdbuf -oL "$program" $args
  ) </dev/null >>"$log" 2>&1 3>&- &
  # veskNetwork looks for connmand among the processes under the root.
  if [ "$name" = connmand ]; then
    [ -z "${pids[$i]:-}" ] || rm -f "$VESK_ROOT/proc/${pids[$i]}"
    ln -sfn "/proc/$!" "$VESK_ROOT/proc/$!"
  fi
  names[i]="$name"
  pids[i]=$!
  identities[i]="$(identity_of $!)" || identities[i]="- -"
}

# A program's log.
log_of() {
  case "$1" in
    vesk-manager) echo "$logs/manager.log" ;;
    *) echo "$logs/$1.log" ;;
  esac
}

# A daemon's unit, whose Restart= and RestartSec= the local hub follows.
unit_of() {
  case "$1" in
    connmand) echo "platform/connman/connmand.service" ;;
    *) echo "deploy/systemd/$1.service" ;;
  esac
}

# The unit's word on a program that ended with the given status: sets clean
# to 1 for a stop (as systemd counts it: exit status 0, the unit's
# SuccessExitStatus=, SIGHUP, SIGINT, SIGTERM and SIGPIPE; the daemons end
# with the stop signal's number, which their units list there), and
# restart_in to the delay in seconds when it is to be started again, else
# to nothing.
read_unit() {
  local name="$1" status="$2" unit policy="" seconds="" success="" signalled=0
  clean=0
  restart_in=""
  unit="$source_dir/$(unit_of "$name")"
  if [ -f "$unit" ]; then
    policy="$(sed -n 's/^Restart=[[:space:]]*//p' "$unit" | tail -n 1)"
    seconds="$(sed -n 's/^RestartSec=[[:space:]]*//p' "$unit" | tail -n 1)"
    success="$(sed -n 's/^SuccessExitStatus=//p' "$unit" | tr '\n' ' ')"
  fi
  if [ "$status" -gt 128 ]; then
    signalled=1
    case "$((status - 128))" in 1 | 2 | 13 | 15) clean=1 ;; esac
  elif [ "$status" = 0 ] || [[ " $success " == *" $status "* ]]; then
    clean=1
  fi
  local restart=0
  case "${policy:-no}" in
    always) restart=1 ;;
    on-success) [ "$clean" = 1 ] && restart=1 ;;
    on-failure) [ "$clean" = 0 ] && restart=1 ;;
    on-abnormal | on-abort) [ "$clean" = 0 ] && [ "$signalled" = 1 ] && restart=1 ;;
  esac
  [ "$restart" = 1 ] || return 0
  # systemd's time spans as units use them: 5, 5s, 500ms, 1min.
  case "${seconds:-100ms}" in
    *ms) restart_in="$(awk -v v="${seconds%ms}" 'BEGIN { print v / 1000 }')" ;;
    *min) restart_in="$(awk -v v="${seconds%min}" 'BEGIN { print v * 60 }')" ;;
    *s) restart_in="${seconds%s}" ;;
    *) restart_in="$seconds" ;;
  esac
}

bus_identity="$(identity_of "${VESK_BUS_PID:-}")" || bus_identity="- -"
mkdir -p "$state/heartbeats"
rm -f "$state"/heartbeats/*
{
  echo "build=$build"
  echo "http_port=${VESK_HTTP_PORT:-80}"
  echo "https_port=${VESK_HTTPS_PORT:-443}"
} >"$state/settings"
echo "$DBUS_SYSTEM_BUS_ADDRESS" >"$bus_file"

# Every heartbeat on the bus touches heartbeats/<app id>, from before the
# first daemon starts.
record_heartbeats() {
  local line id
  while IFS= read -r line; do
    case "$line" in
      *"org.vesk.Manager.SendSignal (6"[0-9][0-9]",)"*)
        id="${line##*SendSignal (}"
        id="${id%%,*}"
        touch "$state/heartbeats/$((id - 600))"
        ;;
      Monitoring*) touch "$state/heartbeats/.monitoring" ;;
    esac
  done
}

# True when the process has ended, reaped or not yet.
# shellcheck disable=SC2317 # run by the trap below
gone() {
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 0
  stat="${stat##*) }"
  [ "${stat:0:1}" = Z ]
}

# The monitor's reader ends with it.
start_monitor() {
  (
    named_then_checked "$state/started" "gdbus-monitor" $$ "$own_start" || exit 1
    exec gdbus monitor --system --dest org.vesk.Manager --object-path /org/vesk/Manager
  ) 2>/dev/null 3>&- > >(record_heartbeats 3>&-) &
  monitor_pid=$!
  monitor_identity="$(identity_of $!)" || monitor_identity="- -"
  local deadline=$((SECONDS + 5))
  while [ ! -e "$state/heartbeats/.monitoring" ] && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.05
  done
}

# The manager owns its name only once it answers; the daemons start after.
await_manager() {
  local pid="$1" deadline=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$deadline" ]; do
    gdbus call --system -d org.freedesktop.DBus -o /org/freedesktop/DBus \
      -m org.freedesktop.DBus.NameHasOwner org.vesk.Manager 2>/dev/null | grep -qF true && return 0
    if gone "$pid"; then
      say "run-hub: the manager service ended early; see $logs/manager.log"
      return 1
    fi
    sleep 0.05
  done
  say "run-hub: the manager service did not come up within 60 s; see $logs/manager.log"
  return 1
}

say "run-hub: bus address   $DBUS_SYSTEM_BUS_ADDRESS (also in $bus_file)"
say "run-hub: read item 5 (the device type) from another terminal:"
say "  DBUS_SYSTEM_BUS_ADDRESS=\$(cat $bus_file) gdbus call --system --dest org.vesk.Manager --object-path /org/vesk/Manager --method org.vesk.Manager.GetItem 5"
say "run-hub: simulator commands: VESK_ROOT=$VESK_ROOT $hwsim_ctl --help"
for i in "${!DAEMONS[@]}"; do
  launch "$i"
  name="${names[$i]}"
  write_state
  say "run-hub: started $name (pid ${pids[$i]}), log $(log_of "$name")"
  if [ "$name" = vesk-manager ]; then
    await_manager "${pids[$i]}" || stop_daemons 1
    start_monitor
  fi
  if [ "$name" = connmand ]; then
    # veskNetwork starts once the fake owns its name, as after ConnMan on the board.
    deadline=$((SECONDS + 10))
    while [ "$SECONDS" -lt "$deadline" ]; do
      gdbus call --system -d org.freedesktop.DBus -o /org/freedesktop/DBus \
        -m org.freedesktop.DBus.NameHasOwner net.connman 2>/dev/null | grep -qF true && break
      sleep 0.1
    done
  fi
  if [ "$name" = vesk-hwsim ]; then
    deadline=$((SECONDS + 5))
    while [ "$SECONDS" -lt "$deadline" ]; do
      "$hwsim_ctl" relays >/dev/null 2>&1 && break
      sleep 0.1
    done
  fi
done
touch "$state/all-started"
say "run-hub: every program started; waiting for each to answer"


start_again() {
  over[$1]=0
  again[$1]=0
  echo "run-hub: starting ${names[$1]} again on request" >>"$(log_of "${names[$1]}")"
  launch "$1" 1
  say "run-hub: started ${names[$1]} again (pid ${pids[$1]})"
}

# SIGUSR1 starts again every daemon that ended and was not restarted. One
# that has ended but whose end the loop below has not handled yet is started
# again once it has.
# shellcheck disable=SC2317 # run by the trap below
start_stopped() {
  local i
  for i in "${!pids[@]}"; do
    if [ "${over[$i]:-0}" = 1 ]; then
      start_again "$i"
    elif [ -z "${due[$i]:-}" ] && gone "${pids[$i]}"; then
      again[i]=1
    fi
  done
  write_state
}
again=()
trap start_stopped USR1

# A daemon that ends is started again when its unit says so, once its
# RestartSec has passed; the others keep running. Each is looked at in turn
# rather than with wait -n: bash forgets the job of a daemon that ended
# while it started another process, and wait -n then fails at once for that
# pid, for ever; plain wait still gives its status.
while :; do
  left=0
  for i in "${!pids[@]}"; do
    [ "${over[$i]:-0}" = 1 ] && continue
    left=1
    if [ -n "${due[$i]:-}" ]; then
      [ "${EPOCHREALTIME//[!0-9]/}" -ge "${due[$i]}" ] || continue
      due[i]=""
      launch "$i" 1
      say "run-hub: ${names[$i]} restarts as pid ${pids[$i]}"
      write_state
      continue
    fi
    # shellcheck disable=SC2086 # the identity's two words
    is_running "${pids[$i]}" ${identities[$i]} && continue
    wait "${pids[$i]}"
    status=$?
    name="${names[$i]}"
    read_unit "$name" "$status"
    if [ -n "$restart_in" ]; then
      message="run-hub: $name ended with status $status; restarting it in $restart_in s as $(unit_of "$name") says"
      say "$message"
      echo "$message" >>"$(log_of "$name")"
      due[i]=$((${EPOCHREALTIME//[!0-9]/} + $(awk -v v="$restart_in" 'BEGIN { printf "%d", v * 1000000 }')))
    elif [ "$clean" = 1 ]; then
      say "run-hub: $name stopped (status $status); not restarted, as under systemd;" \
        "kill -USR1 $$ starts it again"
      over[i]=1
    else
      say "run-hub: $name ended with status $status; not restarted; see $(log_of "$name")"
      over[i]=1
    fi
    if [ "${again[$i]:-0}" = 1 ]; then
      if [ "${over[$i]:-0}" = 1 ]; then start_again "$i"; else again[i]=0; fi
    fi
    write_state
  done
  [ "$left" = 1 ] || break
  sleep 0.2
done
say "run-hub: no daemon is running any more"
stop_daemons 1
