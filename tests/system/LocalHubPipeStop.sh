#!/usr/bin/env bash
# Starts the local hub with scripts/run-hub.sh on a built tree, its output
# going through a pipe as in `bash scripts/run-hub.sh | tee hub.log`, and
# stops it in several ways once it is up:
#   ctrl-c         SIGINT to the pipe's reader and to the run command's
#                  process group, as Ctrl-C in a terminal: the reader ends,
#                  so the whole stop writes to a closed pipe
#   starter-term   the pipe's reader ends first, then SIGTERM goes to the
#                  daemons' starter alone
#   hangup-twice   the reader ends first, then two SIGHUPs 50 ms apart go to
#                  run-hub.sh, as when its terminal closes (the terminal's
#                  hang-up and the shell's): the second comes during the stop
#   starter-hup    the reader ends first, then SIGHUP to the starter alone
#   manager-stuck  the manager ignores SIGTERM: the starter kills it 15 s
#                  after, saying so, and goes on once it is gone; 15 s also
#                  when the starter is held still for 12 s within that wait
#   starter-stuck  the starter is stopped (SIGSTOP) and SIGTERM goes to
#                  run-hub.sh: it says what it waits for, and after 60 s it
#                  stops and kills what is left of the hub, 60 s also when
#                  run-hub.sh is held still for 30 s within that wait
# Every way run-hub.sh ends with status 0 within 5 minutes, its starter's
# stop ran to its end (its pid file and the bus address file removed; not
# for starter-stuck), and no process of the hub's root and no portal port is
# left.
#
# The reader and the hub get SIGINT's default disposition, so that the test
# runs the same when started with SIGINT ignored (under `nohup ... &`, or by
# a CI runner).
#
#   LocalHubPipeStop.sh <source folder> <build folder> [way...]  (all without one)
set -euo pipefail
source_dir="$1"
build_dir="$2"
all_ways=(ctrl-c starter-term hangup-twice starter-hup manager-stuck starter-stuck)
ways=("${@:3}")
[ ${#ways[@]} -gt 0 ] || ways=("${all_ways[@]}")
for way in "${ways[@]}"; do
  for known in "${all_ways[@]}"; do
    [ "$way" != "$known" ] || continue 2
  done
  echo "no way '$way'; the ways: ${all_ways[*]}" >&2
  exit 2
done

work="$(mktemp -d /tmp/vesk-pipestop-XXXXXX)"
root=""
reader=""
held_starter=""
source "$(dirname "$0")/../support/hub-stop.sh"
source "$source_dir/scripts/process-identity.sh"
cleanup() {
  # What the test held still when it was stopped.
  [ -z "$hub_pid" ] || kill -CONT "$hub_pid" 2>/dev/null || true
  [ -z "$held_starter" ] || kill -CONT "$held_starter" 2>/dev/null || true
  stop_hub
  [ -z "$reader" ] || kill -TERM "$reader" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
hub_deadline $((840 * ${#ways[@]}))

source "$(dirname "$0")/../support/hub-ports.sh"

out=""
fail() {
  echo "FAILED: $*"
  echo "--- run-hub.sh said:"
  cat "$out" 2>/dev/null || true
  for log in "$root"/logs/*.log; do
    echo "--- $(basename "$log"), last lines:"
    tail -n 8 "$log" 2>/dev/null || true
  done
  exit 1
}

# The test's manager for manager-stuck: the real one as its child, with
# SIGTERM ignored by this script but for a mark that it came.
mkdir "$work/bin"
cat >"$work/bin/vesk-manager" <<EOF
#!/usr/bin/env bash
trap 'touch "$work/manager-termed"' TERM
"$build_dir/platform/manager/vesk-manager" "\$@" &
manager=\$!
while :; do
  wait "\$manager"
  status=\$?
  kill -0 "\$manager" 2>/dev/null || exit "\$status"
done
EOF
chmod +x "$work/bin/vesk-manager"

# await_line <pattern> <seconds>: until run-hub.sh said a line matching it.
await_line() {
  local deadline=$((SECONDS + $2))
  while ! grep -q "$1" "$out"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$way: run-hub.sh did not say \"$1\" within $2 s"
    sleep 0.25
  done
}

for way in "${ways[@]}"; do
  root="$work/hub-$way"
  out="$work/$way.out"
  mkfifo "$work/$way.pipe"
  manager=()
  [ "$way" != manager-stuck ] || manager=(VESK_MANAGER_BIN="$work/bin/vesk-manager")
  # Job control gives the reader and run-hub.sh process groups of their
  # own, where SIGINT is not ignored, as in a terminal's foreground.
  set -m
  env --default-signal=INT tee "$out" <"$work/$way.pipe" >/dev/null &
  reader=$!
  VESK_ROOT="$root" VESK_HUB_BUILD="$build_dir" VESK_HTTP_PORT="$http_port" VESK_HTTPS_PORT="$https_port" \
    VESK_NODE_PORT="$node_port" env --default-signal=INT "${manager[@]}" bash "$source_dir/scripts/run-hub.sh" \
    >"$work/$way.pipe" 2>&1 &
  hub_started "$!" "$root"
  set +m
  deadline=$((SECONDS + 600))
  while ! grep -q '^run-hub: up after' "$out" 2>/dev/null; do
    kill -0 "$hub_pid" 2>/dev/null || fail "$way: run-hub.sh ended before it was up"
    [ "$SECONDS" -lt "$deadline" ] || fail "$way: the hub is not up within 600 s"
    sleep 0.25
  done
  [ -s "$root/hub-daemons.pid" ] || fail "$way: no pid file of the daemons' starter"
  # SigIgn, a mask in hex: SIGINT is bit 1 (signal 2).
  ignored="$(sed -n 's/^SigIgn:[[:space:]]*//p' "/proc/$hub_pid/status")"
  (((0x$ignored & 2) == 0)) || fail "$way: run-hub.sh runs with SIGINT ignored"
  started=$SECONDS
  case "$way" in
    ctrl-c)
      # The reader's end first, so that the stop's first line meets a
      # closed pipe: in a terminal both get the signal at once.
      kill -INT "$reader"
      wait "$reader" || true
      kill -INT -- "-$hub_pid"
      ;;
    starter-term)
      kill -TERM "$reader"
      wait "$reader" || true
      kill -TERM "$(cat "$root/hub-daemons.pid")"
      ;;
    hangup-twice)
      kill -TERM "$reader"
      wait "$reader" || true
      kill -HUP "$hub_pid"
      sleep 0.05
      kill -HUP "$hub_pid"
      ;;
    starter-hup)
      kill -TERM "$reader"
      wait "$reader" || true
      kill -HUP "$(cat "$root/hub-daemons.pid")"
      ;;
    manager-stuck)
      starter="$(cat "$root/hub-daemons.pid")"
      read -r manager_pid manager_identity < <(awk '$1 == "vesk-manager" { print $2, $3, $4 }' "$root/local-hub/programs")
      kill -TERM "$hub_pid"
      # The starter's wait for the manager is measured in time: held still
      # for 12 s within it, it still kills the manager 15 s after its SIGTERM.
      deadline=$((SECONDS + 300))
      until [ -e "$work/manager-termed" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "$way: the manager got no SIGTERM within 300 s"
        sleep 0.1
      done
      began=$SECONDS
      held_starter="$starter"
      kill -STOP "$starter"
      sleep 12
      kill -CONT "$starter"
      held_starter=""
      await_line '^run-hub: vesk-manager (pid [0-9]*) did not stop within 15 s of SIGTERM; killing it' 120
      killed=$((SECONDS - began))
      [ "$killed" -le 24 ] || fail "$way: the starter killed the manager $killed s after its SIGTERM, not 15"
      echo "($SECONDS s) $way: held still within its wait, the starter killed the manager after $killed s (15)"
      # Gone at once: before the starter says it stopped it, or gives up
      # on it 5 s after SIGKILL (looked at in that order).
      deadline=$((SECONDS + 120))
      while :; do
        moved_on=0
        ! grep -qE '^run-hub: (vesk-manager \(pid [0-9]+\) still runs 5 s after SIGKILL|stopped vesk-manager)' \
          "$out" || moved_on=1
        # shellcheck disable=SC2086 # the identity's two words
        is_running "$manager_pid" $manager_identity || break
        [ "$moved_on" = 0 ] ||
          fail "$way: the manager $manager_pid still ran when the starter moved on: $(grep '^run-hub: .*vesk-manager' "$out")"
        [ "$SECONDS" -lt "$deadline" ] || fail "$way: the manager $manager_pid still runs 120 s after \"killing it\""
        sleep 0.05
      done
      ;;
    starter-stuck)
      starter="$(cat "$root/hub-daemons.pid")"
      kill -STOP "$starter"
      kill -TERM "$hub_pid"
      # Its wait for the starter is measured in time: held still for 30 s
      # within it, run-hub.sh still gives up 60 s after the stop began.
      await_line "^run-hub: stopping; waiting for hub-daemons.sh (pid $starter)" 60
      kill -STOP "$hub_pid"
      sleep 30
      kill -CONT "$hub_pid"
      await_line "^run-hub: the hub did not stop within 60 s" 120
      gave_up=$((SECONDS - started))
      if [ "$gave_up" -lt 58 ] || [ "$gave_up" -gt 80 ]; then
        fail "$way: run-hub.sh gave up waiting for the starter $gave_up s after the stop began, not 60"
      fi
      ;;
  esac
  deadline=$((SECONDS + 300))
  while kill -0 "$hub_pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$way: run-hub.sh did not end within 300 s"
    sleep 0.25
  done
  status=0
  wait "$hub_pid" || status=$?
  hub_pid=""
  # The reader ends once nothing holds the pipe's other end.
  deadline=$((SECONDS + 30))
  while kill -0 "$reader" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.25
  done
  kill -TERM "$reader" 2>/dev/null || true
  wait "$reader" 2>/dev/null || true
  reader=""
  left="$(hub_left)"
  [ -z "$left" ] || fail "$way: processes left: $left"
  for port in "$http_port" "$https_port"; do
    if (exec 9<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      fail "$way: port $port still answers"
    fi
  done
  case "$way" in
    manager-stuck)
      grep -qE '^run-hub: vesk-manager \(pid [0-9]+\) did not stop within 15 s of SIGTERM; killing it$' "$out" ||
        fail "$way: the starter did not say that it kills the manager"
      ;;
    starter-stuck)
      grep -qF "run-hub: stopping; waiting for hub-daemons.sh (pid $starter)" "$out" ||
        fail "$way: run-hub.sh did not say that it waits for the starter"
      grep -qF "run-hub: the hub did not stop within 60 s; stopping what is left of it: hub-daemons.sh (pid $starter)" \
        "$out" || fail "$way: run-hub.sh did not say that it stops what is left of the hub"
      ;;
  esac
  if [ "$way" != starter-stuck ]; then
    for file in hub-daemons.pid bus-address; do
      [ ! -e "$root/$file" ] || fail "$way: $file is left: the starter's stop did not run to its end"
    done
  fi
  [ "$status" = 0 ] || fail "$way: run-hub.sh ended with status $status"
  echo "($SECONDS s) $way: the hub stopped whole in $((SECONDS - started)) s"
done
echo "the hub stops whole through a pipe, also closed: on Ctrl-C, on hang-ups, on SIGTERM or SIGHUP to its" \
  "starter, and within its time with a manager or a starter stuck"
