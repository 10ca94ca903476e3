# Sourced by the tests that start the local hub with scripts/run-hub.sh: stops
# everything of the hub, also when the test fails or runs out of time.
#
#   hub_started <pid of run-hub.sh> <root>   after starting the run command
#   hub_left                                 "pid (command)" of each process
#       whose VESK_ROOT is the hub's root, on one line; empty for none
#   stop_hub                                 SIGTERM to the run command, which
#       stops the hub in order; whatever still runs with the hub's VESK_ROOT
#       after a while (a daemon started again, a mock, the bus) is killed
#   hub_deadline <seconds>                   the test stops itself, and so
#       the hub, after that long: set it below the test's CTest time-out,
#       whose kill would leave the hub's bus and daemons running
#
# stop_hub runs on exit and on SIGTERM or SIGINT; a test that has its own
# exit trap calls it from there.
hub_pid=""
hub_root=""
hub_watchdog=""

hub_started() {
  hub_pid="$1"
  hub_root="$2"
}

# The pids of the processes whose VESK_ROOT is the hub's root.
hub_processes() {
  [ -n "$hub_root" ] || return 0
  local environ
  while IFS= read -r environ; do
    environ="${environ#/proc/}"
    echo "${environ%/environ}"
  done < <(grep -lxzF "VESK_ROOT=$hub_root" /proc/[0-9]*/environ 2>/dev/null)
}

# A process that ends while it is listed is left out.
hub_left() {
  local pid words left=()
  for pid in $(hub_processes); do
    words=()
    mapfile -d '' words 2>/dev/null <"/proc/$pid/cmdline" || continue
    [ ${#words[@]} -gt 0 ] || continue
    left+=("$pid (${words[*]})")
  done
  echo "${left[*]}"
}

stop_hub() {
  local deadline
  if [ -n "$hub_pid" ] && kill -0 "$hub_pid" 2>/dev/null; then
    kill -TERM "$hub_pid" 2>/dev/null || true
    deadline=$((SECONDS + 150))
    while kill -0 "$hub_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
      sleep 0.1
    done
  fi
  hub_pid=""
  local left pid killing=""
  # The mocks end a moment after the run command; then whatever is left.
  deadline=$((SECONDS + 5))
  while :; do
    left="$(hub_processes)"
    [ -n "$left" ] || break
    if [ "$SECONDS" -ge "$deadline" ]; then
      [ "$SECONDS" -lt $((deadline + 10)) ] || break
      [ -n "$killing" ] || echo "stop_hub: killing what is left of the hub: $(tr '\n' ' ' <<<"$left")" >&2
      killing=1
      for pid in $left; do
        kill -KILL "$pid" 2>/dev/null || true
      done
    fi
    sleep 0.1
  done
  if [ -n "$hub_watchdog" ]; then
    kill "$hub_watchdog" 2>/dev/null || true
    hub_watchdog=""
  fi
}

hub_deadline() {
  local seconds="$1" test_pid=$$
  (
    sleep "$seconds" &
    sleeper=$!
    trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
    wait "$sleeper" || exit 0
    echo "the test's own deadline of $seconds s passed" >&2
    kill -TERM "$test_pid"
  ) </dev/null >&2 &
  hub_watchdog=$!
}

trap stop_hub EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
