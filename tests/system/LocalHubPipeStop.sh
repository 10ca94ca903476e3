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
# Every way run-hub.sh ends with status 0, its starter's stop ran to its end
# (its pid file and the bus address file removed), and no process of the
# hub's root and no portal port is left.
#
# The reader and the hub get SIGINT's default disposition, so that the test
# runs the same when started with SIGINT ignored (under `nohup ... &`, or by
# a CI runner).
#
#   LocalHubPipeStop.sh <source folder> <build folder>
set -euo pipefail
source_dir="$1"
build_dir="$2"

work="$(mktemp -d /tmp/vesk-pipestop-XXXXXX)"
root=""
reader=""
source "$(dirname "$0")/../support/hub-stop.sh"
cleanup() {
  stop_hub
  [ -z "$reader" ] || kill -TERM "$reader" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
hub_deadline 840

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

for way in ctrl-c starter-term hangup-twice starter-hup; do
  root="$work/hub-$way"
  out="$work/$way.out"
  mkfifo "$work/$way.pipe"
  # Job control gives the reader and run-hub.sh process groups of their
  # own, where SIGINT is not ignored, as in a terminal's foreground.
  set -m
  env --default-signal=INT tee "$out" <"$work/$way.pipe" >/dev/null &
  reader=$!
  VESK_ROOT="$root" VESK_HUB_BUILD="$build_dir" VESK_HTTP_PORT="$http_port" VESK_HTTPS_PORT="$https_port" \
    VESK_NODE_PORT="$node_port" env --default-signal=INT bash "$source_dir/scripts/run-hub.sh" \
    >"$work/$way.pipe" 2>&1 &
  hub_started "$!" "$root"
  set +m
  for _ in $(seq 1 2400); do
    grep -q '^run-hub: up after' "$out" && break
    kill -0 "$hub_pid" 2>/dev/null || fail "$way: run-hub.sh ended before it was up"
    sleep 0.25
  done
  grep -q '^run-hub: up after' "$out" || fail "$way: the hub is not up"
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
  esac
  for _ in $(seq 1 2400); do
    kill -0 "$hub_pid" 2>/dev/null || break
    sleep 0.25
  done
  kill -0 "$hub_pid" 2>/dev/null && fail "$way: run-hub.sh did not end"
  status=0
  wait "$hub_pid" || status=$?
  hub_pid=""
  wait "$reader" 2>/dev/null || true
  reader=""
  left=()
  for pid in $(hub_processes); do
    left+=("$pid:$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")")
  done
  [ ${#left[@]} -eq 0 ] || fail "$way: processes left: ${left[*]}"
  for port in "$http_port" "$https_port"; do
    if (exec 9<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      fail "$way: port $port still answers"
    fi
  done
  for file in hub-daemons.pid bus-address; do
    [ ! -e "$root/$file" ] || fail "$way: $file is left: the starter's stop did not run to its end"
  done
  [ "$status" = 0 ] || fail "$way: run-hub.sh ended with status $status"
  echo "($SECONDS s) $way: the hub stopped whole in $((SECONDS - started)) s"
done
echo "the hub stops whole through a closed pipe: on Ctrl-C, on hang-ups, on SIGTERM or SIGHUP to its starter"
