#!/usr/bin/env bash
# How the local hub's programs are named before they run, so that a start
# after a killed run finds them (scripts/process-identity.sh): a subshell
# about to become a program names itself in the run's list with its own
# pid, start and boot, and goes on only while its starter runs; the
# daemons' starter starts nothing once its run command has ended.
#
#   LocalHubNaming.sh <source folder> <build folder>
set -euo pipefail
source_dir="$1"
build_dir="$2"
work="$(mktemp -d /tmp/vesk-naming-XXXXXX)"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
source "$source_dir/scripts/process-identity.sh"

fail() {
  echo "FAILED: $*"
  exit 1
}

# An ended process: its pid and start.
sleep 0 &
ended=$!
ended_start="$(identity_of "$ended")" || ended_start="1 $boot_id"
ended_start="${ended_start%% *}"
wait "$ended"
own_start="$(identity_of $$)"
own_start="${own_start%% *}"

# starter, what the subshell does, whether it runs the program
cases=(
  "running|$$ $own_start|1"
  "ended|$ended $ended_start|0"
  "restarted|$$ $((own_start + 1))|0"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name starter runs <<<"$entry"
  list="$work/$name.list"
  # shellcheck disable=SC2086 # the starter's two words
  (
    named_then_checked "$list" "program-$name" $starter || exit 7
    exec sleep 1000
  ) &
  pid=$!
  pids+=("$pid")
  for _ in $(seq 1 200); do
    [ ! -s "$list" ] || break
    sleep 0.05
  done
  read -r line_name line_pid line_start line_boot 2>/dev/null <"$list" || fail "$name: no line in the list"
  [ "$line_name $line_pid $line_boot" = "program-$name $pid $boot_id" ] ||
    fail "$name: the list names \"$(cat "$list")\", not program-$name $pid of this boot"
  if [ "$runs" = 1 ]; then
    # Its exec keeps the start the subshell named.
    for _ in $(seq 1 200); do
      [ "$(cat "/proc/$pid/comm" 2>/dev/null)" != sleep ] || break
      sleep 0.05
    done
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = sleep ] || fail "$name: the program did not run"
    is_running "$line_pid" "$line_start" "$line_boot" || fail "$name: the line does not name the running program"
  else
    for _ in $(seq 1 200); do
      [ "$(cat "/proc/$pid/comm" 2>/dev/null)" != sleep ] || fail "$name: the program ran with its starter gone"
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    status=0
    wait "$pid" || status=$?
    [ "$status" = 7 ] || fail "$name: with its starter gone the subshell ended with status $status, not 7"
  fi
  echo "starter $name: named, $([ "$runs" = 1 ] && echo ran || echo did not run)"
done

# The daemons' starter of a run command that has ended: named, and nothing
# started.
root="$work/hub"
mkdir -p "$root/local-hub" "$root/logs"
status=0
VESK_ROOT="$root" VESK_HUB_RUN="$ended $ended_start $boot_id" DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent \
  bash "$source_dir/scripts/hub-daemons.sh" "$build_dir" "$root/logs" "$root/hub-daemons.pid" \
  >"$work/starter.out" 2>&1 3>&1 || status=$?
[ "$status" = 1 ] || fail "the starter of an ended run command ended with status $status, not 1: $(cat "$work/starter.out")"
grep -qF "hub-daemons: the run command (pid $ended) has ended; starting nothing" "$work/starter.out" ||
  fail "the starter of an ended run command said: $(cat "$work/starter.out")"
grep -q "^hub-daemons.sh [0-9]* [0-9]* $boot_id\$" "$root/local-hub/started" ||
  fail "the starter did not name itself: $(cat "$root/local-hub/started" 2>/dev/null)"
[ "$(wc -l <"$root/local-hub/started")" = 1 ] && [ ! -e "$root/local-hub/programs" ] ||
  fail "the starter of an ended run command started: $(cat "$root/local-hub/started")"
echo "the starter of an ended run command named itself and started nothing"
