#!/usr/bin/env bash
# A run of the local hub whose scripts/run-hub.sh was killed (SIGKILL, as an
# out-of-memory kill or `kill -9` does) leaves what it started running; the
# next start on the same root and ports stops that, says so in one line, and
# starts as usual. Then SIGTERM leaves nothing of either run.
#   killed-up            run-hub.sh killed once up; before that, a second
#                        start while it runs is refused and changes nothing
#                        (it builds nothing either)
#   killed-with-starter  run-hub.sh and the daemons' starter killed once up:
#                        the daemons are named in local-hub/programs only
#   killed-starting      run-hub.sh killed while the Telegram mock makes its
#                        certificate, before the mocks listen
#   killed-naming        run-hub.sh killed once the mocks listen, while it
#                        writes their ports for hub-status.sh
#   reused-pids          the root's files name processes that are not the
#                        hub's: one without VESK_ROOT, one of another root,
#                        one of a root whose name starts with this one's, and
#                        the new run-hub.sh itself (its pid in
#                        hub-daemons.pid); all of them are left running, and
#                        a run command's pid that another program took since
#                        does not refuse the start. One of this root that
#                        ignores SIGTERM is killed.
#
#   LocalHubKilledRun.sh <source folder> <build folder> [way...]  (all without one)
set -euo pipefail
source_dir="$1"
build_dir="$2"
all_ways=(killed-up killed-with-starter killed-starting killed-naming reused-pids)
ways=("${@:3}")
[ ${#ways[@]} -gt 0 ] || ways=("${all_ways[@]}")
for way in "${ways[@]}"; do
  for known in "${all_ways[@]}"; do
    [ "$way" != "$known" ] || continue 2
  done
  echo "no way '$way'; the ways: ${all_ways[*]}" >&2
  exit 2
done

work="$(mktemp -d /tmp/vesk-killedrun-XXXXXX)"
work="$(cd "$work" && pwd -P)"
root=""
others=()
source "$(dirname "$0")/../support/hub-stop.sh"
cleanup() {
  stop_hub
  local pid
  for pid in "${others[@]}"; do
    kill -KILL "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
hub_deadline $((840 * ${#ways[@]}))

source "$(dirname "$0")/../support/hub-ports.sh"
reserve_port
telegram_port="$reserved_port"
ports=("$http_port" "$https_port" "$node_port" "$telegram_port")

# The start time (clock ticks after boot) of a live process; fails for none
# or a zombie.
live_start() {
  local stat fields
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  read -r -a fields <<<"${stat##*) }"
  [ "${fields[0]}" != Z ] && echo "${fields[19]}"
}

out=""
fail() {
  echo "FAILED: $*"
  local said
  for said in "$work"/*.out; do
    echo "--- $(basename "$said"):"
    cat "$said"
  done
  exit 1
}

# The test's own openssl: while $work/hang exists, it hangs for the mock's
# test authority until the mock has ended, as a slow one would.
real_openssl="$(command -v openssl)"
real_cat="$(command -v cat)"
mkdir "$work/bin"
cat >"$work/bin/openssl" <<EOF
#!/usr/bin/env bash
case "\$*" in
  *"/CN=Vesk Test CA"*)
    if [ -e "$work/hang" ]; then
      touch "$work/making"
      while kill -0 "\$PPID" 2>/dev/null; do sleep 0.1; done
      exit 1
    fi
    ;;
esac
exec "$real_openssl" "\$@"
EOF
chmod +x "$work/bin/openssl"
# The test's own cat: while $work/hang-naming exists, reading the cloud node
# mock's port hangs (run-hub.sh reads it once the mocks listen, to name them
# with their ports).
cat >"$work/bin/cat" <<EOF
#!/usr/bin/env bash
case "\$*" in
  */cloudnode/port)
    if [ -e "$work/hang-naming" ]; then
      touch "$work/naming"
      while [ -e "$work/hang-naming" ] && kill -0 "\$PPID" 2>/dev/null; do sleep 0.1; done
      exit 1
    fi
    ;;
esac
exec "$real_cat" "\$@"
EOF
chmod +x "$work/bin/cat"

# run_hub <output file> [command before run-hub.sh ...]: starts the run
# command in the background on the root and the test's ports.
run_hub() {
  out="$1"
  shift
  PATH="$work/bin:$PATH" VESK_ROOT="$root" VESK_HUB_BUILD="$build_dir" VESK_HTTP_PORT="$http_port" \
    VESK_HTTPS_PORT="$https_port" VESK_NODE_PORT="$node_port" VESK_TELEGRAM_PORT="$telegram_port" \
    "$@" bash "$source_dir/scripts/run-hub.sh" >"$out" 2>&1 &
  hub_started "$!" "$root"
}

# await <line start> <what>: until run-hub.sh said it.
await() {
  for _ in $(seq 1 2400); do
    grep -q "^$1" "$out" && return 0
    kill -0 "$hub_pid" 2>/dev/null || fail "$way: run-hub.sh ended before $2"
    sleep 0.25
  done
  fail "$way: not $2 in time"
}

# Kills run-hub.sh as the out-of-memory killer would.
kill_hub() {
  kill -KILL "$hub_pid"
  wait "$hub_pid" 2>/dev/null || true
  hub_pid=""
}

# SIGTERM to the second run; then nothing of either is left.
stop_and_check() {
  kill -TERM "$hub_pid"
  wait "$hub_pid" 2>/dev/null || true
  hub_pid=""
  local left=() pid port file
  for pid in $(hub_processes); do
    left+=("$pid:$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")")
  done
  [ ${#left[@]} -eq 0 ] || fail "$way: processes left: ${left[*]}"
  for port in "${ports[@]}"; do
    if (exec 9<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      fail "$way: port $port still answers"
    fi
  done
  for file in hub-daemons.pid bus-address; do
    [ ! -e "$root/$file" ] || fail "$way: $file is left"
  done
}

said_line="run-hub: the last run on this root did not stop; stopping what it left running"

for way in "${ways[@]}"; do
  root="$work/hub-$way"
  mkdir -p "$root"
  started=$SECONDS
  case "$way" in
    killed-up | killed-with-starter)
      run_hub "$work/$way-1.out"
      await "run-hub: up after" "up"
      if [ "$way" = killed-up ]; then
        # In the background: a start that is not refused runs on as a hub.
        VESK_ROOT="$root" VESK_HUB_BUILD="$build_dir" VESK_HTTP_PORT="$http_port" \
          VESK_HTTPS_PORT="$https_port" VESK_NODE_PORT="$node_port" VESK_TELEGRAM_PORT="$telegram_port" \
          bash "$source_dir/scripts/run-hub.sh" >"$work/$way-refused.out" 2>&1 &
        second=$!
        for _ in $(seq 1 1200); do
          kill -0 "$second" 2>/dev/null || break
          sleep 0.1
        done
        kill -0 "$second" 2>/dev/null && fail "$way: a second start while the hub runs did not end"
        status=0
        wait "$second" || status=$?
        [ "$status" = 1 ] || fail "$way: a second start while the hub runs ended with status $status, not 1"
        grep -qF "run-hub: a hub already runs on $root" "$work/$way-refused.out" ||
          fail "$way: a second start while the hub runs did not say why it was refused"
        VESK_ROOT="$root" bash "$source_dir/scripts/hub-status.sh" --up >/dev/null ||
          fail "$way: the running hub does not answer after a second start was refused"
        # Without a built tree named it builds nothing either: the run
        # command copied beside a build script that only leaves a mark.
        stub="$work/stub-source"
        mkdir -p "$stub/scripts"
        cp "$source_dir/scripts/run-hub.sh" "$stub/scripts/"
        printf 'touch "%s/built"\nexit 1\n' "$work" >"$stub/scripts/build.sh"
        printf 'echo gpio/veskGpio\n' >"$stub/scripts/hub-daemons.sh"
        status=0
        VESK_ROOT="$root" bash "$stub/scripts/run-hub.sh" >"$work/$way-refused-unbuilt.out" 2>&1 || status=$?
        [ ! -e "$work/built" ] || fail "$way: a start refused while the hub runs built the programs first"
        [ "$status" = 1 ] || fail "$way: a start without a built tree while the hub runs ended with status $status"
      fi
      starter="$(cat "$root/hub-daemons.pid")"
      kill_hub
      [ "$way" != killed-with-starter ] || kill -KILL "$starter"
      run_hub "$work/$way-2.out"
      await "run-hub: up after" "up again"
      ;;
    killed-starting | killed-naming)
      if [ "$way" = killed-starting ]; then
        mark=making hang=hang what="the mock's certificate was begun" late="the mock's certificate was not begun"
      else
        mark=naming hang=hang-naming what="the mocks listened" late="the mocks did not listen"
      fi
      touch "$work/$hang"
      rm -f "$work/$mark"
      run_hub "$work/$way-1.out"
      for _ in $(seq 1 2400); do
        [ -e "$work/$mark" ] && break
        kill -0 "$hub_pid" 2>/dev/null || fail "$way: run-hub.sh ended before $what"
        sleep 0.25
      done
      [ -e "$work/$mark" ] || fail "$way: $late in time"
      kill_hub
      rm -f "$work/$hang"
      run_hub "$work/$way-2.out"
      await "run-hub: root folder" "its mocks listened"
      ;;
    reused-pids)
      mkdir -p "$root/local-hub"
      # Each outlives the test, so that a pid checked or killed below is
      # still the one started here.
      env -u VESK_ROOT sleep 1000 &
      others+=("$!")
      VESK_ROOT="$work/other-hub" sleep 1000 &
      others+=("$!")
      VESK_ROOT="$root-2" sleep 1000 &
      others+=("$!")
      env --ignore-signal=TERM VESK_ROOT="$root" sleep 1000 &
      stubborn=$!
      # Process start times count in clock ticks: these start a tick or more
      # before the run command, as a killed run's processes do.
      sleep 0.1
      stubborn_start="$(live_start "$stubborn")" || fail "$way: the process ignoring SIGTERM did not start"
      others_start=()
      for pid in "${others[@]}"; do
        start="$(live_start "$pid")" || fail "$way: pid $pid, not the hub's, did not start"
        others_start+=("$start")
      done
      printf '%s\n' "dbus-daemon ${others[2]}" "veskGpio ${others[0]}" "veskHttpd $stubborn" \
        >"$root/local-hub/programs"
      echo "cloudnode ${others[1]} $node_port" >"$root/local-hub/mocks"
      # A run command's pid, taken since by another program.
      echo "${others[0]} 1" >"$root/local-hub/run-hub"
      # shellcheck disable=SC2016 # expanded by the inner shell
      run_hub "$work/$way.out" sh -c 'echo $$ >"$0/hub-daemons.pid" && exec "$@"' "$root"
      await "run-hub: root folder" "its mocks listened"
      grep -qxF "$said_line (pids $stubborn)" "$out" ||
        fail "$way: run-hub.sh did not say it stops exactly the pid $stubborn of this root"
      for i in "${!others[@]}"; do
        [ "$(live_start "${others[$i]}")" = "${others_start[$i]}" ] ||
          fail "$way: pid ${others[$i]}, not the hub's, was stopped"
      done
      # Once reaped, its pid may be another process's: the same start time
      # is the same process.
      [ "$(live_start "$stubborn")" != "$stubborn_start" ] ||
        fail "$way: pid $stubborn of this root is still running"
      wait "$stubborn" 2>/dev/null || true
      ;;
  esac
  [ "$(grep -c "^$said_line" "$out")" = 1 ] || fail "$way: run-hub.sh did not say once what it stops"
  stopped="$(sed -n "s/^$said_line (pids \(.*\))\$/\1/p" "$out" | wc -w)"
  stop_and_check
  echo "($SECONDS s) $way: the next start stopped the $stopped processes named as left and started;" \
    "nothing left after it in $((SECONDS - started)) s"
done
echo "a start after a killed run stops what that run left, and only that, then starts"
